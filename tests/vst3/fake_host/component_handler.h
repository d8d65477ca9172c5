// An IComponentHandler that counts what is called on it: the controller may only take and give
// back references, so every other call is counted together as a fault to look for. Its first
// three entries are FUnknown's, so the same object also serves as initialize's context, which
// must never be called at all.
#pragma once

#include "vst3/abi/host.h"

namespace fakehost {

struct ComponentHandler {
  const vst3::IComponentHandlerVtbl* vtbl;  // first member: the object's address is the handler
  int addRefs = 0;
  int releases = 0;
  int otherCalls = 0;  // queryInterface, beginEdit, performEdit, endEdit, restartComponent

  ComponentHandler();
  vst3::IComponentHandler* handler() { return reinterpret_cast<vst3::IComponentHandler*>(this); }
  vst3::FUnknown* unknown() { return reinterpret_cast<vst3::FUnknown*>(this); }
  int held() const { return addRefs - releases; }  // references the caller still holds
  int calls() const { return addRefs + releases + otherCalls; }
};

}  // namespace fakehost
