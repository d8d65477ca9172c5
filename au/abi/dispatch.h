// The selectors Lookup answers and the real signature the host casts each returned function to.
// Every function takes the factory's record (`self`) first and returns an OSStatus. Lookup
// answers null for every other selector: the instrument ones (0x0101..0x0107), an output unit's
// Start and Stop (0x0201, 0x0202) and the old Component Manager's negative ones.
#pragma once

#include "au/abi/base.h"
#include "au/abi/buffers.h"
#include "au/abi/parameters.h"
#include "au/abi/properties.h"

namespace au {

inline constexpr int16_t kSelectInitialize = 0x01;
inline constexpr int16_t kSelectUninitialize = 0x02;
inline constexpr int16_t kSelectGetPropertyInfo = 0x03;
inline constexpr int16_t kSelectGetProperty = 0x04;
inline constexpr int16_t kSelectSetProperty = 0x05;
inline constexpr int16_t kSelectGetParameter = 0x06;
inline constexpr int16_t kSelectSetParameter = 0x07;
inline constexpr int16_t kSelectReset = 0x09;
inline constexpr int16_t kSelectAddPropertyListener = 0x0A;
inline constexpr int16_t kSelectRemovePropertyListener = 0x0B;
inline constexpr int16_t kSelectRender = 0x0E;
inline constexpr int16_t kSelectAddRenderNotify = 0x0F;
inline constexpr int16_t kSelectRemoveRenderNotify = 0x10;
inline constexpr int16_t kSelectScheduleParameters = 0x11;
inline constexpr int16_t kSelectRemovePropertyListenerWithUserData = 0x12;
inline constexpr int16_t kSelectComplexRender = 0x13;  // format converters only
inline constexpr int16_t kSelectProcess = 0x14;
inline constexpr int16_t kSelectProcessMultiple = 0x15;
inline constexpr int16_t kSelectMIDIEvent = 0x0101;  // instruments: an effect answers null

// Control thread.
using InitializeProc = OSStatus (*)(void* self);
using UninitializeProc = OSStatus (*)(void* self);
// Either out pointer may be null; both are written (0 / false on an error) when not.
using GetPropertyInfoProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                         uint32_t inElement, uint32_t* outDataSize,
                                         Boolean* outWritable);
// outData null asks for the size only; a buffer smaller than the property gets its first
// *ioDataSize bytes. CF objects handed out are +1, the host releases them.
using GetPropertyProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                     uint32_t inElement, void* outData, uint32_t* ioDataSize);
// CF objects passed in are borrowed: the unit retains what it keeps.
using SetPropertyProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                     uint32_t inElement, const void* inData, uint32_t inDataSize);
using AddPropertyListenerProc = OSStatus (*)(void* self, uint32_t inID,
                                             AudioUnitPropertyListenerProc inProc,
                                             void* inProcUserData);
using RemovePropertyListenerProc = OSStatus (*)(void* self, uint32_t inID,
                                                AudioUnitPropertyListenerProc inProc);
using RemovePropertyListenerWithUserDataProc = OSStatus (*)(void* self, uint32_t inID,
                                                            AudioUnitPropertyListenerProc inProc,
                                                            void* inProcUserData);
using AddRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback inProc,
                                         void* inProcUserData);
using RemoveRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback inProc,
                                            void* inProcUserData);
// Usually on a control thread, and kept real-time safe.
using ResetProc = OSStatus (*)(void* self, uint32_t inScope, uint32_t inElement);

// Any thread, concurrent with Render.
using GetParameterProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                      uint32_t inElement, float* outValue);
using SetParameterProc = OSStatus (*)(void* self, uint32_t inID, uint32_t inScope,
                                      uint32_t inElement, float inValue,
                                      uint32_t inBufferOffsetInFrames);

// Render thread. ioActionFlags may be null.
using ScheduleParametersProc = OSStatus (*)(void* self, const AudioUnitParameterEvent* inEvents,
                                            uint32_t inNumEvents);
using RenderProc = OSStatus (*)(void* self, uint32_t* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, uint32_t inOutputBusNumber,
                                uint32_t inNumberFrames, AudioBufferList* ioData);
using ProcessProc = OSStatus (*)(void* self, uint32_t* ioActionFlags,
                                 const AudioTimeStamp* inTimeStamp, uint32_t inNumberFrames,
                                 AudioBufferList* ioData);

}  // namespace au
