// Block processing: ProcessData of every shape (bus and channel counts including 0 and negative,
// null channel pointers, 0 to 8192 samples, in place or not), parameter queues that lie about
// their counts, and hostile calls between the blocks. Every buffer is its own exactly sized heap
// block, so a sample too far is an out-of-bounds access. Finite input gives finite output, a
// block that is not limited leaves silence, separate inputs stay untouched, the stored rate stays
// in range, and the caller's MXCSR comes back as it was but for the exception flags. Each input
// runs once on every path of the limiter's kernel that this processor runs (SSE2 and AVX2 on
// x86-64), and every path must give every output sample the same bits.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scripted_parameter_changes.h"
#include "dsp/slew_limiter_fast.h"
#include "fuzz/scripted_stream.h"
#include "vst3/abi/uid.h"
#include "core/fp_mode.h"
#include "vst3/plugin.h"

namespace {

using namespace ratebound;
using fuzz::FuzzInput;


// The channels of one bus, each its own malloc block of exactly numSamples samples.
struct Bus {
  int32_t numChannels = 0;
  std::vector<float*> pointers;  // what the host announces; null entries allowed
  std::vector<float*> owned;     // what to free
};

float sample(FuzzInput& in, bool finiteOnly) {
  const float f = in.f32();
  return finiteOnly && !isfinite(f) ? 0.0f : f;
}

void fillSignal(FuzzInput& in, float* x, int32_t n, bool finiteOnly) {
  const uint32_t mode = in.below(6);
  const float amplitude = sample(in, true);
  const int32_t period = 1 + static_cast<int32_t>(in.below(64));
  for (int32_t i = 0; i < n; ++i) {
    switch (mode) {
      case 0:
        x[i] = 0.0f;
        break;
      case 1:
        x[i] = (i / period) % 2 ? amplitude : -amplitude;
        break;
      case 2:
        x[i] = in.empty() ? 0.0f : sample(in, finiteOnly);
        break;
      case 3:
        x[i] = i % 2 ? FLT_MAX : -FLT_MAX;
        break;
      case 4:
        x[i] = (i % 2 ? 1.0f : -1.0f) * FLT_MIN * 0.5f;
        break;
      default:
        x[i] = amplitude * static_cast<float>(i % period) / static_cast<float>(period);
        break;
    }
  }
}

int32_t busCount(FuzzInput& in) {
  switch (in.below(10)) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return -1;
    default:
      return 1;
  }
}

int32_t channelCount(FuzzInput& in) {
  switch (in.below(10)) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return -1;
    default:
      return 1;
  }
}

int32_t sampleCount(FuzzInput& in) {
  switch (in.below(10)) {
    case 0:
      return 0;
    case 1:
      return static_cast<int32_t>(in.below(8193));
    case 2:
      return in.below(8) == 0 ? -static_cast<int32_t>(in.below(100)) - 1 : 8192;
    default:
      return 1 + static_cast<int32_t>(in.below(64));
  }
}

double sampleRate(FuzzInput& in) {
  switch (in.below(16)) {
    case 0:
      return 0.0;
    case 1:
      return -48000.0;
    case 2:
      return NAN;
    case 3:
      return INFINITY;
    case 4:
      return 1e-300;
    case 5:
      return 1e300;
    case 6:
      return 1.0;
    case 7:
      return FLT_MAX;
    case 8:
      return in.f64();
    case 9:
      return 44100.0;
    case 10:
      return 96000.0;
    default:
      return 48000.0;
  }
}

struct Harness {
  plugin* p = pluginCreate();
  vst3::IComponent* component = pluginAsComponent(p);
  vst3::IAudioProcessor* audio = nullptr;
  bool inputActive = false;
  bool outputActive = false;
  bool ready = false;  // what the last setActive(true) must have computed
  std::vector<uint32_t> outputBits;  // every output sample of the session, in order

  void setupProcessing(FuzzInput& in) {
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 8192, sampleRate(in)};
    const vst3::tresult r = audio->vtbl->setupProcessing(audio, &setup);
    // The limiter works on the rate as a float: it must be finite and positive there, and so
    // must the sample period, 1 / rate, and the largest step the parameter can ask for, its top
    // rate times that period.
    const float narrowed = static_cast<float>(setup.sampleRate);
    const float period = 1.0f / narrowed;
    const float largestStep = static_cast<float>(parameterData[paramIndexMaxRate].max) * period;
    const bool usable = narrowed > 0.0f && isfinite(narrowed) && isfinite(period) &&
                        isfinite(largestStep);
    FUZZ_CHECK(r == (usable ? vst3::kResultOk : vst3::kInvalidArgument));
  }

  void activateBus(FuzzInput& in) {
    const vst3::BusDirection dir = in.flag() ? vst3::kOutput : vst3::kInput;
    const vst3::TBool state = in.below(4) ? static_cast<vst3::TBool>(1 + in.below(255)) : 0;
    FUZZ_CHECK(component->vtbl->activateBus(component, vst3::kAudio, dir, 0, state) ==
               vst3::kResultOk);
    (dir == vst3::kInput ? inputActive : outputActive) = state != 0;
  }

  void setActive(bool state) {
    FUZZ_CHECK(component->vtbl->setActive(component, state ? 1 : 0) == vst3::kResultOk);
    if (state) ready = inputActive && outputActive;
  }

  float rate() {
    fuzz::ScriptedStream s;
    FUZZ_CHECK(component->vtbl->getState(component, s.stream()) == vst3::kResultOk);
    float r;
    memcpy(&r, s.written, 4);
    return r;
  }

  // What a host might do between two blocks, hostile orders included.
  void between(FuzzInput& in) {
    switch (in.below(12)) {
      case 0:
        setActive(true);
        break;
      case 1:
        setActive(false);
        break;
      case 2:
        activateBus(in);
        break;
      case 3:
        setupProcessing(in);
        break;
      case 4: {
        fuzz::ScriptedStream s;
        s.script(in);
        component->vtbl->setState(component, s.stream());
        break;
      }
      case 5:
        FUZZ_CHECK(component->vtbl->terminate(component) == vst3::kResultOk);
        FUZZ_CHECK(component->vtbl->initialize(component, nullptr) == vst3::kResultOk);
        inputActive = outputActive = ready = false;
        break;
      default:
        break;
    }
  }

  void block(FuzzInput& in) {
    const int32_t numSamples = sampleCount(in);
    const size_t n = numSamples > 0 ? static_cast<size_t>(numSamples) : 0;
    const bool inPlace = in.below(4) == 0;
    const bool finiteOnly = in.below(16) != 0;

    const int32_t numInputs = busCount(in);
    const int32_t numOutputs = busCount(in);
    std::vector<Bus> inputs(numInputs > 0 ? static_cast<size_t>(numInputs) : 0);
    std::vector<Bus> outputs(numOutputs > 0 ? static_cast<size_t>(numOutputs) : 0);

    for (Bus& bus : inputs) {
      bus.numChannels = channelCount(in);
      for (int32_t c = 0; c < bus.numChannels; ++c) {
        float* x = static_cast<float*>(malloc(n * sizeof(float)));
        bus.owned.push_back(x);
        fillSignal(in, x, numSamples, finiteOnly);
        bus.pointers.push_back(in.below(8) == 0 ? nullptr : x);
      }
    }
    for (size_t b = 0; b < outputs.size(); ++b) {
      Bus& bus = outputs[b];
      bus.numChannels = channelCount(in);
      for (int32_t c = 0; c < bus.numChannels; ++c) {
        const size_t ch = static_cast<size_t>(c);
        if (inPlace && b < inputs.size() && ch < inputs[b].owned.size()) {
          bus.pointers.push_back(inputs[b].pointers[ch]);
          continue;
        }
        float* y = static_cast<float*>(malloc(n * sizeof(float)));
        bus.owned.push_back(y);
        for (size_t i = 0; i < n; ++i) y[i] = 0.5f;
        bus.pointers.push_back(in.below(8) == 0 ? nullptr : y);
      }
    }

    bool inputFinite = true;
    std::vector<std::vector<float>> inputCopy;
    for (const Bus& bus : inputs)
      for (float* x : bus.owned) {
        inputCopy.emplace_back(x, x + n);
        for (size_t i = 0; i < n; ++i) inputFinite = inputFinite && isfinite(x[i]);
      }

    std::vector<vst3::AudioBusBuffers> inBuffers(inputs.size()), outBuffers(outputs.size());
    for (size_t b = 0; b < inputs.size(); ++b) {
      inBuffers[b].numChannels = inputs[b].numChannels;
      inBuffers[b].channelBuffers32 =
          inputs[b].pointers.empty() ? nullptr : inputs[b].pointers.data();
    }
    for (size_t b = 0; b < outputs.size(); ++b) {
      outBuffers[b].numChannels = outputs[b].numChannels;
      outBuffers[b].channelBuffers32 =
          outputs[b].pointers.empty() ? nullptr : outputs[b].pointers.data();
    }

    fuzz::ScriptedChanges changes;
    const bool withChanges = in.below(3) != 0;
    if (withChanges) changes.script(in);

    vst3::ProcessData data{};
    data.processMode = static_cast<int32_t>(in.below(3));
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = numSamples;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.inputs = inBuffers.empty() ? nullptr : inBuffers.data();
    data.outputs = outBuffers.empty() ? nullptr : outBuffers.data();
    data.inputParameterChanges = withChanges ? changes.changes() : nullptr;

    // The processor must limit exactly when it is ready and finds a first input channel that is
    // there and an output bus with a channel; otherwise it writes silence.
    const float* firstInput = nullptr;
    bool inputFound = false, outputFound = false;
    for (size_t b = 0; b < inputs.size() && !inputFound; ++b)
      if (inputs[b].numChannels > 0) inputFound = true, firstInput = inputs[b].pointers[0];
    for (size_t b = 0; b < outputs.size() && !outputFound; ++b)
      if (outputs[b].numChannels > 0) outputFound = true;
    const bool limited = ready && firstInput && outputFound;

    // MXCSR: denormals-are-zero is bit 6, flush-to-zero bit 15, rounding bits 13 and 14.
    const fpControl callerCsr = fpControlRead();
    const fpControl testCsr = (callerCsr & ~(fpFlushBits | fpRoundingBits)) |
                              (in.below(4) * 0x0040 & fpFlushBits) | (in.flag() ? 0x8000 : 0) |
                              (in.below(4) << 13);
    fpControlWrite(testCsr);
    // valgrind, for one, does not model every MXCSR bit; the check needs a register that does.
    const bool csrModelled = fpControlRead() == testCsr;
    const vst3::tresult r = audio->vtbl->process(audio, &data);
    const fpControl afterCsr = fpControlRead();
    fpControlWrite(callerCsr);

    FUZZ_CHECK(r == vst3::kResultOk);
    if (csrModelled) FUZZ_CHECK((afterCsr & ~fpFlagBits) == (testCsr & ~fpFlagBits));
    FUZZ_CHECK(!changes.anyBadIndex());

    for (const Bus& bus : outputs)
      for (float* y : bus.pointers) {
        if (!y) continue;
        for (size_t i = 0; i < n; ++i) {
          if (inputFinite) FUZZ_CHECK(isfinite(y[i]));
          uint32_t bits;
          memcpy(&bits, &y[i], 4);
          if (!limited) FUZZ_CHECK(bits == 0);
          outputBits.push_back(bits);
        }
      }
    if (!inPlace) {
      size_t k = 0;
      for (const Bus& bus : inputs)
        for (float* x : bus.owned) {
          FUZZ_CHECK(n == 0 || memcmp(x, inputCopy[k].data(), n * sizeof(float)) == 0);
          ++k;
        }
    }
    const float stored = rate();
    FUZZ_CHECK(stored >= 1.0f && stored <= 10000.0f);

    for (Bus& bus : inputs)
      for (float* x : bus.owned) free(x);
    for (Bus& bus : outputs)
      for (float* y : bus.owned) free(y);
  }
};

// One host session from the input; returns the bits of every output sample.
std::vector<uint32_t> session(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  Harness h;
  FUZZ_CHECK(h.p);
  void* audio = nullptr;
  FUZZ_CHECK(h.component->vtbl->queryInterface(h.component, vst3::iidIAudioProcessor.bytes,
                                               &audio) == vst3::kResultOk);
  h.audio = static_cast<vst3::IAudioProcessor*>(audio);

  // Usually the host's order; sometimes a step is left out.
  const uint8_t skip = in.byte();
  if (!(skip & 0x10))
    FUZZ_CHECK(h.component->vtbl->initialize(h.component, nullptr) == vst3::kResultOk);
  if (!(skip & 0x20)) h.setupProcessing(in);
  vst3::SpeakerArrangement mono = vst3::kArrMono;
  h.audio->vtbl->setBusArrangements(h.audio, &mono, 1, &mono, 1);
  h.activateBus(in);
  h.activateBus(in);
  if (!(skip & 0x40)) h.setActive(true);

  for (int b = 0; b < 6 && !in.empty(); ++b) {
    if (in.below(4) == 0) h.between(in);
    h.block(in);
  }

  FUZZ_CHECK(h.audio->vtbl->release(h.audio) == 1);
  FUZZ_CHECK(h.component->vtbl->release(h.component) == 0);
  return h.outputBits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> first;
  for (int32_t path = 0; path < slewLimPathCount(); ++path) {
    if (!slewLimForcePath(path)) continue;
    std::vector<uint32_t> bits = session(data, size);
    if (path == 0) {
      first = std::move(bits);
    } else if (bits != first) {
      fprintf(stderr, "the %s kernel's output differs from the %s kernel's\n",
              slewLimPathNameAt(path), slewLimPathNameAt(0));
      FUZZ_CHECK(bits == first);
    }
  }
  slewLimForcePath(slewLimPathOfChoice);
  return 0;
}
