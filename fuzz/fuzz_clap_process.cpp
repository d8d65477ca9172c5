// CLAP block processing, on the mono or the stereo plug-in: blocks of 0 to 4096 frames with
// buffers of every shape (ports and channels missing, null pointers, 64-bit only, in place),
// event lists of any events (values and modulations, of all voices or one, other spaces and
// types, short sizes, unknown IDs, every double, any time and order), and flush, state loads and
// resets between the blocks. Every buffer is its own exactly sized heap block. A usable block
// gives on each channel exactly the limiter applied piece by piece between the rate events, at
// the value plus the modulation amount, with the channel's own state, under the same flush
// mode (the kernel, not the reference loop: with denormals flushed, whether the reference passes
// a denormal input through depends on how the compiler builds its comparisons, and this build's
// differs from the shipped one's); any other block leaves silence on every buffer there is; the
// rate stays in range; the caller's control register comes back with its flush and rounding
// bits. The value alone is the instance's rate, whatever the modulation.
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "clap/extensions.h"
#include "clap/factory.h"
#include "clap/instance.h"
#include "core/fp_mode.h"
#include "core/limiter_control.h"
#include "core/parameters.h"
#include "dsp/slew_limiter.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace ratebound;
using fuzz::FuzzInput;

// A rate event the plug-in takes: a value, or a modulation amount.
struct RateChange {
  uint32_t time;
  bool mod;
  double number;
};

// The instance's rate, its modulation and each channel's limiter as the model keeps them, from
// the same core rules: the limiter runs at the mapping of the value, as get_value reports it,
// plus the amount, held within 0..1.
struct Model {
  slewLimCoeffs c{};
  slewLimState s[limiterMaxChannels]{};
  float rate = 10000.0f;
  double amount = 0.0;
  float sampleRate = 44100.0f;
  bool active = false;
  float running() const {
    if (amount == 0.0) return rate;
    const double n = paramNormalizedOfRunning(paramIndexMaxRate, rate) + amount;
    float r = 0.0f;
    rateFromNormalized(fmin(fmax(n, 0.0), 1.0), &r);
    return r;
  }
  void restart() {
    slewLimSetSampleRate(&c, sampleRate);
    slewLimSetMaxRate(&c, running());
    slewLimUpdateCoeffs(&c);
    for (slewLimState& state : s) slewLimResetState(&state);
  }
  void update() {
    slewLimSetMaxRate(&c, running());
    slewLimUpdateCoeffs(&c);
  }
  // A rate event as the plug-in takes it: a NaN changes nothing.
  void apply(const RateChange& e) {
    float r;
    if (e.mod && !isnan(e.number))
      amount = e.number;
    else if (!e.mod && rateFromNormalized(e.number, &r))
      rate = r;
    update();
  }
};

struct EventBytes {
  std::vector<uint64_t> words;  // empty: get answers null
};

struct List {
  std::vector<EventBytes> events;
  uint32_t reported = 0;
  clap::InputEvents in{};
};

uint32_t listSize(const clap::InputEvents* l) { return static_cast<const List*>(l->ctx)->reported; }
const clap::EventHeader* listGet(const clap::InputEvents* l, uint32_t i) {
  const auto* list = static_cast<const List*>(l->ctx);
  if (i >= list->events.size() || list->events[i].words.empty()) return nullptr;
  return reinterpret_cast<const clap::EventHeader*>(list->events[i].words.data());
}

// Builds an event list; the rate changes it carries, in list order, go to changes.
void makeEvents(FuzzInput& in, uint32_t frames, List& list, std::vector<RateChange>& values) {
  const uint32_t count = in.below(8);
  for (uint32_t i = 0; i < count; ++i) {
    clap::EventParamValue e{};
    e.header.size = sizeof e;
    e.header.time = in.flag() ? in.below(frames + 2) : in.u32();
    e.header.space_id = in.below(8) == 0 ? static_cast<uint16_t>(in.byte()) : 0;
    const uint32_t kind = in.below(4);
    e.header.type = kind == 0   ? static_cast<uint16_t>(in.below(14))
                    : kind == 1 ? clap::kEventParamMod
                                : clap::kEventParamValue;
    if (in.below(8) == 0) e.header.size = in.below(64);
    e.param_id = in.below(8) == 0 ? in.u32() : paramIdMaxRate;
    e.value = in.flag() ? in.f64() : static_cast<double>(in.byte()) / 255.0;
    if (e.header.type == clap::kEventParamMod) {
      // Modulation of all voices, now and then of one (which does not apply to an effect), with
      // amounts of either sign. A value event's address fields mean nothing and stay 0.
      e.note_id = -1;
      e.port_index = e.channel = e.key = -1;
      if (in.below(8) == 0) {
        const int16_t address = static_cast<int16_t>(in.below(4) == 0 ? in.u32() : in.below(3));
        switch (in.below(4)) {
          case 0: e.note_id = address; break;
          case 1: e.port_index = address; break;
          case 2: e.channel = address; break;
          default: e.key = address; break;
        }
      }
      if (kind == 1 && in.flag()) e.value = -e.value;
    }
    EventBytes bytes;
    if (in.below(16) != 0) {
      // Exactly as many bytes as the event says it has (at least a header), so that reading more
      // is out of bounds.
      const size_t size = e.header.size < sizeof(clap::EventHeader) ? sizeof(clap::EventHeader)
                                                                    : e.header.size;
      bytes.words.resize((size + 7) / 8);
      memcpy(bytes.words.data(), &e, size < sizeof e ? size : sizeof e);
      const bool allVoices =
          e.note_id == -1 && e.port_index == -1 && e.channel == -1 && e.key == -1;
      const bool mod = e.header.type == clap::kEventParamMod;
      if (e.header.space_id == 0 && (e.header.type == clap::kEventParamValue || (mod && allVoices)) &&
          e.header.size >= sizeof e && e.param_id == paramIdMaxRate)
        values.push_back({e.header.time, mod, e.value});
    }
    list.events.push_back(std::move(bytes));
  }
  list.reported = static_cast<uint32_t>(list.events.size());
  if (in.below(8) == 0) list.reported += in.below(4);
  list.in = {&list, listSize, listGet};
}

void block(FuzzInput& in, clapInstance* p, Model& m) {
  const uint32_t channels = p->channels;
  const uint32_t frames = in.below(8) == 0 ? in.below(4097) : in.below(300);
  const size_t bytes = (frames ? frames : 1) * sizeof(float);
  float* x[limiterMaxChannels] = {};
  float* y[limiterMaxChannels] = {};
  double* y64[limiterMaxChannels] = {};
  std::vector<float> input[limiterMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) {
    x[k] = static_cast<float*>(malloc(bytes));
    for (uint32_t i = 0; i < frames; ++i)
      x[k][i] = in.flag() ? in.f32() : static_cast<float>(in.byte()) / 64.0f - 2.0f;
    input[k].assign(x[k], x[k] + frames);
  }
  const bool inPlace = in.below(4) == 0;
  for (uint32_t k = 0; k < channels; ++k) {
    y[k] = inPlace ? x[k] : static_cast<float*>(malloc(bytes));
    y64[k] = static_cast<double*>(malloc((frames ? frames : 1) * sizeof(double)));
  }

  float* inChannels[limiterMaxChannels] = {x[0], x[1]};
  float* outChannels[limiterMaxChannels] = {y[0], y[1]};
  double* out64Channels[limiterMaxChannels] = {y64[0], y64[1]};
  clap::AudioBuffer inBuffer{inChannels, nullptr, channels, 0, 0};
  clap::AudioBuffer outBuffer{outChannels, nullptr, channels, 0, 0};
  uint32_t inputs = 1, outputs = 1;
  switch (in.below(12)) {
    case 0: inputs = 0; break;
    case 1: outputs = 0; break;
    case 2: inBuffer.channel_count = channels - 1; break;
    case 3: inChannels[channels - 1] = nullptr; break;
    case 4: outBuffer.data32 = nullptr; outBuffer.data64 = out64Channels; break;
    case 5: inBuffer.data32 = nullptr; break;
    // The stereo plug-in's other channels missing; the mono one runs these blocks as usable.
    case 6: if (channels == 2) inChannels[0] = nullptr; break;
    case 7: if (channels == 2) outChannels[in.flag() ? 1 : 0] = nullptr; break;
    default: break;
  }
  List list;
  std::vector<RateChange> values;
  makeEvents(in, frames, list, values);
  clap::Process process{};
  process.steady_time = -1;
  process.frames_count = frames;
  process.audio_inputs = &inBuffer;
  process.audio_outputs = &outBuffer;
  process.audio_inputs_count = inputs;
  process.audio_outputs_count = outputs;
  process.in_events = in.below(16) == 0 ? nullptr : &list.in;

  bool usable = m.active && inputs && outputs && inBuffer.channel_count >= channels &&
                inBuffer.data32 && outBuffer.data32;
  for (uint32_t k = 0; k < channels; ++k) usable = usable && inChannels[k] && outChannels[k];
  const int32_t status = p->plugin.process(&p->plugin, &process);
  FUZZ_CHECK(status == (usable ? clap::kProcessContinueIfNotQuiet : clap::kProcessError));

  // The model: the reference piece by piece, each change at its time held within the block, with
  // denormals flushed as the plug-in flushes them, every channel with its own state.
  const fpControl caller = fpFlushBegin();
  std::vector<float> expected[limiterMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) expected[k].resize(frames);
  auto runModel = [&](uint32_t from, uint32_t to) {
    for (uint32_t k = 0; k < channels; ++k)
      slewLimProcess(&m.c, &m.s[k], input[k].data() + from, expected[k].data() + from,
                     static_cast<int32_t>(to - from));
  };
  uint32_t done = 0;
  if (process.in_events) {
    for (const RateChange& e : values) {
      const uint32_t at = e.time < frames ? e.time : frames;
      if (usable && at > done) {
        runModel(done, at);
        done = at;
      }
      m.apply(e);
    }
  }
  if (usable) runModel(done, frames);
  fpFlushEnd(caller);
  for (uint32_t k = 0; k < channels; ++k) {
    if (usable) {
      for (uint32_t i = 0; i < frames; ++i) {
        if (memcmp(&expected[k][i], &y[k][i], sizeof(float)) == 0) continue;
        fprintf(stderr, "channel %u, sample %u of %u: input %a, expected %a, got %a (rate %a, amount %a, %zu changes)\n",
                k, i, frames, input[k][i], expected[k][i], y[k][i], m.rate, m.amount, values.size());
        break;
      }
      FUZZ_CHECK(frames == 0 || memcmp(expected[k].data(), y[k], frames * sizeof(float)) == 0);
    } else if (outputs && outBuffer.data32) {
      if (outChannels[k])
        for (uint32_t i = 0; i < frames; ++i) FUZZ_CHECK(y[k][i] == 0.0f);
    } else if (outputs) {
      for (uint32_t i = 0; i < frames; ++i) FUZZ_CHECK(y64[k][i] == 0.0);
    }
  }
  FUZZ_CHECK(p->rate == m.rate && p->coeffs.maxRateUp == m.running());
  FUZZ_CHECK(p->rate >= 1.0f && p->rate <= 10000.0f);
  for (uint32_t k = 0; k < channels; ++k) {
    free(y64[k]);
    if (!inPlace) free(y[k]);
    free(x[k]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  clap::Host host{};
  host.clap_version = {1, 2, 2};
  host.name = "fuzz";
  host.version = "1";
  // The last byte's top bit picks the stereo plug-in, so that the bytes before it script the
  // same steps for either.
  const bool stereo = size > 0 && (data[size - 1] & 0x80) != 0;
  const clap::Plugin* plugin =
      clapFactory.create_plugin(&clapFactory, &host, stereo ? clapStereoPluginId : clapPluginId);
  FUZZ_CHECK(plugin);
  FUZZ_CHECK(plugin->init(plugin));
  clapInstance* p = instanceOf(plugin);
  Model m;
  m.restart();

  const fpControl before = fpControlRead();
  for (int step = 0; step < 64 && !in.empty(); ++step) {
    switch (in.below(8)) {
      case 0: {
        const double hz = in.flag() ? in.f64() : 8000.0 + 1000.0 * in.below(200);
        float narrowed;
        const bool ok = plugin->activate(plugin, hz, 1, 4096);
        FUZZ_CHECK(ok == (!m.active && sampleRateFor(hz, &narrowed)));
        if (ok) {
          m.sampleRate = narrowed;
          m.active = true;
          m.restart();
        }
        break;
      }
      case 1:
        if (m.active) plugin->deactivate(plugin);
        m.active = false;
        break;
      case 2:
        if (m.active) {
          plugin->reset(plugin);
          for (slewLimState& state : m.s) slewLimResetState(&state);
        }
        break;
      case 3: {
        List list;
        std::vector<RateChange> values;
        makeEvents(in, 0, list, values);
        clapParams.flush(plugin, &list.in, nullptr);
        for (const RateChange& e : values) m.apply(e);
        FUZZ_CHECK(p->rate == m.rate && p->coeffs.maxRateUp == m.running());
        break;
      }
      default:
        block(in, p, m);
        break;
    }
    const fpControl after = fpControlRead();
    FUZZ_CHECK((after & (fpFlushBits | fpRoundingBits)) == (before & (fpFlushBits | fpRoundingBits)));
  }
  if (m.active) plugin->deactivate(plugin);
  plugin->destroy(plugin);
  return 0;
}
