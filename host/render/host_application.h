// The context handed to the plug-in's initialize: an IHostApplication that tells its name and
// creates nothing. Plug-ins may ask for it; ours only stores it.
#pragma once

#include "vst3/abi/funknown.h"
#include "vst3/abi/uid.h"
#include "vst3/interface_object.h"

namespace render {

struct IHostApplication;

struct IHostApplicationVtbl {
  vst3::tresult (*queryInterface)(IHostApplication* self, const char* iid, void** obj);
  uint32_t (*addRef)(IHostApplication* self);
  uint32_t (*release)(IHostApplication* self);
  vst3::tresult (*getName)(IHostApplication* self, vst3::char16* name);  // out: 128 units
  vst3::tresult (*createInstance)(IHostApplication* self, char* cid, char* iid, void** obj);
};

static_assert(offsetof(IHostApplicationVtbl, createInstance) == 4 * sizeof(void*));

inline constexpr vst3::Uid iidIHostApplication =
    vst3::makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

struct HostApplication {
  const IHostApplicationVtbl* vtbl;  // first member: the object's address is the interface

  HostApplication();
  vst3::FUnknown* context() { return ratebound::interfaceOf<vst3::FUnknown>(&vtbl); }
};

}  // namespace render
