// The AudioToolbox calls a unit makes on another unit: pulling its input from a connected source
// and reading that source's output format.
#pragma once

#include "au/abi/base.h"
#include "au/abi/buffers.h"
#include "au/abi/component.h"

namespace au {

// The framework the calls below are bound to (it re-exports a private one that holds them).
inline constexpr const char* kAudioToolboxInstallName =
    "/System/Library/Frameworks/AudioToolbox.framework/Versions/A/AudioToolbox";

extern "C" {
// Renders the source's output bus into ioData (render thread). Buffers with null mData are
// filled with the source's own pointers.
OSStatus AudioUnitRender(AudioUnit inUnit, uint32_t* ioActionFlags,
                         const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber,
                         uint32_t inNumberFrames, AudioBufferList* ioData);
OSStatus AudioUnitGetProperty(AudioUnit inUnit, uint32_t inID, uint32_t inScope,
                              uint32_t inElement, void* outData, uint32_t* ioDataSize);
// How a unit may learn its own description; not needed when its codes are constants.
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance inInstance);
OSStatus AudioComponentGetDescription(AudioComponent inComponent,
                                      AudioComponentDescription* outDesc);
}

}  // namespace au
