// A host object that counts every call made on it. It has the IComponentHandler table, whose first
// three entries are FUnknown's, so the same object serves as initialize's context (which must
// never be called) and as the component handler (which may only be counted up and down).
#pragma once

#include <stdint.h>

#include "vst3/abi/host.h"

namespace fuzz {

struct CountingHostObject {
  const vst3::IComponentHandlerVtbl* vtbl;  // first member: the object's address is the interface
  int addRefs = 0;
  int releases = 0;
  int otherCalls = 0;

  CountingHostObject();
  vst3::IComponentHandler* handler() { return reinterpret_cast<vst3::IComponentHandler*>(this); }
  vst3::FUnknown* unknown() { return reinterpret_cast<vst3::FUnknown*>(this); }
  int held() const { return addRefs - releases; }
  int calls() const { return addRefs + releases + otherCalls; }
};

namespace countinghost {

inline CountingHostObject* self(vst3::IComponentHandler* h) {
  return reinterpret_cast<CountingHostObject*>(h);
}
inline vst3::tresult queryInterface(vst3::IComponentHandler* h, const char*, void** obj) {
  ++self(h)->otherCalls;
  *obj = nullptr;
  return vst3::kNoInterface;
}
inline uint32_t addRef(vst3::IComponentHandler* h) {
  return static_cast<uint32_t>(++self(h)->addRefs);
}
inline uint32_t release(vst3::IComponentHandler* h) {
  return static_cast<uint32_t>(++self(h)->releases);
}
inline vst3::tresult beginEdit(vst3::IComponentHandler* h, vst3::ParamID) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}
inline vst3::tresult performEdit(vst3::IComponentHandler* h, vst3::ParamID, vst3::ParamValue) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}
inline vst3::tresult endEdit(vst3::IComponentHandler* h, vst3::ParamID) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}
inline vst3::tresult restartComponent(vst3::IComponentHandler* h, int32_t) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}

inline constexpr vst3::IComponentHandlerVtbl vtbl = {
    queryInterface, addRef, release, beginEdit, performEdit, endEdit, restartComponent};

}  // namespace countinghost

inline CountingHostObject::CountingHostObject() : vtbl(&countinghost::vtbl) {}

}  // namespace fuzz
