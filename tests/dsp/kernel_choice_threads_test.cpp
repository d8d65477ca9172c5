// The kernel's path is chosen on the first block when nothing chose it before: several threads
// that run their first block at once must each run a whole kernel and get the reference's bits,
// whichever of them publishes the choice. Built at -O0 too (the compilers stage), where a thread
// that met the choice half-published would call the stand-in again and again.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"

namespace {

TEST(KernelChoice, ThreadsRunningTheirFirstBlockAtOnceAllRunAWholeKernel) {
  constexpr int32_t frames = 512;
  constexpr int threads = 4;
  constexpr int rounds = 40;
  slewLimCoeffs c;
  slewLimSetSampleRate(&c, 48000.0f);
  slewLimSetMaxRate(&c, 2000.0f);
  slewLimUpdateCoeffs(&c);
  std::vector<float> x(frames);
  for (int32_t i = 0; i < frames; ++i)
    x[i] = static_cast<float>(0.8 * std::sin(i * 0.05) + ((i / 37) % 2 ? 0.3 : -0.3));
  std::vector<float> expected(frames);
  slewLimState reference;
  slewLimResetState(&reference);
  slewLimRunReference(&c, &reference, x.data(), expected.data(), frames);

  ASSERT_TRUE(slewLimForcePath(slewLimPathOfChoice));
  const std::string fastest = slewLimPathName();
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(slewLimForcePath(slewLimPathUnchosen));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::vector<float>> out(threads, std::vector<float>(frames, -1.0f));
    std::vector<slewLimState> states(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        slewLimResetState(&states[t]);
        ready.fetch_add(1);
        while (!go.load(std::memory_order_acquire)) {
        }
        slewLimRunFast(&c, &states[t], x.data(), out[t].data(), frames);
      });
    }
    while (ready.load() < threads) {
    }
    go.store(true, std::memory_order_release);
    for (std::thread& t : running) t.join();
    for (int t = 0; t < threads; ++t) {
      bool same = std::bit_cast<uint32_t>(states[t].y) == std::bit_cast<uint32_t>(reference.y);
      for (int32_t i = 0; same && i < frames; ++i)
        same = std::bit_cast<uint32_t>(out[t][i]) == std::bit_cast<uint32_t>(expected[i]);
      ASSERT_TRUE(same) << "round " << round << ", thread " << t;
    }
    EXPECT_EQ(slewLimPathName(), fastest) << "round " << round;
  }
  slewLimForcePath(slewLimPathOfChoice);
}

}  // namespace
