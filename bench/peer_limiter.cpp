/*
 * Moves a level, carried from call to call, toward each input sample by a bounded step.
 */
#include "bench/peer_limiter.h"

void peerLimiterSetRate(PeerLimiter* p, double rate, double sampleRate) {
  p->up = rate / sampleRate;
  p->down = rate / sampleRate;
}

// level += max(min(in - level, up), -down)
void peerLimiterProcess(PeerLimiter* p, const float* in, float* out, int32_t n) {
  double level = p->level;
  const double up = p->up, down = -p->down;
  for (int32_t i = 0; i < n; ++i) {
    double d = static_cast<double>(in[i]) - level;
    // A NaN input fails this comparison and yields a step of up, keeping NaN out of level.
    d = d < up ? d : up;
    d = d > down ? d : down;
    level += d;
    out[i] = static_cast<float>(level);
  }
  p->level = level;
}
