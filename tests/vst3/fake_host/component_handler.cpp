/*
 * Implements the handler's function table as plain functions that cast the interface pointer back
 * to the ComponentHandler and raise one of its counters. Edit and restart calls still report
 * success, so an unwanted call shows up in otherCalls and not as an error to the caller.
 */
#include "tests/vst3/fake_host/component_handler.h"

namespace fakehost {

namespace {

ComponentHandler* self(vst3::IComponentHandler* h) {
  return reinterpret_cast<ComponentHandler*>(h);
}

vst3::tresult queryInterface(vst3::IComponentHandler* h, const char*, void** obj) {
  ++self(h)->otherCalls;
  *obj = nullptr;
  return vst3::kNoInterface;
}
// The handler lives as long as the test that owns it: the counts are only recorded.
uint32_t addRef(vst3::IComponentHandler* h) { return static_cast<uint32_t>(++self(h)->addRefs); }
// Returns the running total of releases, not the references left, so the result says nothing about
// lifetime.
uint32_t release(vst3::IComponentHandler* h) { return static_cast<uint32_t>(++self(h)->releases); }
vst3::tresult beginEdit(vst3::IComponentHandler* h, vst3::ParamID) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}
vst3::tresult performEdit(vst3::IComponentHandler* h, vst3::ParamID, vst3::ParamValue) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}
vst3::tresult endEdit(vst3::IComponentHandler* h, vst3::ParamID) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}
vst3::tresult restartComponent(vst3::IComponentHandler* h, int32_t) {
  ++self(h)->otherCalls;
  return vst3::kResultOk;
}

// The entries are positional and must keep the order of IComponentHandlerVtbl.
const vst3::IComponentHandlerVtbl componentHandlerVtbl = {
    queryInterface, addRef, release, beginEdit, performEdit, endEdit, restartComponent};

}  // namespace

ComponentHandler::ComponentHandler() : vtbl(&componentHandlerVtbl) {}

}  // namespace fakehost
