/* A minimal CLAP host in C, built inside an old Linux root (Debian 11, glibc 2.31) with that
 * system's own compiler: it loads ratebound.clap with every symbol bound at once, creates the
 * plug-in, processes a step and checks the ramp, and converts the parameter's texts both ways
 * (the module's exp and log). Exit status 0 when all of it holds.
 *
 * The few records it needs are declared here again in C, as CLAP declares them: the root has no
 * C++ compiler, and the checks must not depend on anything built on the newer system. */
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "checks.h"

typedef struct {
  uint32_t major, minor, revision;
} Version;

typedef struct Plugin Plugin;
typedef struct Host Host;

typedef struct {
  Version version;
  _Bool (*init)(const char* path);
  void (*deinit)(void);
  const void* (*get_factory)(const char* id);
} Entry;

typedef struct Factory Factory;
struct Factory {
  uint32_t (*get_plugin_count)(const Factory*);
  const void* (*get_plugin_descriptor)(const Factory*, uint32_t);
  const Plugin* (*create_plugin)(const Factory*, const Host*, const char*);
};

struct Host {
  Version version;
  void* host_data;
  const char *name, *vendor, *url, *host_version;
  const void* (*get_extension)(const Host*, const char*);
  void (*request_restart)(const Host*);
  void (*request_process)(const Host*);
  void (*request_callback)(const Host*);
};

typedef struct {
  float** data32;
  double** data64;
  uint32_t channel_count, latency;
  uint64_t constant_mask;
} AudioBuffer;

typedef struct {
  int64_t steady_time;
  uint32_t frames_count;
  const void* transport;
  const AudioBuffer* audio_inputs;
  AudioBuffer* audio_outputs;
  uint32_t audio_inputs_count, audio_outputs_count;
  const void* in_events;
  const void* out_events;
} Process;

struct Plugin {
  const void* desc;
  void* plugin_data;
  _Bool (*init)(const Plugin*);
  void (*destroy)(const Plugin*);
  _Bool (*activate)(const Plugin*, double, uint32_t, uint32_t);
  void (*deactivate)(const Plugin*);
  _Bool (*start_processing)(const Plugin*);
  void (*stop_processing)(const Plugin*);
  void (*reset)(const Plugin*);
  int32_t (*process)(const Plugin*, const Process*);
  const void* (*get_extension)(const Plugin*, const char*);
  void (*on_main_thread)(const Plugin*);
};

typedef struct {
  uint32_t (*count)(const Plugin*);
  const void* get_info;
  const void* get_value;
  _Bool (*value_to_text)(const Plugin*, uint32_t, double, char*, uint32_t);
  _Bool (*text_to_value)(const Plugin*, uint32_t, const char*, double*);
  const void* flush;
} Params;

enum { blockSize = 64, maxRateId = 0x409f3d73 };

static const void* noExtension(const Host* host, const char* id) {
  (void)host;
  (void)id;
  return NULL;
}
static void nothing(const Host* host) { (void)host; }

/* A step from 0 to 1 at the default rate, 10000 units per second at 48 kHz: the output climbs by
 * the limiter's step each sample, formed in single precision as the limiter forms it. */
static void processStep(const Plugin* p) {
  check(p->activate(p, 48000.0, 1, blockSize), "activate at 48 kHz");
  check(p->start_processing(p), "start_processing");
  float in[blockSize], out[blockSize];
  for (int i = 0; i < blockSize; ++i) in[i] = 1.0f;
  float* inChannels[1] = {in};
  float* outChannels[1] = {out};
  AudioBuffer input = {inChannels, NULL, 1, 0, 0}, output = {outChannels, NULL, 1, 0, 0};
  Process process = {-1, blockSize, NULL, &input, &output, 1, 1, NULL, NULL};
  check(p->process(p, &process) == 2, "process (continue if not quiet)");
  checkRamp(in, out, blockSize);
  p->stop_processing(p);
  p->deactivate(p);
}

/* The parameter's texts on its 0..1 scale, 1 to 10000 logarithmically: halfway is 100. */
static void convertTexts(const Plugin* p) {
  const Params* params = p->get_extension(p, "clap.params");
  check(params && params->count(p) == 1, "one parameter");
  if (!params) return;
  double normalized = -1.0;
  check(params->text_to_value(p, maxRateId, "100", &normalized), "text_to_value (log)");
  char text[32] = "";
  check(params->value_to_text(p, maxRateId, 0.5, text, sizeof text), "value_to_text (exp)");
  printf("\"100\" -> %.17g, 0.5 -> \"%s\"\n", normalized, text);
  check(fabs(normalized - 0.5) < 1e-12, "100 is halfway");
  check(strcmp(text, "100.00") == 0, "halfway shows as 100.00");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s ratebound.clap\n", argv[0]);
    return 2;
  }
  /* RTLD_NOW: every symbol the module takes from the C library is looked up right here. */
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    printf("FAILED: dlopen: %s\n", dlerror());
    return 1;
  }
  check(1, argv[1]);
  const Entry* entry = dlsym(handle, "clap_entry");
  check(entry != NULL, "clap_entry is exported");
  if (!entry) return 1;
  check(entry->version.major == 1, "a stable CLAP version");
  check(entry->init(argv[1]), "init");
  const Factory* factory = entry->get_factory("clap.plugin-factory");
  check(factory && factory->get_plugin_count(factory) == 2,
        "the factory lists two plug-ins, the mono and the stereo one");
  if (factory) {
    const Host host = {{1, 2, 2}, NULL, "old glibc", NULL, NULL, "1", noExtension,
                       nothing, nothing, nothing};
    const Plugin* p = factory->create_plugin(factory, &host, "example.kelvaris.ratebound");
    check(p && p->init(p), "create_plugin and init");
    if (p) {
      processStep(p);
      convertTexts(p);
      p->destroy(p);
    }
  }
  entry->deinit();
  dlclose(handle);
  printf("%s\n", failures ? "FAILED" : "all checks passed");
  return failures ? 1 : 0;
}
