/* A minimal LV2 host in C, built inside an old Linux root (Debian 11, glibc 2.31) with that
 * system's own compiler: it loads the module of ratebound.lv2 with every symbol bound at once,
 * finds the plug-in by its URI, refuses a sample rate it cannot run at, connects the ports,
 * processes a step and checks the ramp, then NaN and out-of-range control values. Exit status 0
 * when all of it holds.
 *
 * The two records it needs are declared here again in C, as LV2's core header declares them:
 * the root has no lv2-dev, and the checks must not depend on anything of the newer system. */
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "checks.h"

typedef struct {
  const char* URI;
  void* data;
} Feature;

typedef void* Handle;

typedef struct Descriptor Descriptor;
struct Descriptor {
  const char* URI;
  Handle (*instantiate)(const Descriptor*, double, const char*, const Feature* const*);
  void (*connect_port)(Handle, uint32_t, void*);
  void (*activate)(Handle);
  void (*run)(Handle, uint32_t);
  void (*deactivate)(Handle);
  void (*cleanup)(Handle);
  const void* (*extension_data)(const char*);
};

typedef const Descriptor* (*DescriptorFunction)(uint32_t);

enum { blockSize = 64, portIn = 0, portOut = 1, portMaxRate = 2 };

static const char* const uri = "https://kelvaris.example/plugins/ratebound";

/* The plug-in of this URI among the module's descriptors, as hosts look it up. */
static const Descriptor* find(DescriptorFunction descriptorAt) {
  for (uint32_t i = 0;; ++i) {
    const Descriptor* d = descriptorAt(i);
    if (!d) return NULL;
    if (d->URI && strcmp(d->URI, uri) == 0) return d;
  }
}

/* The limiter's ramp continued from y toward a far input at `rate`, over n outputs. */
static int continuesRamp(float y, float rate, const float* out, int n) {
  const float step = rate * (1.0f / 48000.0f);
  int same = 1;
  for (int i = 0; i < n; ++i) {
    y = y + step;
    same = same && memcmp(&y, &out[i], sizeof y) == 0;
  }
  return same;
}

/* A step from 0 to 100 at the default rate, 10000 units per second at 48 kHz, as a host runs it:
 * the control port holds the default, the output climbs by the limiter's step each sample. Then
 * the control port's values as the limiter takes them: a NaN keeps the rate, 1e9 is held at the
 * top of the range, -5 at its bottom. */
static void processStep(const Descriptor* d, const char* bundle) {
  const Feature* const noFeatures[] = {NULL};
  check(d->instantiate(d, 0.0, bundle, noFeatures) == NULL, "a sample rate of 0 is refused");
  Handle h = d->instantiate(d, 48000.0, bundle, noFeatures);
  check(h != NULL, "instantiate at 48 kHz");
  if (!h) return;
  float in[blockSize], out[blockSize], maxRate = 10000.0f;
  for (int i = 0; i < blockSize; ++i) in[i] = 100.0f;
  d->connect_port(h, portIn, in);
  d->connect_port(h, portOut, out);
  d->connect_port(h, portMaxRate, &maxRate);
  d->connect_port(h, 7, out); /* no such port: ignored */
  d->activate(h);
  d->run(h, blockSize);
  checkRamp(in, out, blockSize);

  const struct {
    float control, runs;
    const char* what;
  } controls[] = {{NAN, 10000.0f, "a NaN control value keeps the rate"},
                  {1e9f, 10000.0f, "a control value above the range is held at its top"},
                  {-5.0f, 1.0f, "a control value below the range is held at its bottom"}};
  for (int k = 0; k < 3; ++k) {
    const float y = out[blockSize - 1];
    maxRate = controls[k].control;
    d->run(h, blockSize);
    check(continuesRamp(y, controls[k].runs, out, blockSize), controls[k].what);
  }
  d->deactivate(h);
  d->cleanup(h);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s ratebound.lv2\n", argv[0]);
    return 2;
  }
  char bundle[4096], module[4096];
  snprintf(bundle, sizeof bundle, "%s/", argv[1]);
  snprintf(module, sizeof module, "%s/ratebound.so", argv[1]);
  /* RTLD_NOW: every symbol the module takes from the C library is looked up right here. */
  void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    printf("FAILED: dlopen: %s\n", dlerror());
    return 1;
  }
  check(1, module);
  DescriptorFunction descriptorAt;
  *(void**)&descriptorAt = dlsym(handle, "lv2_descriptor");
  check(descriptorAt != NULL, "lv2_descriptor is exported");
  if (!descriptorAt) return 1;
  const Descriptor* d = find(descriptorAt);
  check(d != NULL, "the plug-in is found by its URI");
  if (d) processStep(d, bundle);
  dlclose(handle);
  printf("%s\n", failures ? "FAILED" : "all checks passed");
  return failures ? 1 : 0;
}
