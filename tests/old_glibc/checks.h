/* What both Debian 11 hosts check, in C for the old root's own compiler: a line per check, the
   failures counted, and the 48 kHz step response at the default rate, bit for bit. */
#ifndef RATEBOUND_OLD_GLIBC_CHECKS_H
#define RATEBOUND_OLD_GLIBC_CHECKS_H

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

/* The limiter's ramp for a run of inputs that rises faster than the step: each output is the
   input or the last output plus the step, whichever is lower, in single precision. */
static void checkRamp(const float* in, const float* out, int n) {
  const float step = 10000.0f * (1.0f / 48000.0f);
  float y = 0.0f;
  int exact = 1;
  for (int i = 0; i < n; ++i) {
    const float hi = y + step;
    y = in[i] < hi ? in[i] : hi;
    if (memcmp(&y, &out[i], sizeof y) != 0) {
      printf("sample %d: %.9g, expected %.9g\n", i, out[i], y);
      exact = 0;
    }
  }
  check(exact, "the step becomes the limiter's ramp, bit for bit");
}

#endif
