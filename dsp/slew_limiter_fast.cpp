// The choice of the kernel's path, made once, and the kernel's entries. The chosen kernel is a
// function pointer (one for a channel, one for two) that starts out at a stand-in which chooses and then runs: a constant, so there
// is no static constructor, and a plug-in that never calls slewLimChoosePath still runs the
// fastest path. Every value it can hold is a complete, correct kernel, so a choice on one thread
// may meet a block on another. The chosen index, which says a choice is made, is published after
// the pointers with release and read with acquire: a thread that sees the index sees the kernel,
// never the stand-in again (which would call itself until the other thread's pointer arrived).
// Plain loads and stores on x86-64, load-acquire and store-release on AArch64: no locked or
// exclusive instruction.
#include "dsp/slew_limiter_fast.h"

#include "dsp/kernel_paths.h"
#include "dsp/slew_limiter_reference.h"

namespace {

void chooseThenRun(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                   int32_t n);
void chooseThenRunPair(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                       float* const* out, int32_t n);

slewLimKernel chosen = chooseThenRun;
slewLimPairKernel chosenPair = chooseThenRunPair;
int32_t chosenIndex = -1;  // for slewLimPathName; written after both pointers

int32_t fastestHere() {
  int32_t best = 0;
  for (int32_t i = 1; i < slewLimKernelPathCount; ++i)
    if (slewLimKernelPaths[i].runsHere()) best = i;
  return best;
}

void use(int32_t index) {
  __atomic_store_n(&chosen, slewLimKernelPaths[index].run, __ATOMIC_RELAXED);
  __atomic_store_n(&chosenPair, slewLimKernelPaths[index].runPair, __ATOMIC_RELAXED);
  __atomic_store_n(&chosenIndex, index, __ATOMIC_RELEASE);
}

void chooseThenRun(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                   int32_t n) {
  slewLimChoosePath();
  __atomic_load_n(&chosen, __ATOMIC_RELAXED)(c, s, x, out, n);
}

void chooseThenRunPair(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                       float* const* out, int32_t n) {
  slewLimChoosePath();
  __atomic_load_n(&chosenPair, __ATOMIC_RELAXED)(c, s, x, out, n);
}

// Whether two arrays of n floats share memory.
bool overlapping(const float* x, const float* y, int32_t n) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(x), b = reinterpret_cast<uintptr_t>(y);
  const uintptr_t bytes = static_cast<uintptr_t>(n) * sizeof(float);
  return n > 0 && x && y && a < b + bytes && b < a + bytes;
}

// Whether out and x share memory without being the same array.
bool partlyOverlapping(const float* x, const float* out, int32_t n) {
  return out != x && overlapping(x, out, n);
}

// Whether the pair kernel, which runs the channels side by side, gives what one after the other
// does: each output its own input or apart from it, and apart from everything of the other
// channel.
bool independent(const float* const* x, float* const* out, int32_t n) {
  for (int k = 0; k < 2; ++k) {
    if (!out[k] || partlyOverlapping(x[k], out[k], n)) return false;
    if (overlapping(out[k], x[1 - k], n) || overlapping(out[k], out[1 - k], n)) return false;
  }
  return true;
}

}  // namespace

void slewLimChoosePath(void) {
  if (__atomic_load_n(&chosenIndex, __ATOMIC_ACQUIRE) < 0) use(fastestHere());
}

bool slewLimForcePath(int32_t index) {
  if (index == slewLimPathOfChoice) {
    use(fastestHere());
    return true;
  }
  if (index == slewLimPathUnchosen) {
    __atomic_store_n(&chosenIndex, -1, __ATOMIC_RELAXED);
    __atomic_store_n(&chosen, &chooseThenRun, __ATOMIC_RELAXED);
    __atomic_store_n(&chosenPair, &chooseThenRunPair, __ATOMIC_RELEASE);
    return true;
  }
  if (index < 0 || index >= slewLimKernelPathCount || !slewLimKernelPaths[index].runsHere())
    return false;
  use(index);
  return true;
}

const char* slewLimPathName(void) {
  slewLimChoosePath();
  return slewLimKernelPaths[__atomic_load_n(&chosenIndex, __ATOMIC_ACQUIRE)].name;
}

int32_t slewLimPathCount(void) { return slewLimKernelPathCount; }

const char* slewLimPathNameAt(int32_t index) {
  return index >= 0 && index < slewLimKernelPathCount ? slewLimKernelPaths[index].name : nullptr;
}

void slewLimRunFast(const slewLimCoeffs* c, slewLimState* s, const float* x, float* out,
                    int32_t n) {
  // The kernel reads ahead of what it writes, so a shifted overlap needs the serial order.
  if (partlyOverlapping(x, out, n)) {
    slewLimRunReference(c, s, x, out, n);
    return;
  }
  __atomic_load_n(&chosen, __ATOMIC_RELAXED)(c, s, x, out, n);
}

// Blocks shorter than this run one channel after the other: side by side, the two channels pay
// more for their set-up than their serial stretches can save (measured on x86-64: a quarter
// slower at 32 samples; even at 128 where both follow, but twice as fast where both slew).
constexpr int32_t kLeastSideBySide = 64;

void slewLimRunFastPair(const slewLimCoeffs* c, slewLimState* s, const float* const* x,
                        float* const* out, int32_t n) {
  if (n <= 0) return;
  if (n < kLeastSideBySide || !independent(x, out, n)) {
    slewLimRunFast(c, &s[0], x[0], out[0], n);
    slewLimRunFast(c, &s[1], x[1], out[1], n);
    return;
  }
  __atomic_load_n(&chosenPair, __ATOMIC_RELAXED)(c, s, x, out, n);
}
