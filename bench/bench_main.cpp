/*
 * Registers the kernel and process benchmarks, then runs those the command line selects.
 */
#include <benchmark/benchmark.h>

#include "bench/benchmarks.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed its own flags from argv; leftovers count as errors.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  registerKernelBenchmarks();
  registerProcessBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
