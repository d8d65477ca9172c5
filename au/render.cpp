#include <stdlib.h>
#include <string.h>

#include "au/abi/audio_toolbox.h"
#include "au/unit.h"
#include "core/fp_mode.h"
#include "core/limiter_control.h"

namespace ratebound {

namespace {

// A buffer list with room for every channel the unit limits, laid out as AudioBufferList.
struct ChannelList {
  uint32_t mNumberBuffers;
  au::AudioBuffer mBuffers[limiterMaxChannels];
};
static_assert(offsetof(ChannelList, mBuffers) == offsetof(au::AudioBufferList, mBuffers) &&
              sizeof(ChannelList) == au::audioBufferListSize(limiterMaxChannels));

au::AudioBufferList* listOf(ChannelList* list) {
  return reinterpret_cast<au::AudioBufferList*>(list);
}

// Samples per channel in each of Initialize's buffers: whole 16-byte lines, so that every
// channel's buffer starts aligned.
size_t channelStride(uint32_t maxFrames) {
  const size_t frames = maxFrames > 0 ? maxFrames : 1;
  return (frames + 3) & ~size_t{3};
}

// The first failure since the last read is kept; its listeners hear of it on this thread.
void recordError(auUnit* u, au::OSStatus status) {
  if (__atomic_load_n(&u->lastRenderError, __ATOMIC_RELAXED) != 0) return;
  __atomic_store_n(&u->lastRenderError, status, __ATOMIC_RELAXED);
  auNotify(u, au::kPropertyLastRenderError, au::kScopeGlobal, 0);
}

// Refused before any input is pulled: a host that asks for more than the slice size it set
// learns it from the result, not from a pull that overruns the input buffers.
au::OSStatus checkArguments(auUnit* u, uint32_t bus, uint32_t frames, au::AudioBufferList* io) {
  if (!__atomic_load_n(&u->initialized, __ATOMIC_ACQUIRE)) return au::kErrUninitialized;
  if (frames > u->maxFrames) return au::kErrTooManyFramesToProcess;
  if (bus != 0) return au::kErrInvalidElement;
  const uint32_t channels = u->outputFormat.mChannelsPerFrame;
  if (io->mNumberBuffers != channels) return au::kAudio_ParamError;
  const bool supplied = io->mBuffers[0].mData != nullptr;
  for (uint32_t k = 0; k < channels; ++k) {
    au::AudioBuffer& b = io->mBuffers[k];
    if (!b.mData) {
      if (supplied) return au::kAudio_ParamError;
      continue;
    }
    if (b.mDataByteSize < frames * sizeof(float)) return au::kAudio_ParamError;
    b.mDataByteSize = frames * static_cast<uint32_t>(sizeof(float));
  }
  return au::noErr;
}

// Stable, so that events at one offset apply in array order and the last of them runs on.
void sortEvents(auUnit* u) {
  for (uint32_t i = 1; i < u->eventCount; ++i) {
    const auUnit::Event e = u->events[i];
    uint32_t j = i;
    for (; j > 0 && u->events[j - 1].offset > e.offset; --j) u->events[j] = u->events[j - 1];
    u->events[j] = e;
  }
}

// Frames [from, to) of every channel at one rate.
void runPiece(auUnit* u, uint32_t channels, float rate, float* const* in, float* const* out,
              uint32_t from, uint32_t to) {
  slewLimSetMaxRate(&u->coeffs, rate);
  limiterRunChannelSpan(&u->coeffs, u->states, channels, in, out, from, to);
}

bool allZero(float* const* out, uint32_t channels, uint32_t frames) {
  for (uint32_t k = 0; k < channels; ++k)
    for (uint32_t i = 0; i < frames; ++i)
      if (out[k][i] != 0.0f) return false;
  return true;
}

// Pull, then limit each channel on its own with the one rate, switching at the scheduled
// events' offsets.
au::OSStatus renderBlock(auUnit* u, uint32_t* flags, const au::AudioTimeStamp* timeStamp,
                         uint32_t frames, au::AudioBufferList* io) {
  const uint32_t channels = u->outputFormat.mChannelsPerFrame;
  const uint32_t bytes = frames * static_cast<uint32_t>(sizeof(float));
  const size_t stride = channelStride(u->maxFrames);
  float* ownIn = u->buffers;
  float* ownOut = u->buffers + limiterMaxChannels * stride;

  uint64_t source[3];
  auRead(&u->input, source);
  if (source[0] == auInputNone) return au::kErrNoConnection;
  const bool callback = source[0] == auInputCallback;
  // The silence bit that counts is the one the input sets now, not one the host's flags carried.
  *flags &= ~au::kRenderOutputIsSilence;
  ChannelList input = {channels, {}};
  for (uint32_t k = 0; k < channels; ++k)
    input.mBuffers[k] = {1, bytes, callback ? ownIn + k * stride : nullptr};
  const au::OSStatus pulled =
      callback ? reinterpret_cast<au::AURenderCallback>(static_cast<uintptr_t>(source[1]))(
                     reinterpret_cast<void*>(static_cast<uintptr_t>(source[2])), flags,
                     timeStamp, 0, frames, listOf(&input))
               : au::AudioUnitRender(
                     reinterpret_cast<au::AudioUnit>(static_cast<uintptr_t>(source[1])), flags,
                     timeStamp, static_cast<uint32_t>(source[2]), frames, listOf(&input));
  if (pulled != au::noErr) return pulled;
  // The source may hand back its own pointers; it may not drop a channel or shorten it.
  if (input.mNumberBuffers != channels) return au::kErrInvalidPropertyValue;
  float* in[limiterMaxChannels];
  for (uint32_t k = 0; k < channels; ++k) {
    const au::AudioBuffer& b = input.mBuffers[k];
    if (frames > 0 && (!b.mData || b.mDataByteSize < bytes)) return au::kErrInvalidPropertyValue;
    // A source may give no memory for no frames; the pointers handed on are still real ones.
    in[k] = b.mData ? static_cast<float*>(b.mData) : ownIn + k * stride;
  }

  // Without buffers from the host the unit hands out its own: the input's when it may work in
  // place (and, bypassed, always), else its output buffers. They stay valid until the next
  // render. A source may hand one buffer to several channels: limited in place, they would
  // leave every channel's output on it, so the unit's output buffers take them.
  const bool bypass = loadWord(&u->bypass) != 0;
  float* out[limiterMaxChannels];
  if (!io->mBuffers[0].mData) {
    bool inputsApart = true;
    for (uint32_t k = 1; k < channels; ++k)
      for (uint32_t j = 0; j < k; ++j)
        inputsApart = inputsApart && !limiterBuffersOverlap(in[k], in[j], frames);
    const bool inPlace = bypass || (loadWord(&u->inPlace) != 0 && inputsApart);
    for (uint32_t k = 0; k < channels; ++k) {
      out[k] = inPlace ? in[k] : ownOut + k * stride;
      io->mBuffers[k] = {1, bytes, out[k]};
    }
  } else {
    for (uint32_t k = 0; k < channels; ++k) out[k] = static_cast<float*>(io->mBuffers[k].mData);
  }

  if (__atomic_load_n(&u->resetRequested, __ATOMIC_RELAXED)) {
    storeWord(&u->resetRequested, 0);
    for (uint32_t k = 0; k < channels; ++k) slewLimResetState(&u->states[k]);
  }
  const bool silentInput = (*flags & au::kRenderOutputIsSilence) != 0;
  if (bypass) {
    // The input passes as it came, its silence bit included.
    for (uint32_t k = 0; k < channels && frames > 0; ++k)
      if (out[k] != in[k]) memmove(out[k], in[k], bytes);
    return au::noErr;
  }
  if (frames > 0) {
    sortEvents(u);
    float rate = u->eventCount ? u->rateBeforeEvents : loadSharedFloat(&u->rate);
    uint32_t done = 0;
    for (uint32_t i = 0; i < u->eventCount; ++i) {
      const uint32_t at = u->events[i].offset < frames ? u->events[i].offset : frames;
      if (at > done) {
        runPiece(u, channels, rate, in, out, done, at);
        done = at;
      }
      rate = u->events[i].rate;
    }
    if (frames > done) runPiece(u, channels, rate, in, out, done, frames);
  }
  // Silence only where every sample is 0: an output still slewing after silent input is not.
  if (silentInput && allZero(out, channels, frames))
    *flags |= au::kRenderOutputIsSilence;
  else
    *flags &= ~au::kRenderOutputIsSilence;
  return au::noErr;
}

}  // namespace

// Formats and the slice size are read afresh each time: hosts change them in between. The
// parameter keeps its value; the limiter starts again from 0.
au::OSStatus auInitialize(void* self) {
  auUnit* u = unitOf(self);
  if (loadWord(&u->initialized)) return au::noErr;
  const uint32_t in = u->inputFormat.mChannelsPerFrame;
  const uint32_t out = u->outputFormat.mChannelsPerFrame;
  if (in != out || in < 1 || in > limiterMaxChannels) return au::kErrFormatNotSupported;
  float sampleRate;
  if (!sampleRateFor(u->outputFormat.mSampleRate, &sampleRate)) return au::kErrFormatNotSupported;
  const size_t samples = 2 * limiterMaxChannels * channelStride(u->maxFrames);
  float* buffers = static_cast<float*>(malloc(samples * sizeof(float)));
  if (!buffers) return au::kErrFailedInitialization;
  u->buffers = buffers;
  limiterRestartChannels(&u->coeffs, u->states, out, sampleRate);
  storeWord(&u->resetRequested, 0);
  __atomic_store_n(&u->initialized, 1, __ATOMIC_RELEASE);
  return au::noErr;
}

au::OSStatus auUninitialize(void* self) {
  auUnit* u = unitOf(self);
  __atomic_store_n(&u->initialized, 0, __ATOMIC_RELEASE);
  free(u->buffers);
  u->buffers = nullptr;
  return au::noErr;
}

// May overlap a render or come from its thread: the render in progress, or the next, starts the
// limiter again from 0. Every scope and element answers alike.
au::OSStatus auReset(void* self, uint32_t, uint32_t) {
  storeWord(&unitOf(self)->resetRequested, 1);
  return au::noErr;
}

// The AudioUnitSDK's order: checks, pre-render notifications, pull, limit, post-render
// notifications (flagged as errors after a failure), the failure kept for LastRenderError. A
// render its checks refuse calls no notification at all, so that a host never sees a
// post-render call without the pre-render one; its failure is still kept. The scheduled events
// belong to this render alone. Denormals are flushed for the whole call, the host's callbacks
// included, and the caller's bits put back.
au::OSStatus auRender(void* self, uint32_t* ioActionFlags, const au::AudioTimeStamp* inTimeStamp,
                      uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                      au::AudioBufferList* ioData) {
  if (!inTimeStamp || !ioData) return au::kAudio_ParamError;
  auUnit* u = unitOf(self);
  uint32_t localFlags = 0;
  uint32_t* flags = ioActionFlags ? ioActionFlags : &localFlags;
  const fpControl caller = fpFlushBegin();
  au::OSStatus status = checkArguments(u, inOutputBusNumber, inNumberFrames, ioData);
  if (status == au::noErr) {
    auRenderNotify(u, *flags | au::kRenderPreRender, inTimeStamp, inOutputBusNumber,
                   inNumberFrames, ioData);
    status = renderBlock(u, flags, inTimeStamp, inNumberFrames, ioData);
    const uint32_t post =
        *flags | au::kRenderPostRender | (status != au::noErr ? au::kRenderPostRenderError : 0);
    auRenderNotify(u, post, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
  }
  if (status != au::noErr) recordError(u, status);
  u->eventCount = 0;
  fpFlushEnd(caller);
  return status;
}

}  // namespace ratebound
