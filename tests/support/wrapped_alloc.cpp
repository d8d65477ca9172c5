/*
 * The linker's wrapping sends malloc and calloc to the functions here, which consult one shared
 * pair of counters and then return null or pass the call to the real allocator.
 */
#include "tests/support/wrapped_alloc.h"

#include <stdlib.h>

int failingMallocs = 0;
int mallocCalls = 0;

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);

namespace {

// Counts the call; true when it is to fail.
bool allocationFails() {
  // Counted before the check, so failed calls are included.
  ++mallocCalls;
  if (failingMallocs <= 0) return false;
  --failingMallocs;
  return true;
}

}  // namespace

extern "C" void* __wrap_malloc(size_t size) {
  return allocationFails() ? nullptr : __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
  return allocationFails() ? nullptr : __real_calloc(count, size);
}
