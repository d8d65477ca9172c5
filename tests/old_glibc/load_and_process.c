/* A minimal VST3 host in C, built inside an old Linux root (Debian 11, glibc 2.31) with that
 * system's own compiler: it loads the bundle named on the command line with every symbol bound
 * at once, creates the processor and the controller, processes a step and checks the ramp, and
 * maps the parameter both ways (the module's exp and log). Exit status 0 when all of it holds.
 *
 * The few binary-interface records it needs are declared here again in C: the root has no C++
 * compiler, and the checks must not depend on anything built on the newer system. */
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "checks.h"
#include <sys/utsname.h>

typedef int32_t tresult;
typedef struct Object Object;

/* Every interface pointer is the address of a pointer to its function table; the tables below
 * give only the entries used, with the earlier ones as placeholders so the offsets hold. */
typedef void (*AnyFn)(void);
struct Object {
  const AnyFn* vtbl;
};
#define SLOT(object, index, type) ((type)((object)->vtbl[index]))

typedef struct {
  char cid[16];
  int32_t cardinality;
  char category[32];
  char name[64];
} PClassInfo;

typedef struct {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t maxSamplesPerBlock;
  double sampleRate;
} ProcessSetup;

typedef struct {
  int32_t numChannels;
  uint64_t silenceFlags;
  float** channelBuffers32;
} AudioBusBuffers;

typedef struct {
  int32_t processMode;
  int32_t symbolicSampleSize;
  int32_t numSamples;
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  void* inputParameterChanges;
  void* outputParameterChanges;
  void* inputEvents;
  void* outputEvents;
  void* processContext;
} ProcessData;

typedef struct {
  uint32_t id;
  uint16_t title[128];
  uint16_t shortTitle[128];
  uint16_t units[128];
  int32_t stepCount;
  double defaultNormalizedValue;
  int32_t unitId;
  int32_t flags;
} ParameterInfo;

/* Interface identifiers in the non-Windows byte order: each 32-bit word most significant first. */
static const unsigned char iidIComponent[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                                0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
static const unsigned char iidIAudioProcessor[16] = {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA,
                                                     0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D,
                                                     0x9A, 0xAE, 0xC3, 0x3D};
static const unsigned char iidIEditController[16] = {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42,
                                                     0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC,
                                                     0x97, 0x9C, 0x75, 0x9E};

/* FUnknown */
typedef tresult (*QueryFn)(Object*, const void*, void**);
typedef uint32_t (*ReleaseFn)(Object*);
/* IPluginFactory */
typedef int32_t (*CountClassesFn)(Object*);
typedef tresult (*GetClassInfoFn)(Object*, int32_t, PClassInfo*);
typedef tresult (*CreateInstanceFn)(Object*, const void*, const void*, void**);
/* IPluginBase, IComponent */
typedef tresult (*InitializeFn)(Object*, Object*);
typedef tresult (*TerminateFn)(Object*);
typedef tresult (*ActivateBusFn)(Object*, int32_t, int32_t, int32_t, uint8_t);
typedef tresult (*SetActiveFn)(Object*, uint8_t);
/* IAudioProcessor */
typedef tresult (*SetBusArrangementsFn)(Object*, uint64_t*, int32_t, uint64_t*, int32_t);
typedef tresult (*SetupProcessingFn)(Object*, ProcessSetup*);
typedef tresult (*SetProcessingFn)(Object*, uint8_t);
typedef tresult (*ProcessFn)(Object*, ProcessData*);
/* IEditController */
typedef tresult (*GetParameterInfoFn)(Object*, int32_t, ParameterInfo*);
typedef double (*ToPlainFn)(Object*, uint32_t, double);
typedef double (*ToNormalizedFn)(Object*, uint32_t, double);

enum { kResultOk = 0, blockSize = 64 };


static Object* create(Object* factory, const char* category, const unsigned char* iid) {
  const int32_t n = SLOT(factory, 4, CountClassesFn)(factory);
  for (int32_t i = 0; i < n; ++i) {
    PClassInfo info;
    if (SLOT(factory, 5, GetClassInfoFn)(factory, i, &info) != kResultOk) continue;
    if (strncmp(info.category, category, sizeof info.category) != 0) continue;
    void* object = NULL;
    if (SLOT(factory, 6, CreateInstanceFn)(factory, info.cid, iid, &object) != kResultOk)
      return NULL;
    return object;
  }
  return NULL;
}

/* A step from 0 to 1 at the default rate, 10000 units per second at 48 kHz: the output climbs by
 * the limiter's step each sample, formed in single precision as the limiter forms it. */
static void processStep(Object* component) {
  void* found = NULL;
  SLOT(component, 0, QueryFn)(component, iidIAudioProcessor, &found);
  Object* processor = found;
  check(processor != NULL, "the component is an audio processor");
  if (!processor) return;

  uint64_t mono = 0x80000, monoOut = 0x80000;
  check(SLOT(processor, 3, SetBusArrangementsFn)(processor, &mono, 1, &monoOut, 1) == kResultOk,
        "setBusArrangements (mono)");
  ProcessSetup setup = {0, 0, blockSize, 48000.0};
  check(SLOT(processor, 7, SetupProcessingFn)(processor, &setup) == kResultOk, "setupProcessing");
  check(SLOT(component, 10, ActivateBusFn)(component, 0, 0, 0, 1) == kResultOk &&
            SLOT(component, 10, ActivateBusFn)(component, 0, 1, 0, 1) == kResultOk,
        "activateBus (input and output)");
  check(SLOT(component, 11, SetActiveFn)(component, 1) == kResultOk, "setActive");
  SLOT(processor, 8, SetProcessingFn)(processor, 1);

  float in[blockSize], out[blockSize];
  for (int i = 0; i < blockSize; ++i) in[i] = 1.0f;
  float* inChannels[1] = {in};
  float* outChannels[1] = {out};
  AudioBusBuffers inBus = {1, 0, inChannels}, outBus = {1, 0, outChannels};
  ProcessData data = {0, 0, blockSize, 1, 1, &inBus, &outBus, NULL, NULL, NULL, NULL, NULL};
  check(SLOT(processor, 9, ProcessFn)(processor, &data) == kResultOk, "process");

  checkRamp(in, out, blockSize);

  SLOT(processor, 8, SetProcessingFn)(processor, 0);
  SLOT(component, 11, SetActiveFn)(component, 0);
  SLOT(processor, 2, ReleaseFn)(processor);
}

/* The parameter's logarithmic mapping, 1 to 10000: halfway is 100. */
static void mapParameter(Object* controller) {
  ParameterInfo info;
  check(SLOT(controller, 9, GetParameterInfoFn)(controller, 0, &info) == kResultOk,
        "getParameterInfo");
  const double plain = SLOT(controller, 12, ToPlainFn)(controller, info.id, 0.5);
  const double normalized = SLOT(controller, 13, ToNormalizedFn)(controller, info.id, 100.0);
  printf("normalized 0.5 -> %.17g, plain 100 -> %.17g\n", plain, normalized);
  check(fabs(plain - 100.0) < 1e-9, "normalizedParamToPlain (exp)");
  check(fabs(normalized - 0.5) < 1e-12, "plainParamToNormalized (log)");
}

/* One object's life as a host leads it: created, initialized, used, terminated, released. */
static void exercise(Object* factory, const char* category, const unsigned char* iid,
                     const char* what, void (*use)(Object*)) {
  Object* object = create(factory, category, iid);
  char created[64];
  snprintf(created, sizeof created, "%s is created", what);
  check(object != NULL, created);
  if (!object) return;
  check(SLOT(object, 3, InitializeFn)(object, NULL) == kResultOk, "initialize");
  use(object);
  SLOT(object, 4, TerminateFn)(object);
  SLOT(object, 2, ReleaseFn)(object);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s BUNDLE.vst3\n", argv[0]);
    return 2;
  }
  struct utsname machine;
  if (uname(&machine) != 0) return 2;
  const char* bundle = argv[1];
  const char* slash = strrchr(bundle, '/');
  const char* name = slash ? slash + 1 : bundle;
  const size_t stem = strcspn(name, ".");
  char path[4096];
  snprintf(path, sizeof path, "%s/Contents/%s-linux/%.*s.so", bundle, machine.machine, (int)stem,
           name);

  /* RTLD_NOW: every symbol the module takes from the C library is looked up right here. */
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    printf("FAILED: dlopen: %s\n", dlerror());
    return 1;
  }
  check(1, path);
  /* POSIX's way to take a function from dlsym without converting an object pointer. */
  _Bool (*entry)(void*);
  _Bool (*exitModule)(void);
  Object* (*getFactory)(void);
  *(void**)&entry = dlsym(handle, "ModuleEntry");
  *(void**)&exitModule = dlsym(handle, "ModuleExit");
  *(void**)&getFactory = dlsym(handle, "GetPluginFactory");
  check(entry && exitModule && getFactory, "the three entry points are exported");
  if (!entry || !exitModule || !getFactory) return 1;
  check(entry(handle), "ModuleEntry (finds its own file through dladdr)");

  Object* factory = getFactory();
  check(factory != NULL, "GetPluginFactory");
  if (factory) {
    exercise(factory, "Audio Module Class", iidIComponent, "the processor", processStep);
    exercise(factory, "Component Controller Class", iidIEditController, "the controller",
             mapParameter);
    SLOT(factory, 2, ReleaseFn)(factory);
  }
  exitModule();
  dlclose(handle);
  printf("%s\n", failures ? "FAILED" : "all checks passed");
  return failures ? 1 : 0;
}
