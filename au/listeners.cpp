#include <stdint.h>

#include "au/unit.h"

namespace ratebound {

namespace {

uint64_t word(const void* p) { return reinterpret_cast<uintptr_t>(p); }

template <typename T>
T pointer(uint64_t w) {
  return reinterpret_cast<T>(static_cast<uintptr_t>(w));
}

// Removes the listeners of this ID and proc, and of this refCon when it matters. Entries stay
// where they are: a walk in progress on another thread reads each slot whole or reads it again.
void removeListeners(auUnit* u, uint32_t id, au::AudioUnitPropertyListenerProc proc,
                     bool anyRefCon, void* refCon) {
  for (auPublished<3>& slot : u->listeners) {
    uint64_t w[3];
    auRead(&slot, w);
    if (w[1] == 0 || w[0] != id || w[1] != word(reinterpret_cast<const void*>(proc))) continue;
    if (!anyRefCon && w[2] != word(refCon)) continue;
    auPublish(&slot, {0, 0, 0});
  }
}

}  // namespace

// Duplicates are kept, as hosts expect: each is removed with its own call. A full list refuses
// the listener rather than dropping one the host relies on.
au::OSStatus auAddPropertyListener(void* self, uint32_t id, au::AudioUnitPropertyListenerProc proc,
                                   void* refCon) {
  if (!proc) return au::kAudio_ParamError;
  for (auPublished<3>& slot : unitOf(self)->listeners) {
    uint64_t w[3];
    auRead(&slot, w);
    if (w[1] != 0) continue;
    auPublish(&slot, {id, word(reinterpret_cast<const void*>(proc)), word(refCon)});
    return au::noErr;
  }
  return au::kErrCannotDoInCurrentContext;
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
  auPublished<2>* free = nullptr;
  for (auPublished<2>& slot : u->renderNotifies) {
    uint64_t w[2];
    auRead(&slot, w);
    if (w[0] == wanted[0] && w[1] == wanted[1]) return au::noErr;
    if (w[0] == 0 && !free) free = &slot;
  }
  if (!free) return au::kErrCannotDoInCurrentContext;
  auPublish(free, wanted);
  return au::noErr;
}

au::OSStatus auRemoveRenderNotify(void* self, au::AURenderCallback proc, void* refCon) {
  const uint64_t wanted[2] = {word(reinterpret_cast<const void*>(proc)), word(refCon)};
  for (auPublished<2>& slot : unitOf(self)->renderNotifies) {
    uint64_t w[2];
    auRead(&slot, w);
    if (w[0] == wanted[0] && w[1] == wanted[1]) auPublish(&slot, {0, 0});
  }
  return au::noErr;
}

// Each slot is read whole before its listener runs, so a listener may add or remove listeners,
// itself included; one added during the walk may or may not be told this time.
void auNotify(auUnit* u, uint32_t id, uint32_t scope, uint32_t element) {
  for (const auPublished<3>& slot : u->listeners) {
    uint64_t w[3];
    auRead(&slot, w);
    if (w[1] == 0 || w[0] != id) continue;
    pointer<au::AudioUnitPropertyListenerProc>(w[1])(pointer<void*>(w[2]), u->instance, id, scope,
                                                     element);
  }
}

void auRenderNotify(auUnit* u, uint32_t flags, const au::AudioTimeStamp* timeStamp, uint32_t bus,
                    uint32_t frames, au::AudioBufferList* data) {
  for (const auPublished<2>& slot : u->renderNotifies) {
    uint64_t w[2];
    auRead(&slot, w);
    if (w[0] == 0) continue;
    uint32_t f = flags;
    pointer<au::AURenderCallback>(w[0])(pointer<void*>(w[1]), &f, timeStamp, bus, frames, data);
  }
}

}  // namespace ratebound
