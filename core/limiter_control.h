// How a host's numbers reach the limiter, the same in every format: which sample rates it runs
// at, how a rate from the host is held within the range, and what activation resets.
#pragma once

#include "dsp/slew_limiter.h"

namespace ratebound {

// The rate an instance starts with: the parameter's default.
float rateDefault();

// The sample rate narrowed to float, which is what the limiter divides by. False, with *narrowed
// untouched, for a rate that rounds to 0 or overflows, or one so small that the step at the
// parameter's largest value is infinite: either would stop the limiting (an infinite step turns
// a single NaN input into NaN output for good). Rates above about 8.5e37 Hz are taken: their
// denormal sample period reads as 0 under the flush bits, so the output holds still, which is
// how the tests watch the flush mode inside a block.
bool sampleRateFor(double hz, float* narrowed);

// The stored rate for a host's value, on the 0..1 scale or plain, held within the range (an
// infinity becomes the nearer end). False for a NaN, which has no rate: the rate stays as it was.
bool rateFromNormalized(double normalized, float* rate);
bool rateFromPlain(double plain, float* rate);

// Activation: the steps follow the sample rate, the output starts again from 0, and the kernel
// path is chosen if it has not been yet.
void limiterRestart(slewLimCoeffs* c, slewLimState* s, float sampleRate);

// One host block of `frames` samples, for formats that hand over plain buffers: in may be out
// itself, and a null out still advances the limiter. Without input (a null in) the output, if
// there is one, is silence and the limiter stays as it was. Any count is taken, also beyond the
// limiter's own 32-bit signed one.
void limiterRun(slewLimCoeffs* c, slewLimState* s, const float* in, float* out, uint32_t frames);

// The most channels one instance limits: mono and stereo.
inline constexpr uint32_t limiterMaxChannels = 2;

// Activation of an instance of `channels` channels: one set of steps, every channel's output
// back at 0.
void limiterRestartChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                            float sampleRate);

// One host block over `channels` channels (at most limiterMaxChannels) with the one rate of c:
// channel k runs from in[k] into out[k] with its own state states[k], so no channel's output
// depends on another's input, and each is bit for bit limiterRun of that channel alone on its
// input as the block began. Any output may lie on any input, its own channel's or another's
// (hosts may hand one buffer to several ports): such a block runs from copies of the inputs,
// taken piece by piece on the stack. That holds for partial overlaps too where each output
// starts at or before the input it overlaps; an output starting inside an input it overlaps,
// which no host's layout makes, gives each output some limiter output, the same every time,
// within the buffers. Two outputs on one buffer are a host's error: every channel still runs
// on its own input, and the buffer holds the highest channel's output. A block missing any
// channel's input or output buffer is not run: every output buffer that exists is silence,
// every state stays as it was, and the result is false, for the format to report.
bool limiterRunChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                        const float* const* in, float* const* out, uint32_t frames);

// Whether `frames` samples at a and at b share any memory.
bool limiterBuffersOverlap(const float* a, const float* b, uint32_t frames);

// Frames [from, to) of the host's whole-block buffers, every channel as limiterRunChannels: the
// piece between two parameter events of a block that a format splits at its events.
bool limiterRunChannelSpan(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                           const float* const* in, float* const* out, uint32_t from, uint32_t to);

}  // namespace ratebound
