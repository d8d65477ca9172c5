// What a module's factory says about itself and its classes, read the way hosts read it, as
// plain strings for tools to print or store.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>

#include "vst3/abi/factory.h"

namespace loader {

// One class from the richest record the factory offers for it: the UTF-16 one of
// IPluginFactory3, else the 8-bit extended one of IPluginFactory2, else the basic one.
struct ClassDescription {
  std::string cid;  // the four words as 32 upper-case hex digits, the form hosts print
  std::string category, name, vendor, version, sdkVersion, subCategories;
  uint32_t classFlags = 0;
  int32_t cardinality = 0;
};

// Null when no record describes the class at that index.
std::optional<ClassDescription> describeClass(vst3::IPluginFactory3* factory, int32_t index);

// The four words of an identifier in the platform's byte layout, as 32 upper-case hex digits.
std::string cidText(const char* bytes);

// A fixed-size UTF-16 field as UTF-8, up to its first zero unit; unpaired surrogates become
// U+FFFD.
std::string textFromUtf16(const char16_t* text, size_t units);

// A fixed-size 8-bit field up to its first zero byte, or all of it if there is none.
std::string textFromFixed(const char* text, size_t bytes);

}  // namespace loader
