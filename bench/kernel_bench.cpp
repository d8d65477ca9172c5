// The limiter kernels side by side: the serial reference loop, each path of the shipped kernel
// (SSE2 and AVX2 on x86-64, NEON on AArch64) and the peer formulation, on each signal, at small,
// medium and large blocks, into a separate buffer and in place.
#include "bench/benchmarks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_limiter.h"
#include "bench/signals.h"
#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"

namespace {

struct Reference {
  slewLimCoeffs c{};
  slewLimState s{};
  explicit Reference(float rate) {
    slewLimSetSampleRate(&c, kBenchSampleRate);
    slewLimSetMaxRate(&c, rate);
    slewLimResetState(&s);
  }
  // Refreshes the steps as slewLimProcess does, so both pay the same per-call work.
  void run(const float* x, float* out, int32_t n) {
    slewLimUpdateCoeffs(&c);
    slewLimRunReference(&c, &s, x, out, n);
  }
};

struct Shipped : Reference {
  using Reference::Reference;
  void run(const float* x, float* out, int32_t n) { slewLimProcess(&c, &s, x, out, n); }
};

struct Peer {
  PeerLimiter p{};
  explicit Peer(float rate) { peerLimiterSetRate(&p, rate, kBenchSampleRate); }
  void run(const float* x, float* out, int32_t n) { peerLimiterProcess(&p, x, out, n); }
};

// Walks through the signal block by block; the input is never written. In place, each iteration
// first copies the block into the work buffer, for every kernel alike.
// path: the shipped kernel's path to force for this benchmark's runs only, or kNoPath for the
// other kernels.
constexpr int32_t kNoPath = -2;

template <typename Kernel, bool InPlace>
void runKernel(benchmark::State& state, const BenchSignal* signal, int32_t block, int32_t path) {
  if (path != kNoPath && !slewLimForcePath(path)) {
    state.SkipWithError("this processor does not run this path");
    return;
  }
  Kernel kernel(signal->rate);
  std::vector<float> out(block);
  const float* in = signal->samples.data();
  size_t at = 0;
  for (auto _ : state) {
    if constexpr (InPlace) {
      std::memcpy(out.data(), in + at, sizeof(float) * block);
      kernel.run(out.data(), out.data(), block);
    } else {
      kernel.run(in + at, out.data(), block);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    at += block;
    if (at + block > signal->samples.size()) at = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
  if (path != kNoPath) slewLimForcePath(slewLimPathOfChoice);
}

template <typename Kernel>
void registerKernel(const char* kernelName, int32_t path = kNoPath) {
  for (const BenchSignal& signal : benchSignals()) {
    for (int32_t block : kBenchBlockSizes) {
      const std::string name =
          std::string("kernel/") + kernelName + "/" + signal.name + "/" + std::to_string(block);
      benchmark::RegisterBenchmark((name + "/separate").c_str(), runKernel<Kernel, false>, &signal,
                                   block, path);
      benchmark::RegisterBenchmark((name + "/in_place").c_str(), runKernel<Kernel, true>, &signal,
                                   block, path);
    }
  }
}

}  // namespace

void registerKernelBenchmarks() {
  registerKernel<Reference>("reference");
  for (int32_t i = 0; i < slewLimPathCount(); ++i)
    registerKernel<Shipped>(slewLimPathNameAt(i), i);
  registerKernel<Peer>("peer");
}
