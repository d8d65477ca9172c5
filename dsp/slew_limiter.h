// A single-channel slew-rate limiter: each output follows the input but moves from the previous
// output by at most rate x samplePeriod per sample. Plain records and no allocation. The one
// global is the choice of the fast kernel's path (dsp/slew_limiter_fast.h): a fact about the
// processor, made once, that changes no output.
//
// What the limiter accepts, and within which every build of it (any compiler, any optimisation
// level, the serial loop or any path of the fast kernel) gives the same bits:
// - a positive, finite sample rate;
// - any rate but NaN: +infinity (that direction is not limited), or a number, negative included
//   (the upper bound then wins), also one whose step, rate x samplePeriod, overflows. A NaN rate
//   makes its step NaN and every output of the direction NaN, as the rule says, but which NaN
//   hangs on the compiler: a NaN step added to a NaN state keeps the payload of whichever operand
//   the compiler put first;
// - any state, and any input sample (NaN, infinities, denormals). A NaN input is held at the
//   bound, so the output of a limited direction is a number as long as the state and the steps
//   are; a NaN state stays NaN while a direction is limited, until slewLimResetState;
// - the caller's floating-point mode, except denormals-are-zero without flush-to-zero on x86-64
//   (the processor's flush scope sets both, AArch64 has one bit for both).
// Where the mode reads denormal operands as zero, a denormal input sample reads as a zero of its
// sign, taken from its bits, unless neither direction is limited (the output is then the input,
// bit for bit). Without that the result would hang on how the compiler built a comparison: under
// denormals-are-zero SSE's maxss returns the zero it read, a compare and branch the denormal's own
// bits. Outside that mode a denormal is a number like any other.
#pragma once

#include <stdint.h>

// All single precision: every operation rounds to float as it is formed, which the results rely on.
struct slewLimCoeffs {
  float samplePeriod;  // seconds per sample
  float maxInc;        // largest rise per sample, maxRateUp * samplePeriod (derived)
  float maxDec;        // largest fall per sample, maxRateDown * samplePeriod (derived, positive)
  float maxRateUp;     // units per second; +infinity: rising is not limited
  float maxRateDown;   // units per second; +infinity: falling is not limited
};

struct slewLimState {
  float y;  // the last output sample
};

void slewLimSetSampleRate(slewLimCoeffs* c, float sampleRate);
void slewLimSetMaxRate(slewLimCoeffs* c, float rate);  // both directions; steps follow later
void slewLimUpdateCoeffs(slewLimCoeffs* c);
void slewLimResetState(slewLimState* s);

// Refreshes the steps from the rates, then limits n samples of x into out. out may be null (the
// state still advances) or x itself (each sample is read before it is overwritten).
void slewLimProcess(slewLimCoeffs* c, slewLimState* s, const float* x, float* out, int32_t n);

// Two channels with one rate: refreshes the steps once, then limits x[k] into out[k] with s[k],
// bit for bit as slewLimProcess of channel 0 and then of channel 1 (any buffers may be shared).
void slewLimProcessPair(slewLimCoeffs* c, slewLimState* s, const float* const* x, float* const* out,
                        int32_t n);
