// One CLAP plug-in instance, mono or stereo: the host's clap_plugin record first, then the
// limiter of each channel, the one rate and the host's modulation of it.
#pragma once

#include <stdint.h>
#include <string.h>

#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "core/limiter_control.h"
#include "core/shared_float.h"
#include "dsp/slew_limiter.h"

namespace ratebound {

// The limiter and `rate` belong to the thread that runs the processor: the main thread while the
// instance is inactive, the audio thread while it is active. The main thread reaches an active
// processor only through the pending slot. get_value and save, which run on the main thread while
// the audio thread may be inside a block, report the newest rate of either side: the processor
// publishes its rate with the count of the main thread's rate it started from, so a block that
// began before the main thread's latest rate can never report over it.
struct clapInstance {
  clap::Plugin plugin;  // record start: the pointer the host holds
  const clap::Host* host;
  const clap::HostParams* hostParams;  // the host's params table from init, or null
  uint32_t channels;  // 1 or 2, fixed at creation: the first port's channels, each limited alone
  slewLimCoeffs coeffs;
  slewLimState states[limiterMaxChannels];
  float sampleRate;  // Hz, from activate
  float rate;        // the parameter's value as a plain maximum rate, without the modulation
  // The host's modulation on the 0..1 scale, added to the value's: the processor's own, like the
  // limiter. Neither reset nor activation clears it, as they leave the value alone too: a host
  // resends an amount only when it changes.
  double modAmount;
  uint32_t pendingRate;    // float bits of a rate the main thread set while active; atomic
  uint32_t mainRate;       // float bits of the main thread's latest rate; atomic
  // The processor's latest rate, float bits, under the pendingSerial it had taken (high half):
  // one atomic, so the two are read together. A plain 64-bit load and store on every target.
  uint64_t publishedRate;
  // Counts the main thread's rates: only the main thread writes it, the processor remembers the
  // last one it took. Plain atomic loads and stores, never a read-modify-write, which on AArch64
  // would bring libgcc's outline atomics and their static constructor into the module.
  uint32_t pendingSerial;  // atomic
  uint32_t takenSerial;    // the processor's own
  // Written on the main thread by activate and deactivate, which never overlap process; read by
  // process to refuse a block of an inactive instance.
  bool active;
};

inline clapInstance* instanceOf(const clap::Plugin* plugin) {
  return static_cast<clapInstance*>(plugin->plugin_data);
}

// Allocates an instance of the plug-in `descriptor` lists, limiting `channels` channels (1 up to
// limiterMaxChannels), for this host with every field defined; null when out of memory.
clapInstance* clapInstanceCreate(const clap::Host* host, const clap::PluginDescriptor* descriptor,
                                 uint32_t channels);

// The processor's side (process, flush, activate): takes a rate the main thread left pending.
// True if there was one.
bool clapTakePending(clapInstance* p);

// The main thread's side: a new rate, given to the processor directly while inactive and through
// the pending slot while active, and reported at once.
void clapSetRateFromMain(clapInstance* p, float rate);

// The processor's side, at the end of a block or flush that changed the rate: publishes it.
void clapPublishRate(clapInstance* p);

// The rate get_value and save report, on the main thread: the processor's published one if it
// started from the main thread's latest, or else that latest.
float clapReportedRate(const clapInstance* p);

// The rate the limiter runs with for the value's `rate` under the modulation `amount`: the value
// on the 0..1 scale as get_value reports it plus the amount, held within 0..1, mapped as a value
// event's is. So a modulator moves the rate evenly on the parameter's logarithmic scale.
float clapModulatedRate(float rate, double amount);

// The value's new rate, which the limiter runs with under the current modulation from now on.
inline void clapApplyRate(clapInstance* p, float rate) {
  p->rate = rate;
  slewLimSetMaxRate(&p->coeffs, clapModulatedRate(rate, p->modAmount));
}

// The processor's side: the host's new modulation amount, which leaves the value as it is. A NaN
// is no amount and changes nothing; an infinite one holds the rate at that end of the range.
void clapApplyModulation(clapInstance* p, double amount);

}  // namespace ratebound
