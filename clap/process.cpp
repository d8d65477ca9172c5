#include <stdint.h>
#include <string.h>

#include "clap/extensions.h"
#include "clap/instance.h"
#include "core/fp_mode.h"
#include "core/limiter_control.h"
#include "core/parameters.h"

namespace ratebound {

namespace {

// A parameter event for the rate: a new value, or the host's modulation of it.
struct RateEvent {
  uint32_t time;
  bool modulation;
  double number;  // the value or the amount, on the 0..1 scale
};

// The event as a change of the rate, or false for anything else: other spaces and types, events
// too short to be a parameter event, other IDs, and modulation of one note, key, channel or port
// (an effect has no voices: only modulation of all of them applies).
bool rateEvent(const clap::EventHeader* e, RateEvent* out) {
  if (!e || e->space_id != clap::kCoreEventSpaceId) return false;
  if (e->type == clap::kEventParamValue) {
    if (e->size < sizeof(clap::EventParamValue)) return false;
    const auto* value = reinterpret_cast<const clap::EventParamValue*>(e);
    if (paramIndexById(value->param_id) != paramIndexMaxRate) return false;
    *out = {e->time, false, value->value};
    return true;
  }
  if (e->type != clap::kEventParamMod || e->size < sizeof(clap::EventParamMod)) return false;
  const auto* mod = reinterpret_cast<const clap::EventParamMod*>(e);
  if (paramIndexById(mod->param_id) != paramIndexMaxRate) return false;
  if (mod->note_id != -1 || mod->port_index != -1 || mod->channel != -1 || mod->key != -1)
    return false;
  *out = {e->time, true, mod->amount};
  return true;
}

// As in the VST3 module: a NaN is no rate and changes nothing; other values are held within the
// range. True if the value changed, which a modulation never does.
bool applyEvent(clapInstance* p, const RateEvent& e) {
  if (e.modulation) {
    clapApplyModulation(p, e.number);
    return false;
  }
  float rate;
  if (!rateFromNormalized(e.number, &rate)) return false;
  clapApplyRate(p, rate);
  return true;
}

uint32_t eventCount(const clap::InputEvents* events) {
  if (!events || !events->size || !events->get) return 0;
  return events->size(events);
}

// The first port's 32-bit channels, as many as the instance limits, into `into`; false where the
// host gave fewer or left one null.
bool channelsOf(const clap::AudioBuffer* buffers, uint32_t count, uint32_t channels,
                float** into) {
  if (!buffers || count == 0 || buffers[0].channel_count < channels || !buffers[0].data32)
    return false;
  for (uint32_t k = 0; k < channels; ++k)
    if (!(into[k] = buffers[0].data32[k])) return false;
  return true;
}

void writeSilence(const clap::Process* process) {
  if (!process->audio_outputs) return;
  const size_t frames = process->frames_count;
  for (uint32_t b = 0; b < process->audio_outputs_count; ++b) {
    const clap::AudioBuffer& buffer = process->audio_outputs[b];
    for (uint32_t c = 0; c < buffer.channel_count; ++c) {
      if (buffer.data32) {
        if (buffer.data32[c]) memset(buffer.data32[c], 0, frames * sizeof(float));
      } else if (buffer.data64) {
        if (buffer.data64[c]) memset(buffer.data64[c], 0, frames * sizeof(double));
      }
    }
  }
}

// The host reads constant_mask after every block and may leave old bits in it: all are cleared,
// which claims nothing about any channel.
void clearConstantMasks(const clap::Process* process) {
  if (!process->audio_outputs) return;
  for (uint32_t b = 0; b < process->audio_outputs_count; ++b)
    process->audio_outputs[b].constant_mask = 0;
}

}  // namespace

// Each rate event, value or modulation, takes effect at its sample: the block is limited piece by
// piece between the events' times, in list order (the host sorts them by time). A time beyond the
// block counts as its end, and one earlier than an event before it as that event's time, so no
// sample is limited twice and none skipped. The events at time 0 govern the whole block, as the
// VST3 module's first points do.
int32_t clapProcess(const clap::Plugin* self, const clap::Process* process) {
  clapInstance* p = instanceOf(self);
  if (!process) return clap::kProcessError;
  clearConstantMasks(process);

  // Denormals flushed to zero for the whole call, parameter mapping included.
  const fpControl caller = fpFlushBegin();

  bool changed = clapTakePending(p);
  const uint32_t frames = process->frames_count;
  float* in[limiterMaxChannels];
  float* out[limiterMaxChannels];
  const bool audio =
      p->active && frames <= INT32_MAX &&
      channelsOf(process->audio_inputs, process->audio_inputs_count, p->channels, in) &&
      channelsOf(process->audio_outputs, process->audio_outputs_count, p->channels, out);

  uint32_t done = 0;
  const clap::InputEvents* events = process->in_events;
  const uint32_t count = eventCount(events);
  for (uint32_t i = 0; i < count; ++i) {
    RateEvent e;
    if (!rateEvent(events->get(events, i), &e)) continue;
    const uint32_t at = e.time < frames ? e.time : frames;
    if (audio && at > done) {
      limiterRunChannelSpan(&p->coeffs, p->states, p->channels, in, out, done, at);
      done = at;
    }
    changed |= applyEvent(p, e);
  }
  if (audio) {
    if (frames > done)
      limiterRunChannelSpan(&p->coeffs, p->states, p->channels, in, out, done, frames);
  } else if (frames <= INT32_MAX) {
    // Not active, or a channel without a usable buffer: silence on every buffer there is, an
    // error, and every channel's limiter stays as it was.
    writeSilence(process);
  }
  if (changed) clapPublishRate(p);

  // Only the caller's flush bits go back, also where a host callback changed them.
  fpFlushEnd(caller);
  // The output keeps moving after the input has stopped, until it reaches it: the host may stop
  // calling once both are quiet.
  return audio ? clap::kProcessContinueIfNotQuiet : clap::kProcessError;
}

// The rate events of a time without audio, in list order; their times mean nothing here. An
// inactive instance is flushed on the main thread: its rates are the main thread's, which a
// block still running could otherwise undo. The modulation is the processor's, which the main
// thread holds while the instance is inactive.
void clapParamsFlush(const clap::Plugin* self, const clap::InputEvents* in,
                     const clap::OutputEvents*) {
  clapInstance* p = instanceOf(self);
  const fpControl caller = fpFlushBegin();
  const bool fromMain = !p->active;
  bool changed = !fromMain && clapTakePending(p);
  const uint32_t count = eventCount(in);
  for (uint32_t i = 0; i < count; ++i) {
    RateEvent e;
    if (!rateEvent(in->get(in, i), &e)) continue;
    float rate;
    if (!fromMain || e.modulation)
      changed |= applyEvent(p, e);
    else if (rateFromNormalized(e.number, &rate))
      clapSetRateFromMain(p, rate);
  }
  if (changed) clapPublishRate(p);
  fpFlushEnd(caller);
}

}  // namespace ratebound
