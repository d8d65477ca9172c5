#include "au/abi/class_info.h"

#include "au/abi/component.h"
#include "au/unit.h"
#include "core/rate_state.h"

namespace ratebound {

namespace {

// Sets key to a new number and gives the dictionary the only reference. False when
// CoreFoundation made none.
bool setNumber(au::CFMutableDictionaryRef dict, au::CFStringRef key, uint32_t value) {
  const int32_t signedValue = static_cast<int32_t>(value);
  au::CFNumberRef number =
      au::CFNumberCreate(au::kCFAllocatorDefault, au::kCFNumberSInt32Type, &signedValue);
  if (!number) return false;
  au::CFDictionarySetValue(dict, key, number);
  au::CFRelease(number);
  return true;
}

// The number under key, as the 32 bits it holds: a saved project holds them as 64-bit numbers,
// so neither their CoreFoundation type nor their width is compared.
bool numberIs(au::CFDictionaryRef dict, au::CFStringRef key, uint32_t expected) {
  const void* value = au::CFDictionaryGetValue(dict, key);
  if (!value || au::CFGetTypeID(value) != au::CFNumberGetTypeID()) return false;
  int32_t number;
  if (!au::CFNumberGetValue(static_cast<au::CFNumberRef>(value), au::kCFNumberSInt32Type, &number))
    return false;
  return static_cast<uint32_t>(number) == expected;
}

}  // namespace

void auSetPresetName(auUnit* u, au::CFStringRef name) {
  if (!name) name = u->strings[auStringUntitled];
  au::CFRetain(name);
  if (u->presetName) au::CFRelease(u->presetName);
  u->presetName = name;
  u->presetNumber = -1;
}

// The standard dictionary, with the same 4 bytes in `data` as the other formats' state, so that
// a preset moves between them. Every object made here ends up owned by the dictionary alone.
au::OSStatus auClassInfoGet(auUnit* u, au::CFDictionaryRef* out) {
  au::CFMutableDictionaryRef dict = au::CFDictionaryCreateMutable(
      au::kCFAllocatorDefault, 0, &au::kCFTypeDictionaryKeyCallBacks,
      &au::kCFTypeDictionaryValueCallBacks);
  if (!dict) return au::kErrCannotDoInCurrentContext;
  unsigned char bytes[rateStateSize];
  rateStateEncode(loadSharedFloat(&u->rate), bytes);
  au::CFDataRef data = au::CFDataCreate(au::kCFAllocatorDefault, bytes, rateStateSize);
  bool complete = data != nullptr;
  if (data) {
    au::CFDictionarySetValue(dict, u->strings[auKeyData], data);
    au::CFRelease(data);
  }
  complete = complete && setNumber(dict, u->strings[auKeyVersion], au::kClassInfoVersion) &&
             setNumber(dict, u->strings[auKeyType], au::kTypeEffect) &&
             setNumber(dict, u->strings[auKeySubtype], auSubtype) &&
             setNumber(dict, u->strings[auKeyManufacturer], auManufacturer);
  if (!complete) {
    au::CFRelease(dict);
    return au::kErrCannotDoInCurrentContext;
  }
  au::CFDictionarySetValue(dict, u->strings[auKeyName], u->presetName);
  *out = dict;
  return au::noErr;
}

// Checked in the order hosts know from Apple's own units, and refused before anything changes:
// the rate is kept unless the whole dictionary is taken. `type` is not compared, so that the
// state of an effect and of its offline variant may be shared. A dictionary without `data` keeps
// the rate and still names the preset.
au::OSStatus auClassInfoSet(auUnit* u, const void* value) {
  if (!value || au::CFGetTypeID(value) != au::CFDictionaryGetTypeID())
    return au::kErrInvalidPropertyValue;
  const auto dict = static_cast<au::CFDictionaryRef>(value);
  if (au::CFDictionaryGetValue(dict, u->strings[auKeyPart])) return au::kErrInvalidPropertyValue;
  if (!numberIs(dict, u->strings[auKeyVersion], au::kClassInfoVersion) ||
      !numberIs(dict, u->strings[auKeySubtype], auSubtype) ||
      !numberIs(dict, u->strings[auKeyManufacturer], auManufacturer))
    return au::kErrInvalidPropertyValue;
  const void* data = au::CFDictionaryGetValue(dict, u->strings[auKeyData]);
  if (data) {
    if (au::CFGetTypeID(data) != au::CFDataGetTypeID()) return au::kErrInvalidPropertyValue;
    const auto bytes = static_cast<au::CFDataRef>(data);
    float rate;
    if (au::CFDataGetLength(bytes) != rateStateSize || !au::CFDataGetBytePtr(bytes) ||
        !rateStateDecode(au::CFDataGetBytePtr(bytes), &rate))
      return au::kErrInvalidPropertyValue;
    storeSharedFloat(&u->rate, rate);
  }
  const void* name = au::CFDictionaryGetValue(dict, u->strings[auKeyName]);
  const bool named = name && au::CFGetTypeID(name) == au::CFStringGetTypeID();
  auSetPresetName(u, named ? static_cast<au::CFStringRef>(name) : nullptr);
  auNotify(u, au::kPropertyPresentPreset, au::kScopeGlobal, 0);
  return au::noErr;
}

au::OSStatus auPresentPresetGet(auUnit* u, au::AUPreset* out) {
  out->presetNumber = u->presetNumber;
  out->presetName = static_cast<au::CFStringRef>(au::CFRetain(u->presetName));
  return au::noErr;
}

// There are no factory presets; a user preset is a name the unit keeps.
au::OSStatus auPresentPresetSet(auUnit* u, const au::AUPreset* preset) {
  if (preset->presetNumber >= 0) return au::kErrInvalidProperty;
  if (!preset->presetName || au::CFGetTypeID(preset->presetName) != au::CFStringGetTypeID())
    return au::kErrInvalidPropertyValue;
  auSetPresetName(u, preset->presetName);
  u->presetNumber = preset->presetNumber;
  auNotify(u, au::kPropertyPresentPreset, au::kScopeGlobal, 0);
  return au::noErr;
}

}  // namespace ratebound
