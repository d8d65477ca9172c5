// The test loader's AudioToolbox: the calls one unit makes on another (pulling its input from a
// connected source, reading that source's format), reached through
// the unit handles the test host registers. On a Mac the handle is the system's instance; here it
// is any address the host chose and registered with the calls that serve it.
#pragma once

#include <stdint.h>

#include <vector>

namespace macho::audiotoolbox {

// What serves one handle: the host's own source units, or the host's route into a loaded
// component's Render and GetProperty. The records are passed through as the caller gave them.
struct Unit {
  void* context;
  int32_t (*render)(void* context, uint32_t* ioActionFlags, const void* timeStamp,
                    uint32_t outputBus, uint32_t frames, void* bufferList);
  int32_t (*getProperty)(void* context, uint32_t id, uint32_t scope, uint32_t element,
                         void* outData, uint32_t* ioDataSize);
};

// The handle stays valid until unregistered; a call on any other handle answers kAudio_ParamError
// (-50) and is counted in unknownHandleCalls().
void registerUnit(const void* handle, const Unit& unit);
void unregisterUnit(const void* handle);
uint64_t unknownHandleCalls();

// What the loader binds a module's AudioToolbox imports to (listed in stand_ins.cpp's table).
namespace bound {
int32_t AudioUnitRender(void* unit, uint32_t* ioActionFlags, const void* timeStamp,
                        uint32_t outputBus, uint32_t frames, void* bufferList);
int32_t AudioUnitGetProperty(void* unit, uint32_t id, uint32_t scope, uint32_t element,
                             void* outData, uint32_t* ioDataSize);
}  // namespace bound

}  // namespace macho::audiotoolbox
