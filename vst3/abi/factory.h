// The plug-in factory and the records through which it describes the vendor and its classes.
#pragma once

#include <stddef.h>

#include "vst3/abi/funknown.h"

namespace vst3 {

// Filled by getFactoryInfo: who made the module. 8-bit texts, zero-terminated.
struct PFactoryInfo {
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32_t flags;
};

inline constexpr int32_t kFactoryFlagUnicode = 16;  // class texts are also offered in UTF-16
inline constexpr int32_t kManyInstances = 0x7FFFFFFF;
inline constexpr uint32_t kClassFlagDistributable = 1;

// Filled by getClassInfo: the basic description of one class.
struct PClassInfo {
  char cid[16];
  int32_t cardinality;
  char8 category[32];
  char8 name[64];
};

// Filled by getClassInfo2: the basic description plus flags, sub-categories and versions.
struct PClassInfo2 {
  char cid[16];
  int32_t cardinality;
  char8 category[32];
  char8 name[64];
  uint32_t classFlags;
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

// Filled by getClassInfoUnicode: as PClassInfo2, with name, vendor and versions in UTF-16.
struct PClassInfoW {
  char cid[16];
  int32_t cardinality;
  char8 category[32];
  char16 name[64];
  uint32_t classFlags;
  char8 subCategories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdkVersion[64];
};

struct IPluginFactory3;

// One table serves IPluginFactory, IPluginFactory2 and IPluginFactory3: each extends the last.
// createInstance's two IDs point to 16 raw bytes; the new object's one reference is the caller's.
struct IPluginFactory3Vtbl {
  tresult (*queryInterface)(IPluginFactory3* self, const char* iid, void** obj);
  uint32_t (*addRef)(IPluginFactory3* self);
  uint32_t (*release)(IPluginFactory3* self);
  tresult (*getFactoryInfo)(IPluginFactory3* self, PFactoryInfo* info);
  int32_t (*countClasses)(IPluginFactory3* self);
  tresult (*getClassInfo)(IPluginFactory3* self, int32_t index, PClassInfo* info);
  tresult (*createInstance)(IPluginFactory3* self, FIDString cid, FIDString iid, void** obj);
  tresult (*getClassInfo2)(IPluginFactory3* self, int32_t index, PClassInfo2* info);
  tresult (*getClassInfoUnicode)(IPluginFactory3* self, int32_t index, PClassInfoW* info);
  tresult (*setHostContext)(IPluginFactory3* self, FUnknown* context);
};

struct IPluginFactory3 {
  const IPluginFactory3Vtbl* vtbl;
};

static_assert(sizeof(PFactoryInfo) == 452 && alignof(PFactoryInfo) == 4);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320 &&
              offsetof(PFactoryInfo, flags) == 448);

static_assert(sizeof(PClassInfo) == 116 && alignof(PClassInfo) == 4);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20 &&
              offsetof(PClassInfo, name) == 52);

static_assert(sizeof(PClassInfo2) == 440 && alignof(PClassInfo2) == 4);
static_assert(offsetof(PClassInfo2, cardinality) == 16 && offsetof(PClassInfo2, category) == 20 &&
              offsetof(PClassInfo2, name) == 52 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
              offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376);

static_assert(sizeof(PClassInfoW) == 696 && alignof(PClassInfoW) == 4);
static_assert(offsetof(PClassInfoW, cardinality) == 16 && offsetof(PClassInfoW, category) == 20 &&
              offsetof(PClassInfoW, name) == 52 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, vendor) == 312 &&
              offsetof(PClassInfoW, version) == 440 && offsetof(PClassInfoW, sdkVersion) == 568);

static_assert(offsetof(IPluginFactory3Vtbl, createInstance) == 6 * sizeof(void*));
static_assert(offsetof(IPluginFactory3Vtbl, getClassInfo2) == 7 * sizeof(void*));
static_assert(offsetof(IPluginFactory3Vtbl, setHostContext) == 9 * sizeof(void*));

}  // namespace vst3
