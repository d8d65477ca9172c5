// process() of the real processor around the shipped kernel, with an empty parameter change list,
// to show the per-call overhead against the bare kernel on the same signal and blocks, on each of
// the kernel's paths. Called from a thread already in flush-to-zero mode (process only reads the
// control register) and from one in the default mode (process sets and restores the bits).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/benchmarks.h"
#include "bench/signals.h"
#include "dsp/slew_limiter_fast.h"
#include "vst3/abi/component.h"
#include "vst3/abi/processing.h"
#include "core/fp_mode.h"
#include "vst3/plugin.h"

namespace {

using namespace ratebound;

// A parameter change list that never holds a queue.
vst3::tresult emptyQueryInterface(vst3::IParameterChanges*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
uint32_t emptyRefCount(vst3::IParameterChanges*) { return 1; }
int32_t emptyCount(vst3::IParameterChanges*) { return 0; }
vst3::IParamValueQueue* emptyData(vst3::IParameterChanges*, int32_t) { return nullptr; }
vst3::IParamValueQueue* emptyAdd(vst3::IParameterChanges*, const vst3::ParamID*, int32_t*) {
  return nullptr;
}
const vst3::IParameterChangesVtbl emptyChangesVtbl = {
    emptyQueryInterface, emptyRefCount, emptyRefCount, emptyCount, emptyData, emptyAdd};

// A processor set up, activated and processing at the benchmark's sample rate, mono in and out.
struct Processor {
  plugin* p = pluginCreate();
  vst3::IComponent* component = pluginAsComponent(p);
  vst3::IAudioProcessor* processor = pluginAsAudioProcessor(p);

  explicit Processor(int32_t maxBlock) {
    component->vtbl->initialize(component, nullptr);
    vst3::SpeakerArrangement in = vst3::kArrMono, out = vst3::kArrMono;
    processor->vtbl->setBusArrangements(processor, &in, 1, &out, 1);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, maxBlock, kBenchSampleRate};
    processor->vtbl->setupProcessing(processor, &setup);
    component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, 1);
    component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, 1);
    component->vtbl->setActive(component, 1);
    processor->vtbl->setProcessing(processor, 1);
  }
  ~Processor() {
    processor->vtbl->setProcessing(processor, 0);
    component->vtbl->setActive(component, 0);
    component->vtbl->terminate(component);
    component->vtbl->release(component);
  }
};

void runProcess(benchmark::State& state, const BenchSignal* signal, int32_t block,
                bool flushingThread, int32_t path) {
  if (!slewLimForcePath(path)) {
    state.SkipWithError("this processor does not run this path");
    return;
  }
  Processor proc(block);
  std::vector<float> out(block);
  float* inChannel[1] = {nullptr};
  float* outChannel[1] = {out.data()};
  vst3::AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 1;
  inBus.channelBuffers32 = inChannel;
  outBus.channelBuffers32 = outChannel;
  vst3::IParameterChanges changes{&emptyChangesVtbl};
  vst3::ProcessData data{};
  data.processMode = vst3::kRealtime;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = block;
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = &changes;

  const fpControl saved = fpControlRead();
  fpControlWrite(flushingThread ? saved | fpFlushBits : saved & ~fpFlushBits);
  // The input is the signal itself, block by block; it is never written.
  float* samples = const_cast<float*>(signal->samples.data());
  size_t at = 0;
  for (auto _ : state) {
    inChannel[0] = samples + at;
    proc.processor->vtbl->process(proc.processor, &data);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    at += block;
    if (at + block > signal->samples.size()) at = 0;
  }
  fpControlWrite(saved);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
  slewLimForcePath(slewLimPathOfChoice);
}

}  // namespace

void registerProcessBenchmarks() {
  // sine_noise, the headline, at the processor's default rate of 10000, the signal's own; white
  // noise, where the serial chain bounds every path. Named process/<path>/<thread>/<signal>/<block>.
  for (int32_t path = 0; path < slewLimPathCount(); ++path) {
    for (const BenchSignal& signal : benchSignals()) {
      if (std::string(signal.name) != "sine_noise" && std::string(signal.name) != "white_noise")
        continue;
      for (bool flushing : {true, false}) {
        for (int32_t block : kBenchBlockSizes) {
          const std::string name = std::string("process/") + slewLimPathNameAt(path) + "/" +
                                   (flushing ? "ftz_thread/" : "default_thread/") + signal.name +
                                   "/" + std::to_string(block);
          benchmark::RegisterBenchmark(name.c_str(), runProcess, &signal, block, flushing, path);
        }
      }
    }
  }
}
