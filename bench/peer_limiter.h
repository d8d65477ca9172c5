// The formulation common in open-source synthesis engines, for comparison only: the step to the
// input clamped to the limits, accumulated in double precision. Not bit-exact with ours.
#pragma once

#include <cstdint>

struct PeerLimiter {
  double level;
  double up;    // largest rise per sample
  double down;  // largest fall per sample, positive
};

void peerLimiterSetRate(PeerLimiter* p, double rate, double sampleRate);
void peerLimiterProcess(PeerLimiter* p, const float* in, float* out, int32_t n);
