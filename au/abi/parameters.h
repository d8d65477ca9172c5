// What a host reads of a parameter (its info record, units and flags), how it schedules values
// inside a render, and the records of the two value-text properties.
#pragma once

#include "au/abi/base.h"
#include "au/abi/core_foundation.h"

namespace au {

// One parameter's description, from ParameterInfo (element = the parameter's ID).
// With kParamFlagCFNameRelease set, cfNameString (and unitName) are +1 and the host releases
// them; without it the host may keep the pointer for as long as the bundle is loaded.
struct AudioUnitParameterInfo {
  char name[52];           // legacy UTF-8 name, null-terminated
  CFStringRef unitName;    // only with unit kParamUnitCustomUnit
  uint32_t clumpID;        // only with kParamFlagHasClump; 0 is the system's
  CFStringRef cfNameString;  // valid with kParamFlagHasCFNameString
  uint32_t unit;
  float minValue;
  float maxValue;
  float defaultValue;
  uint32_t flags;
};

// Units: an unknown value reads as Generic. Rate (7) is a speed multiplier, not "per second".
inline constexpr uint32_t kParamUnitGeneric = 0;
inline constexpr uint32_t kParamUnitRate = 7;
inline constexpr uint32_t kParamUnitHertz = 8;
inline constexpr uint32_t kParamUnitDecibels = 13;
inline constexpr uint32_t kParamUnitMilliseconds = 24;
inline constexpr uint32_t kParamUnitCustomUnit = 26;  // its label in unitName

// Parameter flags.
inline constexpr uint32_t kParamFlagCFNameRelease = 0x10;
inline constexpr uint32_t kParamFlagOmitFromPresets = 0x2000;
inline constexpr uint32_t kParamFlagMeterReadOnly = 0x8000;
inline constexpr uint32_t kParamFlagDisplayMask = 0x470000;
inline constexpr uint32_t kParamFlagDisplaySquareRoot = 0x10000;
inline constexpr uint32_t kParamFlagDisplayExponential = 0x50000;
inline constexpr uint32_t kParamFlagDisplayLogarithmic = 0x400000;
inline constexpr uint32_t kParamFlagHasClump = 0x100000;
inline constexpr uint32_t kParamFlagValuesHaveStrings = 0x200000;  // hosts ask for value texts
inline constexpr uint32_t kParamFlagIsHighResolution = 0x800000;
inline constexpr uint32_t kParamFlagNonRealTime = 0x1000000;
inline constexpr uint32_t kParamFlagCanRamp = 0x2000000;
inline constexpr uint32_t kParamFlagExpertMode = 0x4000000;
inline constexpr uint32_t kParamFlagHasCFNameString = 0x8000000;
inline constexpr uint32_t kParamFlagIsGlobalMeta = 0x10000000;
inline constexpr uint32_t kParamFlagIsElementMeta = 0x20000000;
inline constexpr uint32_t kParamFlagIsReadable = 0x40000000;
inline constexpr uint32_t kParamFlagIsWritable = 0x80000000u;

// One scheduled change, from ScheduleParameters: immediate at bufferOffset frames into the
// render it belongs to, or a ramp.
struct AudioUnitParameterEvent {
  uint32_t scope;
  uint32_t element;
  uint32_t parameter;
  uint32_t eventType;  // kParamEventImmediate or kParamEventRamped
  union {
    struct {
      int32_t startBufferOffset;  // signed: a ramp may have started before this render
      uint32_t durationInFrames;
      float startValue;
      float endValue;
    } ramp;
    struct {
      uint32_t bufferOffset;
      float value;
    } immediate;
  } eventValues;
};

inline constexpr uint32_t kParamEventImmediate = 1;
inline constexpr uint32_t kParamEventRamped = 2;

// ParameterStringFromValue's data, in and out through GetProperty's buffer: the host fills the
// ID and the value (null = the current one); the unit writes only outString, +1 (or null).
struct AudioUnitParameterStringFromValue {
  uint32_t inParamID;
  const float* inValue;
  CFStringRef outString;
};

// ParameterValueFromString's data: inString is borrowed; the unit writes only outValue.
struct AudioUnitParameterValueFromString {
  uint32_t inParamID;
  CFStringRef inString;
  float outValue;
};

static_assert(sizeof(AudioUnitParameterInfo) == 104 && alignof(AudioUnitParameterInfo) == 8);
static_assert(offsetof(AudioUnitParameterInfo, unitName) == 56 &&
              offsetof(AudioUnitParameterInfo, clumpID) == 64 &&
              offsetof(AudioUnitParameterInfo, cfNameString) == 72 &&
              offsetof(AudioUnitParameterInfo, unit) == 80 &&
              offsetof(AudioUnitParameterInfo, minValue) == 84 &&
              offsetof(AudioUnitParameterInfo, maxValue) == 88 &&
              offsetof(AudioUnitParameterInfo, defaultValue) == 92 &&
              offsetof(AudioUnitParameterInfo, flags) == 96);
static_assert(sizeof(AudioUnitParameterEvent) == 32 && alignof(AudioUnitParameterEvent) == 4);
static_assert(offsetof(AudioUnitParameterEvent, element) == 4 &&
              offsetof(AudioUnitParameterEvent, parameter) == 8 &&
              offsetof(AudioUnitParameterEvent, eventType) == 12 &&
              offsetof(AudioUnitParameterEvent, eventValues) == 16 &&
              offsetof(AudioUnitParameterEvent, eventValues.immediate.value) == 20 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.durationInFrames) == 20 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.startValue) == 24 &&
              offsetof(AudioUnitParameterEvent, eventValues.ramp.endValue) == 28);
static_assert(sizeof(AudioUnitParameterStringFromValue) == 24 &&
              alignof(AudioUnitParameterStringFromValue) == 8 &&
              offsetof(AudioUnitParameterStringFromValue, inValue) == 8 &&
              offsetof(AudioUnitParameterStringFromValue, outString) == 16);
static_assert(sizeof(AudioUnitParameterValueFromString) == 24 &&
              offsetof(AudioUnitParameterValueFromString, inString) == 8 &&
              offsetof(AudioUnitParameterValueFromString, outValue) == 16);

}  // namespace au
