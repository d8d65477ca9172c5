// The CLAP adapter's allocations, on its code linked into this executable with malloc and calloc
// wrapped (tests/support/wrapped_alloc.h): one block per instance and nothing else, none at all while
// processing, flushing, converting texts or moving the state; and an instance that cannot be
// allocated is refused cleanly.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/state.h"
#include "clap/factory.h"
#include "tests/support/wrapped_alloc.h"

namespace {

// The factory comes from code linked into this executable, so its mallocs pass through the wrapped
// functions that keep the counters used below. Each call hands the pointer back as the first
// argument, since the interface is plain C.
const clap::PluginFactory* factory = &ratebound::clapFactory;

clap::Host testHost() {
  clap::Host host{};
  host.clap_version = {1, 2, 2};
  host.name = "alloc test";
  host.version = "1";
  return host;
}

TEST(ClapAllocation, AnInstanceThatCannotBeAllocatedIsRefused) {
  const clap::Host host = testHost();
  // Armed only once the host is ready, because the next wrapped malloc takes the failure and it
  // has to be the one inside create_plugin.
  failingMallocs = 1;
  EXPECT_EQ(factory->create_plugin(factory, &host, ratebound::clapPluginId), nullptr);
  // Zero shows that the failure was used up. A refusal for some other reason would leave 1 here
  // and make the next creation fail instead.
  EXPECT_EQ(failingMallocs, 0);
  const clap::Plugin* p = factory->create_plugin(factory, &host, ratebound::clapPluginId);
  ASSERT_NE(p, nullptr) << "the next creation works";
  p->destroy(p);
}

TEST(ClapAllocation, OnlyCreationAllocates) {
  const clap::Host host = testHost();
  mallocCalls = 0;
  const clap::Plugin* p = factory->create_plugin(factory, &host, ratebound::clapPluginId);
  ASSERT_NE(p, nullptr);
  // Read before init, so the count covers create_plugin alone.
  EXPECT_EQ(mallocCalls, 1);
  mallocCalls = 0;
  ASSERT_TRUE(p->init(p));
  // Blocks may hold 1 to 256 frames, and the process call below uses the largest.
  ASSERT_TRUE(p->activate(p, 48000.0, 1, 256));
  ASSERT_TRUE(p->start_processing(p));

  const auto* params = static_cast<const clap::PluginParams*>(p->get_extension(p, "clap.params"));
  const auto* state = static_cast<const clap::PluginState*>(p->get_extension(p, "clap.state"));
  std::vector<float> x(256, 0.5f), y(256);
  float* in[1] = {x.data()};
  float* out[1] = {y.data()};
  clap::AudioBuffer inputs{in, nullptr, 1, 0, 0}, outputs{out, nullptr, 1, 0, 0};
  clap::EventParamValue e{};
  // The event falls at frame 100 of 256, so the parameter changes inside the block, not at its
  // edge.
  e.header = {sizeof e, 100, 0, clap::kEventParamValue, 0};
  e.param_id = 0x409f3d73;
  e.value = 0.5;
  const clap::EventHeader* list[1] = {&e.header};
  // A lambda without captures converts to a plain function pointer, so the list travels through
  // ctx. There is one event, so the index is ignored.
  const clap::InputEvents events{list, [](const clap::InputEvents*) { return 1u; },
                                 [](const clap::InputEvents* l, uint32_t) {
                                   return static_cast<const clap::EventHeader* const*>(l->ctx)[0];
                                 }};
  clap::Process process{};
  process.frames_count = 256;
  process.audio_inputs = &inputs;
  process.audio_outputs = &outputs;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = &events;
  std::vector<unsigned char> saved;
  const clap::OStream ostream{&saved, [](const clap::OStream* s, const void* b, uint64_t n) {
                                auto* bytes = static_cast<std::vector<unsigned char>*>(s->ctx);
                                const auto* from = static_cast<const unsigned char*>(b);
                                bytes->insert(bytes->end(), from, from + n);
                                return static_cast<int64_t>(n);
                              }};

  // Taken after the test's own vectors exist, since building them may allocate too.
  const int before = mallocCalls;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(p->process(p, &process), clap::kProcessContinueIfNotQuiet);
    params->flush(p, &events, nullptr);
    p->reset(p);
    double value;
    char text[64];
    params->get_value(p, 0x409f3d73, &value);
    params->value_to_text(p, 0x409f3d73, value, text, sizeof text);
    params->text_to_value(p, 0x409f3d73, "250", &value);
  }
  EXPECT_EQ(mallocCalls, before) << "processing, flush and the parameter calls allocate nothing";
  // The stream appends to this vector. Room for 64 bytes, made before the count is read, keeps the
  // test's own growth out of the result.
  saved.reserve(64);
  const int beforeState = mallocCalls;
  ASSERT_TRUE(state->save(p, &ostream));
  size_t position = 0;
  std::pair<std::vector<unsigned char>*, size_t*> source{&saved, &position};
  const clap::IStream istream{&source, [](const clap::IStream* s, void* b, uint64_t n) {
                                auto* src = static_cast<std::pair<std::vector<unsigned char>*, size_t*>*>(s->ctx);
                                const size_t left = src->first->size() - *src->second;
                                // Hands out what is left at most: with 10 bytes left and n = 64, k
                                // is 10, and the next read returns 0, the end of the stream.
                                const size_t k = n < left ? static_cast<size_t>(n) : left;
                                memcpy(b, src->first->data() + *src->second, k);
                                *src->second += k;
                                return static_cast<int64_t>(k);
                              }};
  ASSERT_TRUE(state->load(p, &istream));
  EXPECT_EQ(mallocCalls, beforeState) << "the state moves without allocating";

  // Takes the instance down in the reverse order of its start: processing stops before
  // deactivation, and destroy comes last.
  p->stop_processing(p);
  p->deactivate(p);
  p->destroy(p);
}

}  // namespace
