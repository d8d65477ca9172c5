// The shipped limiter of the WebAssembly build (the kernel ratebound.wclap runs) over the
// benchmark's signals, for scripts/wasm-bench.mjs, which times it under Node and sets it against
// the native benchmark's run. A module of its own with no imports: the signals are made here by
// the benchmark's own code.
#include <stdint.h>

#include <vector>

#include "bench/signals.h"
#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"

namespace {

std::vector<float> out;
float sink;

}  // namespace

extern "C" int32_t ratebound_bench_signal_count() {
  return static_cast<int32_t>(benchSignals().size());
}

extern "C" const char* ratebound_bench_signal_name(int32_t i) { return benchSignals()[i].name; }

extern "C" const char* ratebound_bench_path() { return slewLimPathName(); }

// `blocks` blocks of `block` samples of signal i through slewLimProcess into a separate buffer,
// walking through the signal as the native benchmark does.
extern "C" void ratebound_bench_run(int32_t i, int32_t block, int32_t blocks) {
  const BenchSignal& signal = benchSignals()[i];
  out.resize(static_cast<size_t>(block));
  slewLimCoeffs c{};
  slewLimSetSampleRate(&c, kBenchSampleRate);
  slewLimSetMaxRate(&c, signal.rate);
  slewLimState s{};
  slewLimResetState(&s);
  size_t at = 0;
  for (int32_t k = 0; k < blocks; ++k) {
    slewLimProcess(&c, &s, signal.samples.data() + at, out.data(), block);
    at += static_cast<size_t>(block);
    if (at + static_cast<size_t>(block) > signal.samples.size()) at = 0;
  }
  sink += out[0];
}
