// The base types and result codes every Audio Unit record and call uses, for 64-bit macOS.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace au {

using OSStatus = int32_t;  // 0 is success; every failure is negative
using Boolean = uint8_t;   // 0 or 1, one byte in every signature, never C++ bool
using OSType = uint32_t;   // a four-character code

// A four-character code as the headers write it: the first character in the top byte, so 'aufx'
// is 0x61756678 on both slices.
constexpr OSType fourCharCode(const char (&code)[5]) {
  return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus kAudio_UnimplementedError = -4;
inline constexpr OSStatus kAudio_ParamError = -50;

// What an Audio Unit answers a call it refuses; hosts and the validator compare these numbers.
inline constexpr OSStatus kErrInvalidProperty = -10879;
inline constexpr OSStatus kErrInvalidParameter = -10878;
inline constexpr OSStatus kErrInvalidElement = -10877;
inline constexpr OSStatus kErrNoConnection = -10876;
inline constexpr OSStatus kErrFailedInitialization = -10875;
inline constexpr OSStatus kErrTooManyFramesToProcess = -10874;
inline constexpr OSStatus kErrFormatNotSupported = -10868;
inline constexpr OSStatus kErrUninitialized = -10867;
inline constexpr OSStatus kErrInvalidScope = -10866;
inline constexpr OSStatus kErrPropertyNotWritable = -10865;
inline constexpr OSStatus kErrCannotDoInCurrentContext = -10863;
inline constexpr OSStatus kErrInvalidPropertyValue = -10851;
inline constexpr OSStatus kErrPropertyNotInUse = -10850;
inline constexpr OSStatus kErrInitialized = -10849;
inline constexpr OSStatus kErrInvalidParameterValue = -66743;  // a NaN or an infinite value

static_assert(sizeof(OSStatus) == 4 && sizeof(Boolean) == 1 && sizeof(OSType) == 4);
static_assert(fourCharCode("aufx") == 0x61756678u);
static_assert(sizeof(void*) == 8, "these declarations describe the 64-bit slices only");

}  // namespace au
