#include <stdint.h>

#include "au/unit.h"

namespace ratebound {

namespace {

uint64_t word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

template <typename T>
T pointer(uint64_t w) {
  return reinterpret_cast<T>(static_cast<uintptr_t>(w));
}

// The two lists share one discipline. A slot is written only by the thread that claimed it
// (auClaim): an add claims a slot it read free, a removal a slot it read holding what it
// removes, each at the sequence it read. Every pass visits each slot once and never waits: a
// slot another thread is writing is passed over, by readers and writers alike. That is sound
// because every write turns a free slot into a held one or a held one into a free one:
//  - a walk that passes a slot being written may or may not call what is being added or
//    removed there, as a call racing the change may;
//  - an add that passes one leaves it to its writer and takes another free slot;
//  - a removal that passes one (or loses the compare-and-swap) leaves a slot that held its
//    entry to another removal, which empties it, or one that did not hold it at all.
// So a writer on the render thread (a notification or a LastRenderError listener removing
// itself) never waits for a control thread preempted in the middle of a write, and no pass can
// be held back by others, so nothing deadlocks or livelocks. Entries stay where they are: a walk
// in progress reads each slot whole or passes it by. Two threads adding one render notification
// at the same moment may both keep it; a removal drops every copy.

// Stores the words in the first free slot (words[held] == 0 marks one).
template <uint32_t Words, size_t N>
bool addToFreeSlot(auPublished<Words> (&slots)[N], uint32_t held, const uint64_t (&words)[Words]) {
  for (auPublished<Words>& slot : slots) {
    uint64_t w[Words];
    uint32_t seen;
    if (!auTryRead(&slot, w, &seen) || w[held] != 0 || !auClaim(&slot, seen)) continue;
    auRelease(&slot, seen, words);
    return true;
  }
  return false;
}

template <uint32_t Words, size_t N, typename Match>
void removeFromSlots(auPublished<Words> (&slots)[N], Match matches) {
  for (auPublished<Words>& slot : slots) {
    uint64_t w[Words];
    uint32_t seen;
    if (!auTryRead(&slot, w, &seen) || !matches(w) || !auClaim(&slot, seen)) continue;
    const uint64_t none[Words] = {};
    auRelease(&slot, seen, none);
  }
}

// Removes the listeners of this ID and proc, and of this refCon when it matters.
void removeListeners(auUnit* u, uint32_t id, au::AudioUnitPropertyListenerProc proc,
                     bool anyRefCon, void* refCon) {
  removeFromSlots(u->listeners, [&](const uint64_t (&w)[3]) {
    return w[1] != 0 && w[0] == id && w[1] == word(reinterpret_cast<const void*>(proc)) &&
           (anyRefCon || w[2] == word(refCon));
  });
}

}  // namespace

// Duplicates are kept, as hosts expect: each is removed with its own call. A full list refuses
// the listener rather than dropping one the host relies on.
au::OSStatus auAddPropertyListener(void* self, uint32_t id, au::AudioUnitPropertyListenerProc proc,
                                   void* refCon) {
  if (!proc) return au::kAudio_ParamError;
  const uint64_t words[3] = {id, word(reinterpret_cast<const void*>(proc)), word(refCon)};
  return addToFreeSlot(unitOf(self)->listeners, 1, words) ? au::noErr
                                                          : au::kErrCannotDoInCurrentContext;
}

au::OSStatus auRemovePropertyListener(void* self, uint32_t id,
                                      au::AudioUnitPropertyListenerProc proc) {
  removeListeners(unitOf(self), id, proc, true, nullptr);
  return au::noErr;
}

au::OSStatus auRemovePropertyListenerWithUserData(void* self, uint32_t id,
                                                  au::AudioUnitPropertyListenerProc proc,
                                                  void* refCon) {
  removeListeners(unitOf(self), id, proc, false, refCon);
  return au::noErr;
}

// A pair is kept once.
au::OSStatus auAddRenderNotify(void* self, au::AURenderCallback proc, void* refCon) {
  if (!proc) return au::kAudio_ParamError;
  auUnit* u = unitOf(self);
  const uint64_t wanted[2] = {word(reinterpret_cast<const void*>(proc)), word(refCon)};
  for (const auPublished<2>& slot : u->renderNotifies) {
    uint64_t w[2];
    uint32_t seen;
    if (auTryRead(&slot, w, &seen) && w[0] == wanted[0] && w[1] == wanted[1]) return au::noErr;
  }
  return addToFreeSlot(u->renderNotifies, 0, wanted) ? au::noErr
                                                     : au::kErrCannotDoInCurrentContext;
}

au::OSStatus auRemoveRenderNotify(void* self, au::AURenderCallback proc, void* refCon) {
  const uint64_t wanted[2] = {word(reinterpret_cast<const void*>(proc)), word(refCon)};
  removeFromSlots(unitOf(self)->renderNotifies,
                  [&](const uint64_t (&w)[2]) { return w[0] == wanted[0] && w[1] == wanted[1]; });
  return au::noErr;
}

// Each slot is read whole before its listener runs, so a listener may add or remove listeners,
// itself included; one added during the walk may or may not be told this time.
void auNotify(auUnit* u, uint32_t id, uint32_t scope, uint32_t element) {
  for (const auPublished<3>& slot : u->listeners) {
    uint64_t w[3];
    uint32_t seen;
    if (!auTryRead(&slot, w, &seen) || w[1] == 0 || w[0] != id) continue;
    pointer<au::AudioUnitPropertyListenerProc>(w[1])(pointer<void*>(w[2]), u->instance, id, scope,
                                                     element);
  }
}

void auRenderNotify(auUnit* u, uint32_t flags, const au::AudioTimeStamp* timeStamp, uint32_t bus,
                    uint32_t frames, au::AudioBufferList* data) {
  for (const auPublished<2>& slot : u->renderNotifies) {
    uint64_t w[2];
    uint32_t seen;
    if (!auTryRead(&slot, w, &seen) || w[0] == 0) continue;
    uint32_t f = flags;
    pointer<au::AURenderCallback>(w[0])(pointer<void*>(w[1]), &f, timeStamp, bus, frames, data);
  }
}

}  // namespace ratebound
