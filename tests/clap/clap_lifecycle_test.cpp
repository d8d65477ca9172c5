// Many lives of the plug-in and of the module: created, used and destroyed, loaded and unloaded,
// with the memory in use flat (measured natively on Linux, where the process's figures can be
// read; not under qemu, whose code cache counts as the process's and grows as it likes, nor
// under AddressSanitizer, which keeps freed blocks in quarantine and checks leaks itself).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/clap/test_host.h"

namespace claphost {
namespace {

// Resident memory in KiB, or -1 where it cannot be read.
long residentKib() {
#if defined(__linux__) && !defined(RATEBOUND_MEMORY_NOT_MEASURED)
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * 4 : -1;
#else
  return -1;
#endif
}

#if defined(RATEBOUND_STRESS_REDUCED)
constexpr int lives = 10000;
#else
constexpr int lives = 100000;
#endif

void oneLife(const clap::PluginFactory* factory) {
  TestHost host;
  Instance instance(factory, host);
  ASSERT_NE(instance.plugin(), nullptr);
  ASSERT_TRUE(instance.activate(48000.0, 1, 32));
  std::vector<float> x(32, 0.5f), y(32);
  EventList events;
  events.value(7, 0.5);
  instance.process(x.data(), y.data(), 32, &events);
  OutStream out;
  ASSERT_TRUE(instance.state()->save(instance.plugin(), out.stream()));
}

TEST(ClapLifecycle, ManyInstanceLivesKeepTheMemoryFlat) {
  InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  for (int i = 0; i < 200; ++i) oneLife(module.factory());
  const long before = residentKib();
  for (int i = 0; i < lives; ++i) {
    oneLife(module.factory());
    if (HasFatalFailure()) return;
  }
  const long after = residentKib();
  if (before >= 0) {
    std::printf("resident memory: %ld KiB before, %ld KiB after %d lives\n", before, after, lives);
    EXPECT_LT(after - before, 256) << "an instance life leaks";
  }
}

TEST(ClapLifecycle, TheModuleLoadsInitsAndUnloadsAgainAndAgain) {
  for (int i = 0; i < 100; ++i) {
    InitializedModule module;
    ASSERT_TRUE(module.factory()) << module.error;
    oneLife(module.factory());
  }
}

}  // namespace
}  // namespace claphost
