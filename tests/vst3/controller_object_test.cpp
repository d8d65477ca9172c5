/*
 * Checks the controller as a reference-counted object: how its two interfaces lead to each other,
 * what a new one holds, and how initialize, terminate and the handler change it. Calls go through
 * the function tables as a host would make them, while the record behind them is read directly to
 * see counts and stored pointers. The host wrapper owns the creation reference and releases it at
 * the end of its scope, except in the first test, which counts each reference down by hand.
 */
#include <gtest/gtest.h>

#include "tests/vst3/controller_host.h"
#include "tests/vst3/fake_host/component_handler.h"
#include "tests/vst3/fake_host/memory_stream.h"
#include "vst3/abi/uid.h"

namespace {

using controllertest::ControllerHost;
using controllertest::kMaxRate;

// Neither null nor a real object, so a query that leaves its output alone can be told from one
// that writes null. It is only compared, never followed.
void* const kUnset = reinterpret_cast<void*>(0x1);

TEST(ControllerObject, BothInterfacesShareOneIdentityAndOneCount) {
  ratebound::controller* record = ratebound::controllerCreate();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->refcount, 1u);
  auto* ec = ratebound::controllerAsEditController(record);

  void* midi = kUnset;
  ASSERT_EQ(ec->vtbl->queryInterface(ec, vst3::iidIMidiMapping.bytes, &midi), vst3::kResultOk);
  // The second interface is the address of its own table pointer inside the record, not the
  // record's start, so its functions have to find the record from there.
  EXPECT_EQ(midi, &record->vtblIMidiMapping);
  EXPECT_EQ(record->refcount, 2u);

  // Through the second interface, every name of the first one leads back to the record start.
  auto* mm = static_cast<vst3::IMidiMapping*>(midi);
  for (const vst3::Uid* iid :
       {&vst3::iidFUnknown, &vst3::iidIPluginBase, &vst3::iidIEditController}) {
    void* obj = kUnset;
    EXPECT_EQ(mm->vtbl->queryInterface(mm, iid->bytes, &obj), vst3::kResultOk);
    EXPECT_EQ(obj, record);
    // Each query in the loop raises the count from 2 to 3, and this release through the other
    // interface brings it back.
    EXPECT_EQ(mm->vtbl->release(mm), 2u);
  }
  void* again = kUnset;
  EXPECT_EQ(mm->vtbl->queryInterface(mm, vst3::iidIMidiMapping.bytes, &again), vst3::kResultOk);
  EXPECT_EQ(again, midi);
  EXPECT_EQ(record->refcount, 3u);

  // From 4 the references are given back through alternating interfaces; both tables must act on
  // the same count for the returned values to fall 3, 2, 1, 0.
  EXPECT_EQ(mm->vtbl->addRef(mm), 4u);
  EXPECT_EQ(ec->vtbl->release(ec), 3u);
  EXPECT_EQ(mm->vtbl->release(mm), 2u);
  EXPECT_EQ(ec->vtbl->release(ec), 1u);
  EXPECT_EQ(mm->vtbl->release(mm), 0u);  // freed: the sanitizer build reports a leak otherwise
}

TEST(ControllerObject, RefusesOtherInterfacesWithNullAndNoCount) {
  ControllerHost c;
  auto* record = ratebound::controllerFrom(c.ec);
  auto* mm = ratebound::controllerAsMidiMapping(record);
  // The same refusals are asked of both tables, since each has its own queryInterface entry.
  for (const vst3::Uid* iid : {&vst3::iidIComponent, &vst3::iidIAudioProcessor,
                               &vst3::iidIPluginFactory, &vst3::iidIComponentHandler}) {
    void* obj = kUnset;
    EXPECT_EQ(c.t->queryInterface(c.ec, iid->bytes, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = kUnset;
    EXPECT_EQ(mm->vtbl->queryInterface(mm, iid->bytes, &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
  }
  // Eight refused queries must leave just the reference from creation.
  EXPECT_EQ(record->refcount, 1u);
}

TEST(ControllerObject, StartsWithEveryFieldDefined) {
  ControllerHost c;
  auto* record = ratebound::controllerFrom(c.ec);
  EXPECT_EQ(record->vtblIEditController, &ratebound::controllerVtblIEditController);
  EXPECT_EQ(record->vtblIMidiMapping, &ratebound::controllerVtblIMidiMapping);
  EXPECT_EQ(record->context, nullptr);
  EXPECT_EQ(record->componentHandler, nullptr);
  // Read before any initialize: the default rate, normalized 1.
  EXPECT_EQ(c.plain(), 10000.0);
  EXPECT_EQ(c.t->getParamNormalized(c.ec, kMaxRate), 1.0);
}

TEST(ControllerObject, InitializeOnlyOnceUntilTerminate) {
  ControllerHost c;
  auto* record = ratebound::controllerFrom(c.ec);
  // The contexts serve only as two distinct addresses to compare with the stored pointer.
  vst3::FUnknown context{}, other{};

  EXPECT_EQ(c.t->initialize(c.ec, &context), vst3::kResultOk);
  EXPECT_EQ(c.t->getParamNormalized(c.ec, kMaxRate), 1.0);
  // Moves the value off its default, so that a reset by the refused call below would show.
  EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.5), vst3::kResultOk);
  EXPECT_EQ(c.t->initialize(c.ec, &other), vst3::kResultFalse);
  EXPECT_EQ(record->context, &context);
  EXPECT_EQ(c.plain(), 100.00000000000004);  // a refused initialize changes nothing

  EXPECT_EQ(c.t->terminate(c.ec), vst3::kResultOk);
  EXPECT_EQ(record->context, nullptr);
  // terminate drops the context but keeps the value; the reset to 10000 comes with the next
  // accepted initialize.
  EXPECT_EQ(c.plain(), 100.00000000000004);
  EXPECT_EQ(c.t->initialize(c.ec, &other), vst3::kResultOk);
  EXPECT_EQ(record->context, &other);
  EXPECT_EQ(c.plain(), 10000.0);
  EXPECT_EQ(c.t->terminate(c.ec), vst3::kResultOk);
}

TEST(ControllerObject, InitializeWithoutContextResetsAndStaysOpen) {
  ControllerHost c;
  // Normalized 0 stores 1, the far end of the range, which makes the reset visible.
  EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.0), vst3::kResultOk);
  EXPECT_EQ(c.t->initialize(c.ec, nullptr), vst3::kResultOk);
  EXPECT_EQ(c.plain(), 10000.0);
  vst3::FUnknown context{};
  // A null context does not count as initialized, so this second call is accepted without a
  // terminate between.
  EXPECT_EQ(c.t->initialize(c.ec, &context), vst3::kResultOk);
  EXPECT_EQ(c.t->terminate(c.ec), vst3::kResultOk);
}

TEST(ControllerObject, HoldsOneReferenceToTheCurrentHandler) {
  ControllerHost c;
  fakehost::ComponentHandler h, g;
  auto* record = ratebound::controllerFrom(c.ec);

  EXPECT_EQ(c.t->setComponentHandler(c.ec, h.handler()), vst3::kResultOk);
  // Setting the same handler again must not take a second reference, nor release and retake the
  // first.
  EXPECT_EQ(c.t->setComponentHandler(c.ec, h.handler()), vst3::kResultOk);
  EXPECT_EQ(h.addRefs, 1);
  EXPECT_EQ(h.releases, 0);
  EXPECT_EQ(record->componentHandler, h.handler());

  EXPECT_EQ(c.t->setComponentHandler(c.ec, g.handler()), vst3::kResultOk);
  // Replacing a handler releases the old one once and takes one reference to the new.
  EXPECT_EQ(h.releases, 1);
  EXPECT_EQ(g.addRefs, 1);

  EXPECT_EQ(c.t->setComponentHandler(c.ec, nullptr), vst3::kResultOk);
  // Repeating null must not release the second handler twice.
  EXPECT_EQ(c.t->setComponentHandler(c.ec, nullptr), vst3::kResultOk);
  EXPECT_EQ(g.releases, 1);
  EXPECT_EQ(record->componentHandler, nullptr);

  // Nothing but references: the controller never sends the host an edit or a restart.
  EXPECT_EQ(c.t->setParamNormalized(c.ec, kMaxRate, 0.25), vst3::kResultOk);
  EXPECT_EQ(h.otherCalls + g.otherCalls, 0);
  EXPECT_EQ(h.held() + g.held(), 0);
}

TEST(ControllerObject, TerminateGivesTheHandlerBack) {
  ControllerHost c;
  // Declared after the controller's owner and so destroyed before it: terminate has to give the
  // reference back, or the controller's last release would reach a dead object.
  fakehost::ComponentHandler h;
  vst3::FUnknown context{};
  ASSERT_EQ(c.t->initialize(c.ec, &context), vst3::kResultOk);
  ASSERT_EQ(c.t->setComponentHandler(c.ec, h.handler()), vst3::kResultOk);
  EXPECT_EQ(c.t->terminate(c.ec), vst3::kResultOk);
  EXPECT_EQ(h.held(), 0);
  EXPECT_EQ(ratebound::controllerFrom(c.ec)->componentHandler, nullptr);
  // A second terminate succeeds and finds no handler left to release.
  EXPECT_EQ(c.t->terminate(c.ec), vst3::kResultOk);
  EXPECT_EQ(h.releases, 1);
  EXPECT_EQ(h.otherCalls, 0);
}

TEST(ControllerObject, LastReleaseGivesTheHandlerBack) {
  // Stands outside the inner block because the controller's destruction calls its release.
  fakehost::ComponentHandler h;
  {
    ControllerHost c;
    ASSERT_EQ(c.t->setComponentHandler(c.ec, h.handler()), vst3::kResultOk);
    EXPECT_EQ(h.held(), 1);
  }
  EXPECT_EQ(h.addRefs, 1);
  EXPECT_EQ(h.releases, 1);
  EXPECT_EQ(h.otherCalls, 0);
}

TEST(ControllerObject, OffersNoStateViewOrMidiAssignment) {
  ControllerHost c;
  // Holds a rate within the range, so state read by mistake would change the value from 10000 to
  // 5.
  fakehost::MemoryStream stream(fakehost::floatBytes(5.0f));
  EXPECT_EQ(c.t->setState(c.ec, stream.stream()), vst3::kNotImplemented);
  EXPECT_EQ(c.t->getState(c.ec, stream.stream()), vst3::kNotImplemented);
  EXPECT_EQ(stream.reads + stream.writes, 0);
  EXPECT_EQ(c.plain(), 10000.0);

  EXPECT_EQ(c.t->createView(c.ec, "editor"), nullptr);
  EXPECT_EQ(c.t->createView(c.ec, ""), nullptr);

  auto* mm = ratebound::controllerAsMidiMapping(ratebound::controllerFrom(c.ec));
  for (int16_t cc : {0, 7, 127, 128}) {
    // A recognizable value shows that a refused assignment leaves the output untouched.
    vst3::ParamID id = 0xDEADBEEF;
    EXPECT_EQ(mm->vtbl->getMidiControllerAssignment(mm, 0, 0, cc, &id), vst3::kInvalidArgument);
    EXPECT_EQ(id, 0xDEADBEEFu);
  }
}

}  // namespace
