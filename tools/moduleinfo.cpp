// Writes a bundle's moduleinfo.json from what its factory reports once the module is loaded, so
// that the file can never disagree with the binary beside it.
//
//   moduleinfo BUNDLE OUTPUT VERSION

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/module_loader.h"
#include "vst3/abi/uid.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int32_t factoryFlagClassesDiscardable = 1;
constexpr int32_t factoryFlagComponentNonDiscardable = 8;

// The four words of an identifier as 32 upper-case hex digits, the text form hosts use. On
// Windows the first eight bytes hold the words in COM order.
std::string cidText(const char* cid) {
  const auto* b = reinterpret_cast<const unsigned char*>(cid);
#if defined(_WIN32)
  const unsigned char order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
  const unsigned char order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
  std::string text;
  char digits[3];
  for (unsigned char at : order) {
    snprintf(digits, sizeof digits, "%02X", b[at]);
    text += digits;
  }
  return text;
}

// A fixed-size 8-bit field up to its terminator (or its end, if the module wrote none).
std::string fieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// A fixed-size UTF-16 field as UTF-8; unpaired surrogates become U+FFFD.
std::string fieldText(const char16_t* field, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && field[i]; ++i) {
    uint32_t c = field[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < size && field[i + 1] >= 0xDC00 &&
        field[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (field[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

template <typename Char, size_t N>
std::string fieldText(const Char (&field)[N]) {
  return fieldText(field, N);
}

Json subCategoryList(const std::string& text) {
  Json list = Json::array();
  size_t start = 0;
  while (start < text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    if (bar > start) list.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  return list;
}

// One class as a host sees it: the richest class record the factory offers, and the factory's
// vendor where the class names none.
Json classEntry(vst3::IPluginFactory3* factory, int version, int32_t index,
                const std::string& factoryVendor) {
  std::string cid, category, name, vendor, classVersion, sdkVersion, subCategories;
  uint32_t classFlags = 0;
  int32_t cardinality = 0;
  if (version >= 3) {
    vst3::PClassInfoW info{};
    if (factory->vtbl->getClassInfoUnicode(factory, index, &info) != vst3::kResultOk) return {};
    cid = cidText(info.cid), category = fieldText(info.category), name = fieldText(info.name);
    vendor = fieldText(info.vendor), classVersion = fieldText(info.version);
    sdkVersion = fieldText(info.sdkVersion), subCategories = fieldText(info.subCategories);
    classFlags = info.classFlags, cardinality = info.cardinality;
  } else if (version == 2) {
    vst3::PClassInfo2 info{};
    if (factory->vtbl->getClassInfo2(factory, index, &info) != vst3::kResultOk) return {};
    cid = cidText(info.cid), category = fieldText(info.category), name = fieldText(info.name);
    vendor = fieldText(info.vendor), classVersion = fieldText(info.version);
    sdkVersion = fieldText(info.sdkVersion), subCategories = fieldText(info.subCategories);
    classFlags = info.classFlags, cardinality = info.cardinality;
  } else {
    vst3::PClassInfo info{};
    if (factory->vtbl->getClassInfo(factory, index, &info) != vst3::kResultOk) return {};
    cid = cidText(info.cid), category = fieldText(info.category), name = fieldText(info.name);
    cardinality = info.cardinality;
  }
  if (vendor.empty()) vendor = factoryVendor;
  return Json{{"CID", cid},
              {"Category", category},
              {"Name", name},
              {"Vendor", vendor},
              {"Version", classVersion},
              {"SDKVersion", sdkVersion},
              {"Sub Categories", subCategoryList(subCategories)},
              {"Class Flags", classFlags},
              {"Cardinality", cardinality}};
}

// The factory's newest interface: 3, 2 or 1.
int factoryVersion(vst3::IPluginFactory3* factory) {
  for (auto [iid, version] :
       {std::pair{&vst3::iidIPluginFactory3, 3}, std::pair{&vst3::iidIPluginFactory2, 2}}) {
    void* queried = nullptr;
    if (factory->vtbl->queryInterface(factory, iid->bytes, &queried) == vst3::kResultOk &&
        queried) {
      auto* f = static_cast<vst3::IPluginFactory3*>(queried);
      f->vtbl->release(f);
      return version;
    }
  }
  return 1;
}

std::string bundleName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) path.erase(0, slash + 1);
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot != 0) path.resize(dot);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: moduleinfo BUNDLE OUTPUT VERSION\n");
    return 2;
  }
  const std::string bundle = argv[1], output = argv[2], version = argv[3];
  std::string error;
  auto module = loader::LoadedModule::open(bundle, &error);
  if (!module) {
    fprintf(stderr, "moduleinfo: %s\n", error.c_str());
    return 1;
  }
  vst3::IPluginFactory3* factory = module->factory();

  vst3::PFactoryInfo info{};
  if (factory->vtbl->getFactoryInfo(factory, &info) != vst3::kResultOk) {
    fprintf(stderr, "moduleinfo: %s: getFactoryInfo failed\n", bundle.c_str());
    return 1;
  }
  const std::string vendor = fieldText(info.vendor);
  Json document{
      {"Name", bundleName(bundle)},
      {"Version", version},
      {"Factory Info",
       {{"Vendor", vendor},
        {"URL", fieldText(info.url)},
        {"E-Mail", fieldText(info.email)},
        {"Flags",
         {{"Unicode", (info.flags & vst3::kFactoryFlagUnicode) != 0},
          {"Classes Discardable", (info.flags & factoryFlagClassesDiscardable) != 0},
          {"Component Non Discardable", (info.flags & factoryFlagComponentNonDiscardable) != 0}}}}},
      {"Classes", Json::array()}};

  const int factoryLevel = factoryVersion(factory);
  const int32_t count = factory->vtbl->countClasses(factory);
  for (int32_t i = 0; i < count; ++i) {
    Json entry = classEntry(factory, factoryLevel, i, vendor);
    if (entry.is_null()) {
      fprintf(stderr, "moduleinfo: %s: no description of class %d\n", bundle.c_str(), i);
      return 1;
    }
    document["Classes"].push_back(std::move(entry));
  }

  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << document.dump(2) << '\n';
  if (!file.flush()) {
    fprintf(stderr, "moduleinfo: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
