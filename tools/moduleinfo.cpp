// Writes a bundle's moduleinfo.json from what its factory reports once the module is loaded, so
// that the file can never disagree with the binary beside it.
//
//   moduleinfo BUNDLE OUTPUT VERSION

#include <stdio.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "host/class_catalogue.h"
#include "host/module_loader.h"

namespace {

using Json = nlohmann::ordered_json;

// Masks for PFactoryInfo::flags, beside kFactoryFlagUnicode (16). Each is a bit of its own: flags
// of 17 give Unicode and Classes Discardable true, Component Non Discardable false.
constexpr int32_t factoryFlagClassesDiscardable = 1;
constexpr int32_t factoryFlagComponentNonDiscardable = 8;

// Splits at each bar and drops empty pieces: "Fx|Dynamics" and "Fx||Dynamics|" both give
// ["Fx","Dynamics"]. Starting from Json::array() makes an empty text come out as [] rather than
// null.
Json subCategoryList(const std::string& text) {
  Json list = Json::array();
  size_t start = 0;
  while (start < text.size()) {
    size_t bar = text.find('|', start);
    // The last piece has no bar after it, so the end of the text stands in for one. start then
    // becomes size + 1, which ends the loop.
    if (bar == std::string::npos) bar = text.size();
    if (bar > start) list.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  return list;
}

// One class as a host lists it, with the factory's vendor where the class names none.
Json classEntry(const loader::ClassDescription& c, const std::string& factoryVendor) {
  // A braced list whose items are all pairs led by a string becomes a JSON object, and
  // ordered_json writes the keys in the order given here.
  return Json{{"CID", c.cid},
              {"Category", c.category},
              {"Name", c.name},
              {"Vendor", c.vendor.empty() ? factoryVendor : c.vendor},
              {"Version", c.version},
              {"SDKVersion", c.sdkVersion},
              {"Sub Categories", subCategoryList(c.subCategories)},
              {"Class Flags", c.classFlags},
              {"Cardinality", c.cardinality}};
}

// Reduces a path to the bare bundle name: "/x/my.plug.vst3/" gives "my.plug". Trailing slashes
// must go first, or the search for the last separator would find one at the end and leave nothing.
std::string bundleName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos) path.erase(0, slash + 1);
  const size_t dot = path.find_last_of('.');
  // A dot in first place is not taken as the start of an extension, so ".vst3" stays whole instead
  // of becoming empty.
  if (dot != std::string::npos && dot != 0) path.resize(dot);
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage; every failure reported further down returns 1.
  if (argc != 4) {
    fprintf(stderr, "usage: moduleinfo BUNDLE OUTPUT VERSION\n");
    return 2;
  }
  const std::string bundle = argv[1], output = argv[2], version = argv[3];
  std::string error;
  // module stays in scope to the end of main because factory points into the loaded binary.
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
  // Taking f by reference keeps its array type, so sizeof is the field's capacity, 64 for vendor
  // and 256 for url. By value it would decay to a pointer and sizeof would give the pointer's
  // size.
  auto field = [](const auto& f) { return loader::textFromFixed(f, sizeof f); };
  const std::string vendor = field(info.vendor);
  // Classes starts as an explicit empty array, so a factory that reports no classes still gets [].
  Json document{
      {"Name", bundleName(bundle)},
      {"Version", version},
      {"Factory Info",
       {{"Vendor", vendor},
        {"URL", field(info.url)},
        {"E-Mail", field(info.email)},
        {"Flags",
         {{"Unicode", (info.flags & vst3::kFactoryFlagUnicode) != 0},
          {"Classes Discardable", (info.flags & factoryFlagClassesDiscardable) != 0},
          {"Component Non Discardable", (info.flags & factoryFlagComponentNonDiscardable) != 0}}}}},
      {"Classes", Json::array()}};

  const int32_t count = factory->vtbl->countClasses(factory);
  for (int32_t i = 0; i < count; ++i) {
    // One class without a description ends the run. The output has not been opened yet, so an
    // existing file is left as it was.
    const std::optional<loader::ClassDescription> c = loader::describeClass(factory, i);
    if (!c) {
      fprintf(stderr, "moduleinfo: %s: no description of class %d\n", bundle.c_str(), i);
      return 1;
    }
    document["Classes"].push_back(classEntry(*c, vendor));
  }

  // Opening truncates, so it waits until the whole document is built. Binary mode keeps each
  // newline a single byte on Windows too.
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << document.dump(2) << '\n';
  // A failed open or write leaves the stream in a failed state, so this one test covers opening,
  // writing and flushing. Left to the destructor, a late write error would go unnoticed.
  if (!file.flush()) {
    fprintf(stderr, "moduleinfo: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
