// Property IDs, scopes and the records hosts pass as property data, with the listener callback
// a unit calls after a property changed.
#pragma once

#include "au/abi/base.h"
#include "au/abi/buffers.h"
#include "au/abi/component.h"
#include "au/abi/core_foundation.h"

namespace au {

// Scopes. An effect has element 0 on Global, Input and Output and none in Group; scopes above 3
// serve instruments.
inline constexpr uint32_t kScopeGlobal = 0;
inline constexpr uint32_t kScopeInput = 1;
inline constexpr uint32_t kScopeOutput = 2;
inline constexpr uint32_t kScopeGroup = 3;

// Property IDs (Apple reserves 0..63999).
inline constexpr uint32_t kPropertyClassInfo = 0;              // CFDictionaryRef, +1 on get
inline constexpr uint32_t kPropertyMakeConnection = 1;         // AudioUnitConnection
inline constexpr uint32_t kPropertySampleRate = 2;             // double
inline constexpr uint32_t kPropertyParameterList = 3;          // uint32_t IDs
inline constexpr uint32_t kPropertyParameterInfo = 4;          // AudioUnitParameterInfo, element = ID
inline constexpr uint32_t kPropertyFastDispatch = 5;
inline constexpr uint32_t kPropertyStreamFormat = 8;           // AudioStreamBasicDescription
inline constexpr uint32_t kPropertyElementCount = 11;          // uint32_t
inline constexpr uint32_t kPropertyLatency = 12;               // double, seconds
inline constexpr uint32_t kPropertySupportedNumChannels = 13;  // AUChannelInfo[]
inline constexpr uint32_t kPropertyMaximumFramesPerSlice = 14; // uint32_t
inline constexpr uint32_t kPropertyParameterValueStrings = 16;
inline constexpr uint32_t kPropertyAudioChannelLayout = 19;
inline constexpr uint32_t kPropertyTailTime = 20;              // double, seconds
inline constexpr uint32_t kPropertyBypassEffect = 21;          // uint32_t
inline constexpr uint32_t kPropertyLastRenderError = 22;       // OSStatus
inline constexpr uint32_t kPropertySetRenderCallback = 23;     // AURenderCallbackStruct
inline constexpr uint32_t kPropertyFactoryPresets = 24;        // CFArrayRef
inline constexpr uint32_t kPropertyContextName = 25;           // CFStringRef
inline constexpr uint32_t kPropertyRenderQuality = 26;
inline constexpr uint32_t kPropertyHostCallbacks = 27;         // HostCallbackInfo
inline constexpr uint32_t kPropertyCurrentPreset = 28;         // replaced by PresentPreset
inline constexpr uint32_t kPropertyInPlaceProcessing = 29;     // uint32_t
inline constexpr uint32_t kPropertyElementName = 30;           // CFStringRef
inline constexpr uint32_t kPropertyCocoaUI = 31;
inline constexpr uint32_t kPropertySupportedChannelLayoutTags = 32;
inline constexpr uint32_t kPropertyParameterStringFromValue = 33;  // AudioUnitParameterStringFromValue
inline constexpr uint32_t kPropertyParameterIDName = 34;
inline constexpr uint32_t kPropertyPresentPreset = 36;             // AUPreset
inline constexpr uint32_t kPropertyOfflineRender = 37;
inline constexpr uint32_t kPropertyParameterValueFromString = 38;  // AudioUnitParameterValueFromString
inline constexpr uint32_t kPropertyPresentationLatency = 40;
inline constexpr uint32_t kPropertyAUHostIdentifier = 46;
inline constexpr uint32_t kPropertyClassInfoFromDocument = 50;
inline constexpr uint32_t kPropertyShouldAllocateBuffer = 51;  // uint32_t
inline constexpr uint32_t kPropertyNickName = 54;              // CFStringRef
inline constexpr uint32_t kPropertyLastRenderSampleTime = 61;  // later systems only

// Called by the unit after a property changed, on the changing thread, with the scope and element
// of the call that changed it. It may call back into the unit.
using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit, uint32_t inID,
                                               uint32_t inScope, uint32_t inElement);

// SetRenderCallback's data: the input is pulled from inputProc (null = disconnect).
struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};

// MakeConnection's data: the input is rendered from another unit's output bus (null source =
// disconnect).
struct AudioUnitConnection {
  AudioUnit sourceAudioUnit;
  uint32_t sourceOutputNumber;
  uint32_t destInputNumber;
};

// One channel pairing the unit supports. -1 = any count; {-1,-1} any, equal on both sides;
// {-1,-2} any on each; 0 = no bus.
struct AUChannelInfo {
  int16_t inChannels;
  int16_t outChannels;
};

// A preset: a number below 0 is a user preset named by presetName (retained by whoever keeps it;
// +1 when a unit hands it out).
struct AUPreset {
  int32_t presetNumber;
  CFStringRef presetName;
};

// The host's musical-context callbacks, each may be null; callable only inside Render.
struct HostCallbackInfo {
  void* hostUserData;
  void* beatAndTempoProc;
  void* musicalTimeLocationProc;
  void* transportStateProc;
  void* transportStateProc2;
};

static_assert(sizeof(AURenderCallbackStruct) == 16 && alignof(AURenderCallbackStruct) == 8 &&
              offsetof(AURenderCallbackStruct, inputProcRefCon) == 8);
static_assert(sizeof(AudioUnitConnection) == 16 && alignof(AudioUnitConnection) == 8 &&
              offsetof(AudioUnitConnection, sourceOutputNumber) == 8 &&
              offsetof(AudioUnitConnection, destInputNumber) == 12);
static_assert(sizeof(AUChannelInfo) == 4 && alignof(AUChannelInfo) == 2 &&
              offsetof(AUChannelInfo, outChannels) == 2);
static_assert(sizeof(AUPreset) == 16 && alignof(AUPreset) == 8 &&
              offsetof(AUPreset, presetName) == 8);
static_assert(sizeof(HostCallbackInfo) == 40 && offsetof(HostCallbackInfo, beatAndTempoProc) == 8 &&
              offsetof(HostCallbackInfo, musicalTimeLocationProc) == 16 &&
              offsetof(HostCallbackInfo, transportStateProc) == 24 &&
              offsetof(HostCallbackInfo, transportStateProc2) == 32);

}  // namespace au
