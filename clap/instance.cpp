#include "clap/instance.h"

#include <stdlib.h>

#include "clap/extensions.h"
#include "core/limiter_control.h"
#include "core/parameters.h"

namespace ratebound {

namespace {

bool instanceInit(const clap::Plugin* self) {
  clapInstance* p = instanceOf(self);
  // From init on the host may be asked; its params table serves rescan after a state load.
  const clap::Host* host = p->host;
  if (host->get_extension) {
    const auto* params =
        static_cast<const clap::HostParams*>(host->get_extension(host, clap::kExtParams));
    if (params && params->rescan) p->hostParams = params;
  }
  return true;
}

void instanceDestroy(const clap::Plugin* self) { free(instanceOf(self)); }

bool instanceActivate(const clap::Plugin* self, double sampleRate, uint32_t, uint32_t) {
  clapInstance* p = instanceOf(self);
  if (p->active) return false;
  // Refused exactly where the VST3 module refuses it in setupProcessing; the rate stays as it was.
  float narrowed;
  if (!sampleRateFor(sampleRate, &narrowed)) return false;
  p->sampleRate = narrowed;
  clapTakePending(p);
  limiterRestartChannels(&p->coeffs, p->states, p->channels, p->sampleRate);
  p->active = true;
  return true;
}

void instanceDeactivate(const clap::Plugin* self) { instanceOf(self)->active = false; }

bool instanceStartProcessing(const clap::Plugin* self) { return instanceOf(self)->active; }

void instanceStopProcessing(const clap::Plugin*) {}

// The output starts again from 0; the rate stays.
void instanceReset(const clap::Plugin* self) {
  clapInstance* p = instanceOf(self);
  for (uint32_t k = 0; k < p->channels; ++k) slewLimResetState(&p->states[k]);
}

const void* instanceGetExtension(const clap::Plugin*, const char* id) {
  if (!id) return nullptr;
  if (strcmp(id, clap::kExtAudioPorts) == 0) return &clapAudioPorts;
  if (strcmp(id, clap::kExtParams) == 0) return &clapParams;
  if (strcmp(id, clap::kExtState) == 0) return &clapState;
  return nullptr;
}

void instanceOnMainThread(const clap::Plugin*) {}

}  // namespace

clapInstance* clapInstanceCreate(const clap::Host* host, const clap::PluginDescriptor* descriptor,
                                 uint32_t channels) {
  clapInstance* p = static_cast<clapInstance*>(malloc(sizeof(clapInstance)));
  if (!p) return nullptr;
  // Cleared first so that padding and every field are defined whatever the host calls first.
  memset(p, 0, sizeof(clapInstance));
  p->plugin = {
      descriptor,           p,
      instanceInit,         instanceDestroy,
      instanceActivate,     instanceDeactivate,
      instanceStartProcessing, instanceStopProcessing,
      instanceReset,        clapProcess,
      instanceGetExtension, instanceOnMainThread,
  };
  p->host = host;
  p->hostParams = nullptr;
  p->channels = channels;
  p->modAmount = 0.0;
  clapApplyRate(p, rateDefault());
  p->pendingSerial = 0;
  p->takenSerial = 0;
  storeSharedFloat(&p->mainRate, p->rate);
  clapPublishRate(p);
  // A host that processes without activating still meets defined steps at a common rate.
  p->sampleRate = 44100.0f;
  limiterRestartChannels(&p->coeffs, p->states, p->channels, p->sampleRate);
  p->active = false;
  return p;
}

// Without modulation the value's rate itself: the normalized value get_value reports maps back to
// exactly that rate, so the search for it is skipped.
float clapModulatedRate(float rate, double amount) {
  if (amount == 0.0) return rate;
  double normalized = paramNormalizedOfRunning(paramIndexMaxRate, rate) + amount;
  if (normalized < 0.0) normalized = 0.0;
  if (normalized > 1.0) normalized = 1.0;
  float running = rate;
  rateFromNormalized(normalized, &running);
  return running;
}

void clapApplyModulation(clapInstance* p, double amount) {
  if (amount != amount) return;
  p->modAmount = amount;
  slewLimSetMaxRate(&p->coeffs, clapModulatedRate(p->rate, p->modAmount));
}

// Should the main thread set another rate while this one reads, the rate read may already be
// the newer one; the next call then takes it again, which changes nothing.
bool clapTakePending(clapInstance* p) {
  const uint32_t serial = __atomic_load_n(&p->pendingSerial, __ATOMIC_ACQUIRE);
  if (serial == p->takenSerial) return false;
  p->takenSerial = serial;
  clapApplyRate(p, loadSharedFloat(&p->pendingRate));
  return true;
}

void clapSetRateFromMain(clapInstance* p, float rate) {
  storeSharedFloat(&p->mainRate, rate);
  const uint32_t serial = __atomic_load_n(&p->pendingSerial, __ATOMIC_RELAXED) + 1;
  if (p->active) {
    // The release store makes the rate visible before the count that announces it.
    storeSharedFloat(&p->pendingRate, rate);
    __atomic_store_n(&p->pendingSerial, serial, __ATOMIC_RELEASE);
  } else {
    // The main thread holds the processor now: a rate still pending from the last active time
    // is older than this one and must not come back at the next activation.
    __atomic_store_n(&p->pendingSerial, serial, __ATOMIC_RELAXED);
    p->takenSerial = serial;
    clapApplyRate(p, rate);
  }
}

void clapPublishRate(clapInstance* p) {
  uint32_t bits;
  memcpy(&bits, &p->rate, 4);
  __atomic_store_n(&p->publishedRate, (static_cast<uint64_t>(p->takenSerial) << 32) | bits,
                   __ATOMIC_RELEASE);
}

// Only the main thread counts its rates, so the count read here is exact: a publication under an
// older count comes from a block that began before the latest main-thread rate was set.
float clapReportedRate(const clapInstance* p) {
  const uint64_t published = __atomic_load_n(&p->publishedRate, __ATOMIC_ACQUIRE);
  if (static_cast<uint32_t>(published >> 32) != __atomic_load_n(&p->pendingSerial, __ATOMIC_RELAXED))
    return loadSharedFloat(&p->mainRate);
  const uint32_t bits = static_cast<uint32_t>(published);
  float rate;
  memcpy(&rate, &bits, 4);
  return rate;
}

}  // namespace ratebound
