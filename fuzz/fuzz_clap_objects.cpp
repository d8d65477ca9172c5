// The CLAP module through everything a host can reach from clap_entry, in any order: init and
// deinit counted against a model, factory lookups and creation with any IDs and host versions,
// and on up to three instances, mono or stereo, activation at any rate, processing, flush of
// values and modulations, texts both ways with any bytes and capacities (each buffer its own
// exactly sized heap block), state saved and loaded through streams that move any number of bytes
// or fail, extension lookups, and destruction.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "clap/abi/audio_ports.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/state.h"
#include "clap/exports.h"
#include "core/limiter_control.h"
#include "core/rate_state.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace {

using fuzz::FuzzInput;

// A heap copy of up to 64 fuzzer bytes with a terminator, or a known name.
char* text(FuzzInput& in, const char* const* known, uint32_t knownCount) {
  // With knownCount 0 the draw can only be 0, which is not below 0, so the null list is never read
  // and the fuzzer's bytes are taken.
  const uint32_t choice = in.below(knownCount + 1);
  if (choice < knownCount) return strdup(known[choice]);
  const uint32_t n = in.below(65);
  // The block ends right after the terminator, and a zero among the drawn bytes ends the string
  // sooner. The caller releases either kind of string with free, which suits both strdup and
  // malloc.
  char* s = static_cast<char*>(malloc(n + 1));
  for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<char>(in.byte());
  s[n] = '\0';
  return s;
}

// The stream draws its behaviour from the same input as the steps, so each call on it shifts what
// later steps read. For a load, bytes is filled beforehand and position walks through it; for a
// save, bytes collects what was moved.
struct Stream {
  FuzzInput* in;
  std::vector<unsigned char> bytes;
  size_t position = 0;
  int calls = 0;
  bool lied = false;  // reported a count it did not move
};

int64_t scripted(Stream* s, void* buffer, uint64_t size, bool reading) {
  // From the 65th call on the stream only fails, so a caller that keeps retrying after short
  // counts still comes to an end.
  if (++s->calls > 64) return -1;
  switch (s->in->below(8)) {
    case 0: return -1;
    case 1: return 0;
    // The 64 drawn bits may come out negative or far above size, and no byte is moved, so on a
    // read the caller's buffer stays unwritten.
    case 2:
      s->lied = true;
      return static_cast<int64_t>(s->in->u64());
    default: break;
  }
  // Moves 1 to 8 bytes but never more than asked: for a request of 4, a draw of 2 moves 3 and a
  // draw of 6 is cut from 7 to 4.
  uint64_t n = 1 + s->in->below(8);
  if (n > size) n = size;
  if (reading) {
    // Once everything is read, left is 0 and so is the returned count, the same answer as an end
    // of stream.
    const size_t left = s->bytes.size() - s->position;
    if (n > left) n = left;
    if (n) memcpy(buffer, s->bytes.data() + s->position, n);
    s->position += n;
  } else {
    const auto* from = static_cast<const unsigned char*>(buffer);
    s->bytes.insert(s->bytes.end(), from, from + n);
  }
  return static_cast<int64_t>(n);
}

int64_t streamRead(const clap::IStream* s, void* buffer, uint64_t size) {
  return scripted(static_cast<Stream*>(s->ctx), buffer, size, true);
}
// Dropping const is sound here because scripted only reads from the buffer when reading is false.
int64_t streamWrite(const clap::OStream* s, const void* buffer, uint64_t size) {
  return scripted(static_cast<Stream*>(s->ctx), const_cast<void*>(buffer), size, false);
}

const char* const factoryIds[] = {"clap.plugin-factory", "clap.preset-discovery-factory/2",
                                  "clap.plugin-factory/2", ""};
const char* const pluginIds[] = {"example.kelvaris.ratebound", "example.kelvaris.ratebound2", "",
                                 "example.kelvaris.ratebound.stereo"};
const char* const extensionIds[] = {"clap.audio-ports", "clap.params", "clap.state", "clap.gui",
                                    "clap.latency", "clap.params.x"};

// active is the caller's model of this instance: it decides which calls are legal and what
// activate must answer, so each change of state here has to update it.
void instanceStep(FuzzInput& in, const clap::Plugin* p, bool& active) {
  // The tables are called through without a null test, so the plug-in has to offer all three
  // extensions in every state.
  const auto* params =
      static_cast<const clap::PluginParams*>(p->get_extension(p, "clap.params"));
  const auto* state = static_cast<const clap::PluginState*>(p->get_extension(p, "clap.state"));
  const auto* ports =
      static_cast<const clap::PluginAudioPorts*>(p->get_extension(p, "clap.audio-ports"));
  const clap::Id id = in.below(4) == 0 ? in.u32() : 0x409f3d73u;
  switch (in.below(11)) {
    case 0: {
      const double hz = in.flag() ? in.f64() : 48000.0;
      float narrowed;
      const bool ok = p->activate(p, hz, 1, 512);
      // Activation must succeed exactly when the instance is inactive and the core rule accepts
      // the rate, which may be any double, NaN included. A refused second activation leaves the
      // instance active, hence the "or" below.
      FUZZ_CHECK(ok == (!active && ratebound::sampleRateFor(hz, &narrowed)));
      active = active || ok;
      if (ok) FUZZ_CHECK(p->start_processing(p));
      break;
    }
    case 1:
      if (active) {
        p->stop_processing(p);
        p->deactivate(p);
      }
      active = false;
      break;
    case 2: {
      const uint32_t frames = in.below(65);
      // The spare float keeps the size above zero when frames is 0.
      float* x = static_cast<float*>(malloc((frames + 1) * sizeof(float)));
      for (uint32_t i = 0; i < frames; ++i) x[i] = in.f32();
      // One channel for either plug-in, and for the stereo one a second of its own block.
      const bool stereo = strcmp(p->desc->id, "example.kelvaris.ratebound.stereo") == 0;
      float* x2 = stereo ? static_cast<float*>(malloc((frames + 1) * sizeof(float))) : nullptr;
      for (uint32_t i = 0; x2 && i < frames; ++i) x2[i] = in.f32();
      float* channels[2] = {x, x2};
      // Input and output are the same buffer, so the block is processed in place. The call is made
      // whether or not the instance is active, and its status is not checked.
      clap::AudioBuffer buffer{channels, nullptr, stereo ? 2u : 1u, 0, 0};
      clap::Process process{};
      process.frames_count = frames;
      process.audio_inputs = &buffer;
      process.audio_outputs = &buffer;
      process.audio_inputs_count = 1;
      process.audio_outputs_count = 1;
      p->process(p, &process);
      free(x2);
      free(x);
      break;
    }
    case 3: {
      const uint32_t capacity = in.below(24);
      // A capacity of 0 passes a null buffer, and a success is then a failure of the check.
      // Otherwise the terminator must lie within capacity.
      char* buffer = static_cast<char*>(malloc(capacity ? capacity : 1));
      const double value = in.f64();
      if (params->value_to_text(p, id, value, capacity ? buffer : nullptr, capacity))
        FUZZ_CHECK(capacity > 0 && strnlen(buffer, capacity) < capacity);
      free(buffer);
      break;
    }
    case 4: {
      char* s = text(in, nullptr, 0);
      double value = 0.0;
      // Whatever is typed runs at a rate of the range whose text reads back to itself.
      if (params->text_to_value(p, id, s, &value)) {
        FUZZ_CHECK(value >= 0.0 && value <= 1.0);
        char shown[64], again[64];
        double back = -1.0;
        FUZZ_CHECK(params->value_to_text(p, id, value, shown, sizeof shown));
        // The texts are compared, not the values: back may differ from value by what the text
        // rounds away, but it must show as the same text.
        FUZZ_CHECK(params->text_to_value(p, id, shown, &back));
        FUZZ_CHECK(params->value_to_text(p, id, back, again, sizeof again));
        FUZZ_CHECK(strcmp(shown, again) == 0);
      }
      free(s);
      break;
    }
    case 5: {
      // Starting outside 0..1 exposes a get_value that reports success without writing.
      double value = -1.0;
      if (params->get_value(p, id, &value)) FUZZ_CHECK(value >= 0.0 && value <= 1.0);
      clap::ParamInfo info;
      params->get_info(p, in.below(3), &info);
      clap::AudioPortInfo port;
      ports->get(p, in.below(3), in.flag(), &port);
      break;
    }
    case 6: {
      Stream s{&in, {}, 0, 0, false};
      const clap::OStream out{&s, streamWrite};
      // A stream's count is all a plug-in can know: after a lie, what was written is unknown.
      if (state->save(p, &out) && !s.lied) {
        // The stream may take the state in pieces, so a save that succeeds must have gone on until
        // all 4 bytes were moved.
        FUZZ_CHECK(s.bytes.size() == 4);
        float rate = 0.0f;
        FUZZ_CHECK(ratebound::rateStateDecode(s.bytes.data(), &rate));
        FUZZ_CHECK(rate >= 1.0f && rate <= 10000.0f);
      }
      break;
    }
    case 7: {
      Stream s{&in, {}, 0, 0, false};
      // 0 to 6 bytes, so the state may be shorter than, equal to or longer than the 4 a save
      // writes.
      for (uint32_t n = in.below(7), i = 0; i < n; ++i) s.bytes.push_back(in.byte());
      const clap::IStream stream{&s, streamRead};
      double before = -1.0, after = -1.0;
      params->get_value(p, 0x409f3d73u, &before);
      const bool ok = state->load(p, &stream);
      params->get_value(p, 0x409f3d73u, &after);
      // A failed load must leave the value untouched, even if it had already read some bytes.
      if (!ok) FUZZ_CHECK(before == after);
      break;
    }
    case 8: {
      // A value, or a modulation of every voice, which leaves the value as it was.
      const bool mod = in.below(4) == 0;
      clap::EventParamValue e{};
      e.header = {sizeof e, in.u32(), 0, mod ? clap::kEventParamMod : clap::kEventParamValue, 0};
      e.param_id = id;
      e.note_id = -1;
      e.port_index = e.channel = e.key = -1;
      e.value = in.f64();
      double before = -1.0, after = -1.0;
      params->get_value(p, 0x409f3d73u, &before);
      const clap::EventHeader* list[1] = {&e.header};
      // The lambdas capture nothing, so they convert to plain function pointers and reach the
      // one-entry list through ctx.
      const clap::InputEvents events{list, [](const clap::InputEvents*) { return 1u; },
                                     [](const clap::InputEvents* l, uint32_t i) {
                                       return i == 0 ? static_cast<const clap::EventHeader* const*>(
                                                           l->ctx)[0]
                                                     : nullptr;
                                     }};
      params->flush(p, in.flag() ? &events : nullptr, nullptr);
      params->get_value(p, 0x409f3d73u, &after);
      if (mod) FUZZ_CHECK(before == after);
      break;
    }
    case 9:
      if (active) p->reset(p);
      break;
    default: {
      char* s = text(in, extensionIds, 6);
      p->get_extension(p, s);
      free(s);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const clap::PluginEntry& entry = clap_entry;
  int inits = 0;
  const clap::Plugin* instances[3] = {nullptr, nullptr, nullptr};
  bool active[3] = {false, false, false};
  clap::Host host{};
  host.name = "fuzz";
  host.version = "1";

  // Bytes that run out within a step read as zeros, so the step completes before the loop ends.
  for (int step = 0; step < 128 && !in.empty(); ++step) {
    switch (in.below(6)) {
      case 0:
        FUZZ_CHECK(entry.init("/fuzz/ratebound.clap"));
        ++inits;
        break;
      case 1: {
        bool alive = false;
        for (const clap::Plugin* p : instances) alive = alive || p;
        if (alive) break;  // a host deinits only after the last instance
        // deinit is also called with no init outstanding, and the model then stays at 0. After
        // deinit, init the count is 1, so the factory must be there again.
        entry.deinit();
        if (inits > 0) --inits;
        break;
      }
      case 2: {
        char* id = text(in, factoryIds, 4);
        const void* factory = entry.get_factory(id);
        FUZZ_CHECK((factory != nullptr) == (inits > 0 && strcmp(id, "clap.plugin-factory") == 0));
        free(id);
        break;
      }
      case 3: {
        const auto* factory =
            static_cast<const clap::PluginFactory*>(entry.get_factory("clap.plugin-factory"));
        const uint32_t slot = in.below(3);
        // The factory is null while no init is outstanding, and an occupied slot is kept so that
        // its instance is not lost.
        if (!factory || instances[slot]) break;
        FUZZ_CHECK(factory->get_plugin_count(factory) == 2);
        const uint32_t index = in.below(3);
        FUZZ_CHECK((factory->get_plugin_descriptor(factory, index) != nullptr) == (index < 2));
        char* id = text(in, pluginIds, 4);
        host.clap_version = {in.below(4) == 0 ? 0u : 1u, in.byte(), in.byte()};
        const clap::Plugin* p = factory->create_plugin(factory, in.below(16) ? &host : nullptr, id);
        // The check runs one way: an instance may only come from a major version of at least 1 and
        // a known ID, while a null result is accepted, as when the host is null. init can sit
        // inside FUZZ_CHECK because the macro evaluates its condition in every build type.
        const bool expected = host.clap_version.major >= 1 &&
                              (strcmp(id, "example.kelvaris.ratebound") == 0 ||
                               strcmp(id, "example.kelvaris.ratebound.stereo") == 0);
        if (p) FUZZ_CHECK(expected && p->init(p) && strcmp(p->desc->id, id) == 0);
        instances[slot] = p;
        free(id);
        break;
      }
      case 4: {
        const uint32_t slot = in.below(3);
        if (!instances[slot]) break;
        if (active[slot]) {
          instances[slot]->stop_processing(instances[slot]);
          instances[slot]->deactivate(instances[slot]);
        }
        instances[slot]->destroy(instances[slot]);
        instances[slot] = nullptr;
        // The next instance created in this slot starts out inactive.
        active[slot] = false;
        break;
      }
      default: {
        const uint32_t slot = in.below(3);
        if (instances[slot]) instanceStep(in, instances[slot], active[slot]);
        break;
      }
    }
  }
  // Instances go before the remaining deinits, which bring the module's count back to zero. Its
  // state outlives this call, so an init left over would break the model of the next input.
  for (int i = 0; i < 3; ++i) {
    if (!instances[i]) continue;
    if (active[i]) instances[i]->deactivate(instances[i]);
    instances[i]->destroy(instances[i]);
  }
  while (inits-- > 0) entry.deinit();
  return 0;
}
