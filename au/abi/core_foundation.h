// The CoreFoundation types and calls an Audio Unit needs for its names, value texts and
// ClassInfo dictionary. Ownership follows CoreFoundation's rule: what a Create or Copy call
// returns is owned (+1) and released once with CFRelease; what a Get call returns is borrowed.
#pragma once

#include "au/abi/base.h"

namespace au {

// The framework the calls below are bound to.
inline constexpr const char* kCoreFoundationInstallName =
    "/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation";

// Opaque object records: only CoreFoundation looks inside.
struct CFTypeRecord;
struct CFStringRecord;
struct CFDictionaryRecord;
struct CFNumberRecord;
struct CFDataRecord;
struct CFArrayRecord;
struct CFAllocatorRecord;

using CFIndex = int64_t;      // signed long on 64-bit macOS
using CFTypeID = uint64_t;    // unsigned long
using CFOptionFlags = uint64_t;
using CFHashCode = uint64_t;
using CFTypeRef = const void*;
using CFPropertyListRef = const void*;
using CFStringRef = const CFStringRecord*;
using CFDictionaryRef = const CFDictionaryRecord*;
using CFMutableDictionaryRef = CFDictionaryRecord*;
using CFNumberRef = const CFNumberRecord*;
using CFDataRef = const CFDataRecord*;
using CFArrayRef = const CFArrayRecord*;
using CFAllocatorRef = const CFAllocatorRecord*;
using CFNumberType = CFIndex;  // an enumeration with a long base: passed as 8 bytes
using CFStringEncoding = uint32_t;

inline constexpr CFNumberType kCFNumberSInt8Type = 1;
inline constexpr CFNumberType kCFNumberSInt16Type = 2;
inline constexpr CFNumberType kCFNumberSInt32Type = 3;
inline constexpr CFNumberType kCFNumberSInt64Type = 4;
inline constexpr CFNumberType kCFNumberFloat32Type = 5;
inline constexpr CFNumberType kCFNumberFloat64Type = 6;

inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100u;
inline constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600u;

// kCFAllocatorDefault is a data symbol whose value is null: passing null needs no import.
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// How a dictionary treats its keys and values. The CFType tables (imported as data) retain what
// is set and release what is removed or dropped with the dictionary.
struct CFDictionaryKeyCallBacks {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* value1, const void* value2);
  CFHashCode (*hash)(const void* value);
};

struct CFDictionaryValueCallBacks {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* value1, const void* value2);
};

struct CFArrayCallBacks {
  CFIndex version;
  const void* (*retain)(CFAllocatorRef allocator, const void* value);
  void (*release)(CFAllocatorRef allocator, const void* value);
  CFStringRef (*copyDescription)(const void* value);
  Boolean (*equal)(const void* value1, const void* value2);
};

// CoreFoundation's own symbols: C names, bound by the system's loader (Mach-O adds the leading
// underscore). A null argument crashes every one of them that takes an object: test first.
extern "C" {
CFTypeRef CFRetain(CFTypeRef cf);  // returns its argument
void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
CFTypeID CFDictionaryGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFDataGetTypeID();
CFTypeID CFStringGetTypeID();
CFTypeID CFArrayGetTypeID();

// +1; capacity 0 = unlimited.
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);  // borrowed, or null
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// +1, a copy of the value. GetValue is false when the conversion lost information.
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);

// +1, a copy of the bytes; the byte pointer is borrowed.
CFDataRef CFDataCreate(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);
const uint8_t* CFDataGetBytePtr(CFDataRef data);
CFIndex CFDataGetLength(CFDataRef data);

// +1, or null for bytes not valid in the encoding. GetCString is false when the text does not
// fit in bufferSize bytes with its terminating null. GetLength counts UTF-16 units.
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* cStr,
                                      CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef allocator, const uint8_t* bytes,
                                    CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// +1.
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);
extern const CFArrayCallBacks kCFTypeArrayCallBacks;
}

static_assert(sizeof(CFIndex) == 8 && sizeof(CFTypeID) == 8 && sizeof(CFNumberType) == 8);
static_assert(sizeof(CFDictionaryKeyCallBacks) == 48 && alignof(CFDictionaryKeyCallBacks) == 8);
static_assert(offsetof(CFDictionaryKeyCallBacks, retain) == 8 &&
              offsetof(CFDictionaryKeyCallBacks, release) == 16 &&
              offsetof(CFDictionaryKeyCallBacks, copyDescription) == 24 &&
              offsetof(CFDictionaryKeyCallBacks, equal) == 32 &&
              offsetof(CFDictionaryKeyCallBacks, hash) == 40);
static_assert(sizeof(CFDictionaryValueCallBacks) == 40 &&
              offsetof(CFDictionaryValueCallBacks, equal) == 32);
static_assert(sizeof(CFArrayCallBacks) == 40 && offsetof(CFArrayCallBacks, equal) == 32);

}  // namespace au
