// The limiter over one and two channels side by side with a plain copy of the same samples: memcpy
// (the floor any limiter is judged against), the serial reference loop, each path of the shipped
// kernel (SSE2 and AVX2 on x86-64, NEON on AArch64) through the core's multichannel run, as every
// plug-in format calls it, and the peer formulation; on each signal at small, medium and large
// blocks, into separate buffers, and for the shipped paths also in place.
//
// Named kernel/<kind>/<signal>/<block>/<channels>ch/<layout>; items are samples, over all channels.
#include "bench/benchmarks.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peer_limiter.h"
#include "bench/signals.h"
#include "core/limiter_control.h"
#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"

namespace {

constexpr uint32_t kMaxChannels = 2;

struct Copy {
  explicit Copy(float) {}
  void run(const float* const* in, float* const* out, uint32_t channels, int32_t n) {
    for (uint32_t k = 0; k < channels; ++k) std::memcpy(out[k], in[k], sizeof(float) * n);
  }
};

struct Reference {
  slewLimCoeffs c{};
  slewLimState s[kMaxChannels]{};
  explicit Reference(float rate) {
    slewLimSetSampleRate(&c, kBenchSampleRate);
    slewLimSetMaxRate(&c, rate);
  }
  // Refreshes the steps as slewLimProcess does, so both pay the same per-call work.
  void run(const float* const* in, float* const* out, uint32_t channels, int32_t n) {
    slewLimUpdateCoeffs(&c);
    for (uint32_t k = 0; k < channels; ++k) slewLimRunReference(&c, &s[k], in[k], out[k], n);
  }
};

struct Shipped : Reference {
  using Reference::Reference;
  void run(const float* const* in, float* const* out, uint32_t channels, int32_t n) {
    ratebound::limiterRunChannels(&c, s, channels, in, out, static_cast<uint32_t>(n));
  }
};

struct Peer {
  PeerLimiter p[kMaxChannels]{};
  explicit Peer(float rate) {
    for (PeerLimiter& q : p) peerLimiterSetRate(&q, rate, kBenchSampleRate);
  }
  void run(const float* const* in, float* const* out, uint32_t channels, int32_t n) {
    for (uint32_t k = 0; k < channels; ++k) peerLimiterProcess(&p[k], in[k], out[k], n);
  }
};

// path: the shipped kernel's path to force for this benchmark's runs only, or kNoPath.
constexpr int32_t kNoPath = -3;

struct Case {
  const BenchSignal* signal;
  int32_t block;
  uint32_t channels;
  int32_t path;
};

// Walks through the signal block by block; the input is never written. In place, each iteration
// first copies the block into the work buffers.
template <typename Kernel, bool InPlace>
void runKernel(benchmark::State& state, Case k) {
  if (k.path != kNoPath && !slewLimForcePath(k.path)) {
    state.SkipWithError("this processor does not run this path");
    return;
  }
  Kernel kernel(k.signal->rate);
  std::vector<float> work[kMaxChannels];
  float* out[kMaxChannels];
  const float* in[kMaxChannels];
  const float* source[kMaxChannels] = {k.signal->samples.data(), k.signal->second.data()};
  // Each output half a page away from its input, modulo the page: where an output's address
  // shares its low twelve bits with the input's, loads wait on stores they do not depend on, and
  // how the allocator happened to place the buffers would decide the result (memcpy slowed by a
  // factor of twenty at one layout).
  for (uint32_t c = 0; c < k.channels; ++c) {
    work[c].resize(k.block + 1024);
    const uintptr_t from = reinterpret_cast<uintptr_t>(source[c]);
    const uintptr_t base = reinterpret_cast<uintptr_t>(work[c].data());
    out[c] = work[c].data() + ((from + 2048 - base) % 4096) / sizeof(float);
  }
  size_t at = 0;
  for (auto _ : state) {
    for (uint32_t c = 0; c < k.channels; ++c) {
      if constexpr (InPlace) {
        std::memcpy(out[c], source[c] + at, sizeof(float) * k.block);
        in[c] = out[c];
      } else {
        in[c] = source[c] + at;
      }
    }
    kernel.run(in, out, k.channels, k.block);
    benchmark::DoNotOptimize(out[0]);
    benchmark::ClobberMemory();
    at += k.block;
    if (at + k.block > k.signal->samples.size()) at = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * k.block * k.channels);
  if (k.path != kNoPath) slewLimForcePath(slewLimPathOfChoice);
}

template <typename Kernel>
void registerKernel(const std::string& kind, int32_t path, bool inPlaceToo) {
  for (const BenchSignal& signal : benchSignals()) {
    for (int32_t block : kBenchBlockSizes) {
      for (uint32_t channels = 1; channels <= kMaxChannels; ++channels) {
        const Case k{&signal, block, channels, path};
        const std::string name = "kernel/" + kind + "/" + signal.name + "/" +
                                 std::to_string(block) + "/" + std::to_string(channels) + "ch";
        benchmark::RegisterBenchmark((name + "/separate").c_str(), runKernel<Kernel, false>, k);
        if (inPlaceToo)
          benchmark::RegisterBenchmark((name + "/in_place").c_str(), runKernel<Kernel, true>, k);
      }
    }
  }
}

}  // namespace

void registerKernelBenchmarks() {
  registerKernel<Copy>("memcpy", kNoPath, false);
  registerKernel<Reference>("reference", kNoPath, false);
  for (int32_t i = 0; i < slewLimPathCount(); ++i)
    registerKernel<Shipped>(slewLimPathNameAt(i), i, true);
  registerKernel<Peer>("peer", kNoPath, false);
}
