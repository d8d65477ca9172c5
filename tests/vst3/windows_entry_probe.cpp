// Linked with the Windows entry into a DLL of its own, which the entry tests load from folders of
// their choosing. Besides running the entry it shows the entry's state and can make a chosen
// allocation fail. The DLL is linked with --wrap=malloc and --wrap=free, so every allocation and
// release of the DLL's code passes through here.
#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

#include "vst3/module_paths.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID);
extern "C" void* __real_malloc(size_t size);
extern "C" void __real_free(void* block);

namespace {

int allocationsBeforeFailure = -1;  // -1: none fails
int32_t liveBlocks;

}  // namespace

extern "C" {

void* __wrap_malloc(size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    return nullptr;
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  void* block = __real_malloc(size);
  if (block) ++liveBlocks;
  return block;
}

void __wrap_free(void* block) {
  if (block) --liveBlocks;
  __real_free(block);
}

struct ProbeState {
  int32_t refs;
  const char* bindir;
  const char* datadir;
  int32_t liveBlocks;  // allocations minus releases by the DLL's code: only differences count
};

__declspec(dllexport) void probeState(ProbeState* state) {
  *state = {ratebound::refs, ratebound::bindir, ratebound::datadir, liveBlocks};
}

// As the system calls it: the entry ignores the instance handle and the reserved pointer.
__declspec(dllexport) BOOL probeDllMain(DWORD reason) { return DllMain(nullptr, reason, nullptr); }

// The allocation after `count` successful ones fails, once.
__declspec(dllexport) void probeFailAllocationAfter(int count) { allocationsBeforeFailure = count; }
}
