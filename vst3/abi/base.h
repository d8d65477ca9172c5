// Basic VST3 types and result codes, declared from the published binary layout.
#pragma once

#include <stdint.h>

#include "vst3/abi/com.h"

namespace vst3 {

// Result of nearly every interface method. Success is exactly 0 on every platform.
using tresult = int32_t;

using TBool = uint8_t;  // one byte in every method signature, never C++ bool
using char8 = char;
using char16 = char16_t;
using TChar = char16_t;
using String128 = char16_t[128];  // caller-owned, 127 units plus a terminating 0
using FIDString = const char*;

using ParamID = uint32_t;
using ParamValue = double;  // normalized, 0 to 1
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using CtrlNumber = int16_t;

// Windows hosts speak COM: the error codes are HRESULTs there and small numbers elsewhere.
#if RATEBOUND_VST3_COM
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

static_assert(sizeof(TBool) == 1);
static_assert(sizeof(char16) == 2);
static_assert(sizeof(String128) == 256);
static_assert(sizeof(SpeakerArrangement) == 8);

}  // namespace vst3
