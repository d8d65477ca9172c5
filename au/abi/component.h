// How a host finds and opens the component: its description, the factory the Info.plist names
// (the module's only export) and the record of the three entries every instance starts with.
#pragma once

#include "au/abi/base.h"

namespace au {

// The three codes that name a component everywhere (sessions, the validator's command line),
// plus flags the system fills in. The header packs it to 4, which changes nothing here.
struct AudioComponentDescription {
  OSType componentType;          // 'aufx' for an effect
  OSType componentSubType;       // the product's own code
  OSType componentManufacturer;  // the vendor's code, with at least one upper-case letter
  uint32_t componentFlags;       // set by the system (kComponentFlag…)
  uint32_t componentFlagsMask;   // 0
};

inline constexpr OSType kTypeEffect = fourCharCode("aufx");

inline constexpr uint32_t kComponentFlagUnsearchable = 0x1;
inline constexpr uint32_t kComponentFlagSandboxSafe = 0x2;
inline constexpr uint32_t kComponentFlagIsV3AudioUnit = 0x4;
inline constexpr uint32_t kComponentFlagRequiresAsyncInstantiation = 0x8;
inline constexpr uint32_t kComponentFlagCanLoadInProcess = 0x10;

using AudioComponentInstance = struct ComponentInstanceRecord*;  // opaque: the host's handle
using AudioUnit = AudioComponentInstance;
using AudioComponent = struct ComponentRecord*;  // opaque

// What Lookup returns: the host casts it to the selector's real, non-variadic signature
// (au/abi/dispatch.h), whose first argument is always the factory's record.
using AudioComponentMethod = OSStatus (*)(void* self, ...);

// The first member of the record the factory returns; that record's address is `self` in every
// later call. Open and Close run on a control thread; Open keeps `instance`, the handle to pass
// to property listeners. Close destroys the instance and frees the record. Lookup gets no
// instance: it answers the same plain function for a selector in every instance, null for a
// selector not implemented.
struct AudioComponentPlugInInterface {
  OSStatus (*Open)(void* self, AudioComponentInstance instance);
  OSStatus (*Close)(void* self);
  AudioComponentMethod (*Lookup)(int16_t selector);
  void* reserved;  // null
};

// The factory the Info.plist's factoryFunction names: called once per new instance with the
// description the host found; null on failure, and no Close follows then.
using AudioComponentFactoryFunction =
    AudioComponentPlugInInterface* (*)(const AudioComponentDescription* inDesc);

static_assert(sizeof(AudioComponentDescription) == 20 && alignof(AudioComponentDescription) == 4);
static_assert(offsetof(AudioComponentDescription, componentSubType) == 4 &&
              offsetof(AudioComponentDescription, componentManufacturer) == 8 &&
              offsetof(AudioComponentDescription, componentFlags) == 12 &&
              offsetof(AudioComponentDescription, componentFlagsMask) == 16);
static_assert(sizeof(AudioComponentPlugInInterface) == 32 &&
              alignof(AudioComponentPlugInInterface) == 8);
static_assert(offsetof(AudioComponentPlugInInterface, Close) == 8 &&
              offsetof(AudioComponentPlugInInterface, Lookup) == 16 &&
              offsetof(AudioComponentPlugInInterface, reserved) == 24);

}  // namespace au
