// FUnknown and IPluginBase: the reference-counted root every interface starts with.
#pragma once

#include <stddef.h>

#include "vst3/abi/base.h"

namespace vst3 {

struct FUnknown;

// Slots 0-2 of every function table. queryInterface stores a counted pointer or null.
struct FUnknownVtbl {
  tresult (*queryInterface)(FUnknown* self, const char* iid, void** obj);
  uint32_t (*addRef)(FUnknown* self);
  uint32_t (*release)(FUnknown* self);
};

// Any interface pointer: the address of a pointer to its function table.
struct FUnknown {
  const FUnknownVtbl* vtbl;
};

struct IPluginBase;

// The host calls initialize once with its context (borrowed, may be null) and terminate at the end.
struct IPluginBaseVtbl {
  tresult (*queryInterface)(IPluginBase* self, const char* iid, void** obj);
  uint32_t (*addRef)(IPluginBase* self);
  uint32_t (*release)(IPluginBase* self);
  tresult (*initialize)(IPluginBase* self, FUnknown* context);
  tresult (*terminate)(IPluginBase* self);
};

struct IPluginBase {
  const IPluginBaseVtbl* vtbl;
};

static_assert(sizeof(FUnknown) == 8);
static_assert(offsetof(FUnknownVtbl, release) == 2 * sizeof(void*));
static_assert(offsetof(IPluginBaseVtbl, terminate) == 4 * sizeof(void*));

}  // namespace vst3
