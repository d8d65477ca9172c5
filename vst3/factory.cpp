#include "vst3/factory.h"

#include <string.h>

#include "core/product.h"
#include "vst3/class_ids.h"
#include "vst3/controller.h"
#include "vst3/module_variant.h"
#include "vst3/parameters.h"
#include "vst3/plugin.h"

namespace ratebound {

// Each name is written once and joined to the u"" prefix, so the 8-bit and UTF-16 class texts
// cannot drift apart.
#define RATEBOUND_CONTROLLER_NAME RATEBOUND_PRODUCT_NAME " Controller"
#define RATEBOUND_STEREO_CONTROLLER_NAME RATEBOUND_STEREO_PRODUCT_NAME " Controller"
// The version is the project's, from CMakeLists.txt (vst3/CMakeLists.txt passes it in).
#ifndef RATEBOUND_CLASS_VERSION
#error "RATEBOUND_CLASS_VERSION comes from the build: the project's version"
#endif

const vst3::char16 dataProductNameW[64] = u"" RATEBOUND_PRODUCT_NAME;
const vst3::char16 dataVST3ControllerNameW[64] = u"" RATEBOUND_CONTROLLER_NAME;
const vst3::char16 dataStereoProductNameW[64] = u"" RATEBOUND_STEREO_PRODUCT_NAME;
const vst3::char16 dataStereoControllerNameW[64] = u"" RATEBOUND_STEREO_CONTROLLER_NAME;
const vst3::char16 dataProductVersionW[64] = u"" RATEBOUND_CLASS_VERSION;
const vst3::char16 dataVST3SDKVersionW[64] = u"VST 3.7.9";

namespace {

using vst3::tresult;

constexpr const char* vendorName = RATEBOUND_VENDOR_NAME;
constexpr const char* vendorUrl = RATEBOUND_VENDOR_URL;
constexpr const char* vendorEmail = RATEBOUND_VENDOR_EMAIL;

constexpr const char* classVersion = RATEBOUND_CLASS_VERSION;
constexpr const char* classSdkVersion = "VST VST 3.7.9 | Marlo";

}  // namespace

// What the two modules' factories tell hosts apart: the class IDs, names and subcategories, the
// channels of the buses and the parameter's texts. Every other field is the same in both.
constinit const ModuleVariant monoModule = {
    {
        {&dataPluginCID, "Audio Module Class", RATEBOUND_PRODUCT_NAME, dataProductNameW,
         vst3::kClassFlagDistributable, "Fx"},
        {&dataControllerCID, "Component Controller Class", RATEBOUND_CONTROLLER_NAME,
         dataVST3ControllerNameW, 0, ""},
    },
    1,
    parameterInfo,
};

constinit const ModuleVariant stereoModule = {
    {
        {&dataStereoPluginCID, "Audio Module Class", RATEBOUND_STEREO_PRODUCT_NAME,
         dataStereoProductNameW, vst3::kClassFlagDistributable, "Fx|Stereo"},
        {&dataStereoControllerCID, "Component Controller Class", RATEBOUND_STEREO_CONTROLLER_NAME,
         dataStereoControllerNameW, 0, ""},
    },
    2,
    stereoParameterInfo,
};

namespace {

// The host's record may hold anything behind the text: only the text and its terminator are
// written, never the rest of the field.
void copyText(char* field, const char* text) { memcpy(field, text, strlen(text) + 1); }

// Each module hands out one of the two factory records; the record is the module's identity.
const ModuleVariant& variantOf(vst3::IPluginFactory3* self) {
  return self == &stereoFactory ? stereoModule : monoModule;
}

const ClassEntry* classAt(vst3::IPluginFactory3* self, int32_t index) {
  return index == 0 || index == 1 ? &variantOf(self).classes[index] : nullptr;
}

// The fields all three class-info records begin with.
template <typename Info>
void fillClassBasics(Info* info, const ClassEntry& entry) {
  memcpy(info->cid, entry.cid->bytes, 16);
  info->cardinality = vst3::kManyInstances;
  copyText(info->category, entry.category);
}

tresult factoryQueryInterface(vst3::IPluginFactory3* self, const char* iid, void** obj) {
  if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, vst3::iidIPluginFactory) ||
      vst3::uidEqual(iid, vst3::iidIPluginFactory2) ||
      vst3::uidEqual(iid, vst3::iidIPluginFactory3)) {
    *obj = self;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

// The factory lives as long as the module: counting references would change nothing.
uint32_t factoryAddRef(vst3::IPluginFactory3*) { return 1; }
uint32_t factoryRelease(vst3::IPluginFactory3*) { return 1; }

tresult factoryGetFactoryInfo(vst3::IPluginFactory3*, vst3::PFactoryInfo* info) {
  copyText(info->vendor, vendorName);
  copyText(info->url, vendorUrl);
  copyText(info->email, vendorEmail);
  info->flags = vst3::kFactoryFlagUnicode;
  return vst3::kResultOk;
}

int32_t factoryCountClasses(vst3::IPluginFactory3*) { return 2; }

tresult factoryGetClassInfo(vst3::IPluginFactory3* self, int32_t index, vst3::PClassInfo* info) {
  const ClassEntry* entry = classAt(self, index);
  if (!entry) return vst3::kInvalidArgument;
  fillClassBasics(info, *entry);
  copyText(info->name, entry->name);
  return vst3::kResultOk;
}

tresult factoryGetClassInfo2(vst3::IPluginFactory3* self, int32_t index, vst3::PClassInfo2* info) {
  const ClassEntry* entry = classAt(self, index);
  if (!entry) return vst3::kInvalidArgument;
  fillClassBasics(info, *entry);
  copyText(info->name, entry->name);
  info->classFlags = entry->classFlags;
  copyText(info->subCategories, entry->subCategories);
  copyText(info->vendor, "");
  copyText(info->version, classVersion);
  copyText(info->sdkVersion, classSdkVersion);
  return vst3::kResultOk;
}

tresult factoryGetClassInfoUnicode(vst3::IPluginFactory3* self, int32_t index,
                                   vst3::PClassInfoW* info) {
  const ClassEntry* entry = classAt(self, index);
  if (!entry) return vst3::kInvalidArgument;
  fillClassBasics(info, *entry);
  // The UTF-16 texts go in as whole fields, zero units up to the end; the empty vendor is one
  // zero unit and leaves the rest of its field alone.
  memcpy(info->name, entry->nameW, sizeof info->name);
  info->classFlags = entry->classFlags;
  copyText(info->subCategories, entry->subCategories);
  info->vendor[0] = 0;
  memcpy(info->version, dataProductVersionW, sizeof info->version);
  memcpy(info->sdkVersion, dataVST3SDKVersionW, sizeof info->sdkVersion);
  return vst3::kResultOk;
}

// Which member of a new record the requested interface is; decided before anything is
// allocated, so that a refused interface costs nothing and leaves *obj as it was.
enum class Slot { none, component, audioProcessor, processContextRequirements };

Slot pluginSlot(const char* iid) {
  if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, vst3::iidIPluginBase) ||
      vst3::uidEqual(iid, vst3::iidIComponent))
    return Slot::component;
  if (vst3::uidEqual(iid, vst3::iidIAudioProcessor)) return Slot::audioProcessor;
  if (vst3::uidEqual(iid, vst3::iidIProcessContextRequirements))
    return Slot::processContextRequirements;
  return Slot::none;
}

// Every accepted ID gives the record's first member. IMidiMapping is deliberately not offered
// here: a host gets it from the controller's own queryInterface.
bool controllerAccepts(const char* iid) {
  return vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, vst3::iidIPluginBase) ||
         vst3::uidEqual(iid, vst3::iidIEditController);
}

tresult factoryCreateInstance(vst3::IPluginFactory3* self, vst3::FIDString cid, vst3::FIDString iid,
                              void** obj) {
  const ModuleVariant& variant = variantOf(self);
  if (vst3::uidEqual(cid, *variant.classes[0].cid)) {
    const Slot slot = pluginSlot(iid);
    if (slot == Slot::none) return vst3::kNoInterface;
    plugin* p = pluginCreate(variant);
    if (!p) return vst3::kOutOfMemory;
    switch (slot) {
      case Slot::component:
        *obj = pluginAsComponent(p);
        break;
      case Slot::audioProcessor:
        *obj = pluginAsAudioProcessor(p);
        break;
      default:
        *obj = pluginAsProcessContextRequirements(p);
        break;
    }
    return vst3::kResultOk;
  }
  if (vst3::uidEqual(cid, *variant.classes[1].cid)) {
    if (!controllerAccepts(iid)) return vst3::kNoInterface;
    controller* c = controllerCreate(variant);
    if (!c) return vst3::kOutOfMemory;
    *obj = controllerAsEditController(c);
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

tresult factorySetHostContext(vst3::IPluginFactory3*, vst3::FUnknown*) {
  return vst3::kNotImplemented;
}

}  // namespace

const vst3::IPluginFactory3Vtbl factoryVtbl = {
    factoryQueryInterface,      factoryAddRef,         factoryRelease,        factoryGetFactoryInfo,
    factoryCountClasses,        factoryGetClassInfo,   factoryCreateInstance, factoryGetClassInfo2,
    factoryGetClassInfoUnicode, factorySetHostContext,
};

constinit vst3::IPluginFactory3 factory = {&factoryVtbl};
constinit vst3::IPluginFactory3 stereoFactory = {&factoryVtbl};

}  // namespace ratebound
