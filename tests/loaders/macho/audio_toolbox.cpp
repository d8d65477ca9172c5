/*
 * Keeps one table from handle to Unit and sends the two bound calls through it. AudioUnitRender
 * and AudioUnitGetProperty look the handle up with unitFor, then call the record's function with
 * its context. One mutex guards the table and the count of failed lookups, and is let go before
 * that function runs.
 */
#include "tests/loaders/macho/audio_toolbox.h"

#include <map>
#include <mutex>

namespace macho::audiotoolbox {

namespace {

constexpr int32_t paramError = -50;

std::mutex mutex;
std::map<const void*, Unit>& units() {
  static std::map<const void*, Unit> all;
  return all;
}
uint64_t unknownCalls = 0;

// The record for a handle, copied out so that the call itself runs without the lock (a source
// may render a source of its own).
bool unitFor(const void* handle, Unit* unit) {
  std::lock_guard<std::mutex> lock(mutex);
  auto found = units().find(handle);
  if (found == units().end()) {
    ++unknownCalls;
    return false;
  }
  *unit = found->second;
  return true;
}

}  // namespace

void registerUnit(const void* handle, const Unit& unit) {
  std::lock_guard<std::mutex> lock(mutex);
  units()[handle] = unit;
}

// A call that has already copied its record may still run after this returns, so the context has
// to outlive it.
void unregisterUnit(const void* handle) {
  std::lock_guard<std::mutex> lock(mutex);
  units().erase(handle);
}

uint64_t unknownHandleCalls() {
  std::lock_guard<std::mutex> lock(mutex);
  return unknownCalls;
}

namespace bound {

int32_t AudioUnitRender(void* unit, uint32_t* ioActionFlags, const void* timeStamp,
                        uint32_t outputBus, uint32_t frames, void* bufferList) {
  Unit u;
  // A registered unit without this function answers the same error, but is not counted as an
  // unknown handle.
  if (!unitFor(unit, &u) || !u.render) return paramError;
  return u.render(u.context, ioActionFlags, timeStamp, outputBus, frames, bufferList);
}

int32_t AudioUnitGetProperty(void* unit, uint32_t id, uint32_t scope, uint32_t element,
                             void* outData, uint32_t* ioDataSize) {
  Unit u;
  if (!unitFor(unit, &u) || !u.getProperty) return paramError;
  return u.getProperty(u.context, id, scope, element, outData, ioDataSize);
}

}  // namespace bound

}  // namespace macho::audiotoolbox
