/*
 * Turns a plug-in factory's fixed-size class records into plain strings. describeClass tries the
 * richest record first and steps down when an interface is not answered or its call fails, and the
 * text overloads pick the conversion by character width. Both conversions stop at the end of the
 * field even without a terminator. No state is kept between calls.
 */
#include "host/class_catalogue.h"

#include <stdio.h>
#include <string.h>

#include "vst3/abi/uid.h"

namespace loader {

namespace {

// The lead byte carries the top bits and each following byte six more: U+20AC takes the three-byte
// branch and becomes E2 82 AC. Surrogates are not rejected here, so the caller has to replace them
// first.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Whether the factory answers a later factory interface, whose entries extend the table.
bool answers(vst3::IPluginFactory3* factory, const vst3::Uid& iid) {
  void* obj = nullptr;
  if (factory->vtbl->queryInterface(factory, iid.bytes, &obj) != vst3::kResultOk || !obj)
    return false;
  // The query was only a test, so the reference it added goes back at once. describeClass keeps
  // calling through its original pointer, which must therefore carry the extended table itself.
  static_cast<vst3::IPluginFactory3*>(obj)->vtbl->release(static_cast<vst3::IPluginFactory3*>(obj));
  return true;
}

template <size_t N>
std::string text(const char (&field)[N]) {
  return textFromFixed(field, N);
}
template <size_t N>
std::string text(const char16_t (&field)[N]) {
  return textFromUtf16(field, N);
}

// The fields the extended and the Unicode records share, whatever their character width.
template <typename Info>
ClassDescription extended(const Info& info) {
  ClassDescription d;
  d.cid = cidText(info.cid);
  d.category = text(info.category);
  d.name = text(info.name);
  d.vendor = text(info.vendor);
  d.version = text(info.version);
  d.sdkVersion = text(info.sdkVersion);
  d.subCategories = text(info.subCategories);
  d.classFlags = info.classFlags;
  d.cardinality = info.cardinality;
  return d;
}

}  // namespace

std::optional<ClassDescription> describeClass(vst3::IPluginFactory3* factory, int32_t index) {
  if (answers(factory, vst3::iidIPluginFactory3)) {
    vst3::PClassInfoW info{};
    if (factory->vtbl->getClassInfoUnicode(factory, index, &info) == vst3::kResultOk)
      return extended(info);
  }
  if (answers(factory, vst3::iidIPluginFactory2)) {
    vst3::PClassInfo2 info{};
    if (factory->vtbl->getClassInfo2(factory, index, &info) == vst3::kResultOk)
      return extended(info);
  }
  vst3::PClassInfo info{};
  if (factory->vtbl->getClassInfo(factory, index, &info) != vst3::kResultOk) return std::nullopt;
  // The basic record fills only these four fields; the others stay empty and classFlags stays 0.
  ClassDescription d;
  d.cid = cidText(info.cid);
  d.category = text(info.category);
  d.name = text(info.name);
  d.cardinality = info.cardinality;
  return d;
}

// On Windows the first eight bytes hold the words in COM order.
std::string cidText(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
#if RATEBOUND_VST3_COM
  // Undoes the little-endian storage of the leading fields: stored bytes 78 56 34 12 print as
  // 12345678.
  const unsigned char order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
  const unsigned char order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
  std::string out;
  char digits[3];
  for (unsigned char at : order) {
    snprintf(digits, sizeof digits, "%02X", b[at]);
    out += digits;
  }
  return out;
}

std::string textFromUtf16(const char16_t* text, size_t units) {
  std::string out;
  for (size_t i = 0; i < units && text[i] != 0; ++i) {
    const char16_t unit = text[i];
    // The i + 1 test keeps a high surrogate in the last unit from reading past the field. D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      // Only the unpaired unit is consumed, so the one after it is still decoded on its own.
      appendUtf8(out, 0xFFFD);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::string textFromFixed(const char* text, size_t bytes) {
  const void* zero = memchr(text, 0, bytes);
  return std::string(text,
                     zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : bytes);
}

}  // namespace loader
