#include "core/limiter_control.h"

#include <float.h>
#include <stdint.h>
#include <string.h>

#include "core/parameters.h"
#include "dsp/slew_limiter_fast.h"

namespace ratebound {

float rateDefault() { return static_cast<float>(parameterData[paramIndexMaxRate].def); }

bool sampleRateFor(double hz, float* narrowed) {
  // Tested after the narrowing and with the limiter's own arithmetic.
  const float rate = static_cast<float>(hz);
  // The negated test makes a NaN fail too; 1e-50 narrows to 0 and 1e39 to infinity, and both are
  // refused.
  if (!(rate > 0.0f && rate <= FLT_MAX)) return false;
  slewLimCoeffs c;
  slewLimSetSampleRate(&c, rate);
  slewLimSetMaxRate(&c, static_cast<float>(parameterData[paramIndexMaxRate].max));
  slewLimUpdateCoeffs(&c);
  if (!(c.maxInc <= FLT_MAX)) return false;
  *narrowed = rate;
  return true;
}

bool rateFromPlain(double plain, float* rate) {
  // paramLimit passes a NaN through, so it is stopped here; a normalized 2.0 maps to about 1e8 and
  // is held at 10000.
  if (plain != plain) return false;
  *rate = paramRunningValue(paramIndexMaxRate, plain);
  return true;
}

bool rateFromNormalized(double normalized, float* rate) {
  return rateFromPlain(paramToPlain(paramIndexMaxRate, normalized), rate);
}

void limiterRestart(slewLimCoeffs* c, slewLimState* s, float sampleRate) {
  slewLimSetSampleRate(c, sampleRate);
  slewLimUpdateCoeffs(c);
  slewLimResetState(s);
  // Off the audio thread in every format: the limiter asks the processor which kernel it runs,
  // once.
  slewLimChoosePath();
}

void limiterRun(slewLimCoeffs* c, slewLimState* s, const float* in, float* out, uint32_t frames) {
  if (!in) {
    if (out && frames > 0) memset(out, 0, static_cast<size_t>(frames) * sizeof(float));
    return;
  }
  while (frames > 0) {
    // 3000000000 frames run as 2147483647 and then 852516353, the second piece going on from the
    // state the first left.
    const int32_t n = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    slewLimProcess(c, s, in, out, n);
    in += n;
    if (out) out += n;
    frames -= static_cast<uint32_t>(n);
  }
}

void limiterRestartChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                            float sampleRate) {
  // This resets states[0] too, so the loop starts at 1 and channels must be at least 1.
  limiterRestart(c, &states[0], sampleRate);
  for (uint32_t k = 1; k < channels; ++k) slewLimResetState(&states[k]);
}

// Compared as addresses: the buffers are the host's and need not belong to one array.
bool limiterBuffersOverlap(const float* a, const float* b, uint32_t frames) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = static_cast<uintptr_t>(frames) * sizeof(float);
  return x < y + bytes && y < x + bytes;
}

namespace {

// Every channel over buffers where no channel's output lies on another channel's input. Two
// channels run side by side in the kernel (slewLimProcessPair), which is bit for bit each channel
// alone, as limiterRun, in place or not. Blocks of a host's size go straight to the kernel: at a
// few dozen samples the calls on the way cost as much as the limiting.
void runSeparateChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                         const float* const* in, float* const* out, uint32_t frames) {
  static_assert(limiterMaxChannels == 2, "more channels would run in pairs and one alone");
  if (channels == 1 && frames <= INT32_MAX) {
    slewLimProcess(c, &states[0], in[0], out[0], static_cast<int32_t>(frames));
    return;
  }
  if (channels != 2) {
    for (uint32_t k = 0; k < channels; ++k) limiterRun(c, &states[k], in[k], out[k], frames);
    return;
  }
  // The host's own pointer arrays, but for blocks beyond the kernel's count.
  const float* const* x = in;
  float* const* y = out;
  const float* xs[2];
  float* ys[2];
  for (;;) {
    const int32_t n = frames > INT32_MAX ? INT32_MAX : static_cast<int32_t>(frames);
    slewLimProcessPair(c, states, x, y, n);
    frames -= static_cast<uint32_t>(n);
    if (frames == 0) return;
    for (int k = 0; k < 2; ++k) {
      xs[k] = x[k] + n;
      ys[k] = y[k] + n;
    }
    x = xs;
    y = ys;
  }
}

// Whether some output overlaps an input other than its own channel's exactly: another
// channel's input, or its own channel's at a shift. Both mean a channel would read what another
// wrote, or what it wrote itself a few samples earlier.
bool outputsOverlapInputs(uint32_t channels, const float* const* in, float* const* out,
                          uint32_t frames) {
  for (uint32_t k = 0; k < channels; ++k) {
    for (uint32_t j = 0; j < channels; ++j) {
      const bool ownInPlace = j == k && out[k] == in[k];
      if (!ownInPlace && limiterBuffersOverlap(out[k], in[j], frames)) return true;
    }
  }
  return false;
}

// The samples of every channel's input that the piece in hand reads, copied before any output
// of that piece is written. Small enough for the audio thread's stack.
constexpr uint32_t aliasPieceFrames = 256;

// The block piece by piece: each piece's inputs copied aside, then every channel run from the
// copies into the outputs. A piece's outputs land only on input samples already copied when
// each output starts where its input does, or before it; so every channel is exactly as if
// alone.
void runOverCopiedInputs(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                         const float* const* in, float* const* out, uint32_t frames) {
  alignas(64) float copies[limiterMaxChannels][aliasPieceFrames];
  const float* from[limiterMaxChannels];
  float* to[limiterMaxChannels];
  for (uint32_t done = 0; done < frames;) {
    const uint32_t n = frames - done < aliasPieceFrames ? frames - done : aliasPieceFrames;
    for (uint32_t k = 0; k < channels; ++k) {
      memcpy(copies[k], in[k] + done, static_cast<size_t>(n) * sizeof(float));
      from[k] = copies[k];
      to[k] = out[k] + done;
    }
    runSeparateChannels(c, states, channels, from, to, n);
    done += n;
  }
}

}  // namespace

bool limiterRunChannels(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                        const float* const* in, float* const* out, uint32_t frames) {
  bool complete = in && out;
  for (uint32_t k = 0; complete && k < channels; ++k) complete = in[k] && out[k];
  if (!complete) {
    for (uint32_t k = 0; out && k < channels; ++k)
      if (out[k] && frames > 0) memset(out[k], 0, static_cast<size_t>(frames) * sizeof(float));
    return false;
  }
  if (outputsOverlapInputs(channels, in, out, frames))
    runOverCopiedInputs(c, states, channels, in, out, frames);
  else
    runSeparateChannels(c, states, channels, in, out, frames);
  return true;
}

bool limiterRunChannelSpan(slewLimCoeffs* c, slewLimState* states, uint32_t channels,
                           const float* const* in, float* const* out, uint32_t from, uint32_t to) {
  // These arrays bound channels to limiterMaxChannels; from must not exceed to, or the unsigned to
  // - from wraps.
  const float* inAt[limiterMaxChannels];
  float* outAt[limiterMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) {
    inAt[k] = in[k] + from;
    outAt[k] = out[k] + from;
  }
  return limiterRunChannels(c, states, channels, inAt, outAt, to - from);
}

}  // namespace ratebound
