// One Audio Unit instance: the record the factory returns, its plug-in interface first, then the
// formats, the input, the listeners, the limiter and the rate.
#pragma once

#include <stdint.h>
#include <string.h>

#include "au/abi/buffers.h"
#include "au/abi/component.h"
#include "au/abi/core_foundation.h"
#include "au/abi/parameters.h"
#include "au/abi/properties.h"
#include "au/identity.h"
#include "core/limiter_control.h"
#include "core/shared_float.h"

namespace ratebound {

inline constexpr au::OSType auSubtype = au::fourCharCode(RATEBOUND_AU_SUBTYPE);
inline constexpr au::OSType auManufacturer = au::fourCharCode(RATEBOUND_AU_MANUFACTURER);

inline constexpr uint32_t auDefaultMaxFrames = 1156;
// The render notifications, property listeners and scheduled events an instance keeps room for:
// fixed storage, so that nothing the render thread reads is ever moved or freed.
inline constexpr uint32_t auMaxRenderNotifies = 16;
inline constexpr uint32_t auMaxListeners = 64;
inline constexpr uint32_t auMaxEvents = 64;

// Words published without a lock: a writer claims the record by moving its sequence from even
// to odd with a compare-and-swap, writes, and makes it even again; a reader that saw it odd, or
// saw it change, did not read a whole record. The compare-and-swap is what makes two writers
// exclude each other (two plain stores could both take one even value and leave it odd for
// good). It and the exchange that reads LastRenderError are the read-modify-writes here, and
// they may be used because the unit is built for macOS alone, where they compile inline (lock
// cmpxchg and xchg on x86-64, exclusive load/store loops on arm64) and call into no runtime: an
// out-of-line atomic would be an import the test loader refuses.
template <uint32_t Words>
struct auPublished {
  uint32_t sequence;
  uint64_t words[Words];
};

// Takes the record for writing if its sequence is still `seen`, an even value this thread read.
// Acquire: the words written next come after the previous writer's in every thread's view.
template <uint32_t Words>
bool auClaim(auPublished<Words>* p, uint32_t seen) {
  if (seen & 1) return false;
  uint32_t expected = seen;
  if (!__atomic_compare_exchange_n(&p->sequence, &expected, seen + 1, false, __ATOMIC_ACQUIRE,
                                   __ATOMIC_RELAXED))
    return false;
  __atomic_thread_fence(__ATOMIC_RELEASE);
  return true;
}

// Writes a record claimed at `seen` and hands it back.
template <uint32_t Words>
void auRelease(auPublished<Words>* p, uint32_t seen, const uint64_t (&words)[Words]) {
  for (uint32_t i = 0; i < Words; ++i) __atomic_store_n(&p->words[i], words[i], __ATOMIC_RELAXED);
  __atomic_store_n(&p->sequence, seen + 2, __ATOMIC_RELEASE);
}

// One attempt: true with the words and the sequence they belong to, false while a writer has
// the record or if one took it during the read. Never waits.
template <uint32_t Words>
bool auTryRead(const auPublished<Words>* p, uint64_t (&words)[Words], uint32_t* sequence) {
  const uint32_t before = __atomic_load_n(&p->sequence, __ATOMIC_ACQUIRE);
  if (before & 1) return false;
  for (uint32_t i = 0; i < Words; ++i) words[i] = __atomic_load_n(&p->words[i], __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  *sequence = before;
  return __atomic_load_n(&p->sequence, __ATOMIC_RELAXED) == before;
}

// For a record that always holds a value (the input): the writer, on a control thread, waits
// for another control thread's write to end; the reader reads until it gets a whole record.
template <uint32_t Words>
void auPublish(auPublished<Words>* p, const uint64_t (&words)[Words]) {
  uint32_t seen = __atomic_load_n(&p->sequence, __ATOMIC_RELAXED);
  while (!auClaim(p, seen)) seen = __atomic_load_n(&p->sequence, __ATOMIC_RELAXED);
  auRelease(p, seen, words);
}

template <uint32_t Words>
void auRead(const auPublished<Words>* p, uint64_t (&words)[Words]) {
  uint32_t sequence;
  while (!auTryRead(p, words, &sequence)) {
  }
}

// Where the input comes from: words {kind, proc or source unit, refCon or source bus}.
inline constexpr uint64_t auInputNone = 0;
inline constexpr uint64_t auInputCallback = 1;
inline constexpr uint64_t auInputConnection = 2;

// The CoreFoundation strings an instance makes once, in Open, and releases in Close.
enum auString : uint32_t {
  auStringParamName,
  auStringUntitled,
  auKeyVersion,
  auKeyType,
  auKeySubtype,
  auKeyManufacturer,
  auKeyData,
  auKeyName,
  auKeyPart,
  auStringCount,
};

// Threads: the formats, maxFrames, the buffers and `initialized` change on a control thread
// while the unit is uninitialized, never during a render. The rate, bypass, in-place mode, the
// reset request and the last render error are atomic words that any thread may touch; the input
// and the two callback lists are published (auPublished) for the render thread. The scheduled
// events and the limiter belong to the render thread.
struct auUnit {
  au::AudioComponentPlugInInterface plugin;  // record start: `self` in every call
  au::AudioComponentInstance instance;       // the host's handle, passed to listeners

  au::AudioStreamBasicDescription inputFormat;
  au::AudioStreamBasicDescription outputFormat;
  uint32_t maxFrames;
  uint32_t initialized;  // atomic

  uint32_t rate;            // float bits of the parameter's value; atomic
  uint32_t bypass;          // atomic, 0 or 1
  uint32_t inPlace;         // atomic, 0 or 1
  uint32_t resetRequested;  // atomic: the next render starts from 0
  int32_t lastRenderError;  // atomic

  auPublished<3> input;
  auPublished<2> renderNotifies[auMaxRenderNotifies];  // {proc, refCon}; proc 0 = free
  auPublished<3> listeners[auMaxListeners];            // {property ID, proc, refCon}

  // The present preset: number below 0, the name retained by the unit. Control threads only.
  int32_t presetNumber;
  au::CFStringRef presetName;
  au::CFStringRef strings[auStringCount];

  // Render thread (ScheduleParameters normally runs there, in the pre-render notification).
  struct Event {
    uint32_t offset;
    float rate;
  } events[auMaxEvents];
  uint32_t eventCount;
  float rateBeforeEvents;  // what runs up to the first scheduled event

  slewLimCoeffs coeffs;
  slewLimState states[limiterMaxChannels];
  // Initialize's one allocation: the input buffers the host's callback fills, then the output
  // buffers handed out when the host gives none, maxFrames samples per channel each.
  float* buffers;
};

inline auUnit* unitOf(void* self) { return static_cast<auUnit*>(self); }

inline uint32_t loadWord(const uint32_t* slot) { return __atomic_load_n(slot, __ATOMIC_RELAXED); }
inline void storeWord(uint32_t* slot, uint32_t value) {
  __atomic_store_n(slot, value, __ATOMIC_RELAXED);
}

// Lifecycle (render.cpp).
au::OSStatus auInitialize(void* self);
au::OSStatus auUninitialize(void* self);
au::OSStatus auReset(void* self, uint32_t scope, uint32_t element);
au::OSStatus auRender(void* self, uint32_t* ioActionFlags, const au::AudioTimeStamp* inTimeStamp,
                      uint32_t inOutputBusNumber, uint32_t inNumberFrames,
                      au::AudioBufferList* ioData);

// Properties (properties.cpp).
au::OSStatus auGetPropertyInfo(void* self, uint32_t id, uint32_t scope, uint32_t element,
                               uint32_t* outDataSize, au::Boolean* outWritable);
au::OSStatus auGetProperty(void* self, uint32_t id, uint32_t scope, uint32_t element,
                           void* outData, uint32_t* ioDataSize);
au::OSStatus auSetProperty(void* self, uint32_t id, uint32_t scope, uint32_t element,
                           const void* inData, uint32_t inDataSize);

// ClassInfo and the present preset (class_info.cpp). The get hands out a new dictionary (+1).
au::OSStatus auClassInfoGet(auUnit* u, au::CFDictionaryRef* out);
au::OSStatus auClassInfoSet(auUnit* u, const void* value);
au::OSStatus auPresentPresetGet(auUnit* u, au::AUPreset* out);
au::OSStatus auPresentPresetSet(auUnit* u, const au::AUPreset* preset);
// Keeps name (retained; null: "Untitled") as the present preset's, number -1.
void auSetPresetName(auUnit* u, au::CFStringRef name);

// The parameter (parameters.cpp).
au::OSStatus auGetParameter(void* self, uint32_t id, uint32_t scope, uint32_t element,
                            float* outValue);
au::OSStatus auSetParameter(void* self, uint32_t id, uint32_t scope, uint32_t element,
                            float value, uint32_t bufferOffset);
au::OSStatus auScheduleParameters(void* self, const au::AudioUnitParameterEvent* events,
                                  uint32_t count);
au::OSStatus auParameterInfo(auUnit* u, uint32_t scope, uint32_t id,
                             au::AudioUnitParameterInfo* info);
au::OSStatus auParameterText(auUnit* u, au::AudioUnitParameterStringFromValue* request);
au::OSStatus auParameterValue(au::AudioUnitParameterValueFromString* request);

// Listeners and render notifications (listeners.cpp).
au::OSStatus auAddPropertyListener(void* self, uint32_t id, au::AudioUnitPropertyListenerProc proc,
                                   void* refCon);
au::OSStatus auRemovePropertyListener(void* self, uint32_t id,
                                      au::AudioUnitPropertyListenerProc proc);
au::OSStatus auRemovePropertyListenerWithUserData(void* self, uint32_t id,
                                                  au::AudioUnitPropertyListenerProc proc,
                                                  void* refCon);
au::OSStatus auAddRenderNotify(void* self, au::AURenderCallback proc, void* refCon);
au::OSStatus auRemoveRenderNotify(void* self, au::AURenderCallback proc, void* refCon);
// Tells each listener of the property, on the calling thread, after the change is in place.
void auNotify(auUnit* u, uint32_t id, uint32_t scope, uint32_t element);
// Calls each render notification with these flags; the caller's own flags are not changed.
void auRenderNotify(auUnit* u, uint32_t flags, const au::AudioTimeStamp* timeStamp, uint32_t bus,
                    uint32_t frames, au::AudioBufferList* data);

}  // namespace ratebound
