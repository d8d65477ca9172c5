// The processor's saved state, handed to the controller as a host does after loading a project.
#include <gtest/gtest.h>

#include "tests/vst3/controller_host.h"
#include "tests/vst3/fake_host/memory_stream.h"
#include "vst3/plugin.h"

namespace {

using controllertest::bits;
using controllertest::ControllerHost;
using controllertest::kMaxRate;

struct HandoverCase {
  float restored;     // the rate a project gives the processor
  double normalized;  // what the controller then reports
};

TEST(ControllerStateHandover, ControllerFollowsTheProcessorState) {
  // The rate maps as log10(rate) / 4 kept within 0 and 1: 100 gives 2 / 4 = 0.5, 20000 would give
  // about 1.075 but must come out as 1.0, and 0.5 would be negative but must come out as 0.0.
  const HandoverCase cases[] = {
      {10000.0f, 1.0}, {1.0f, 0.0}, {100.0f, 0.5},
      {20000.0f, 1.0}, {0.5f, 0.0}, {250.0f, ratebound::paramToNormalized(0, 250.0)},
  };
  for (const HandoverCase& k : cases) {
    ratebound::plugin* p = ratebound::pluginCreate();
    ASSERT_NE(p, nullptr);
    vst3::IComponent* component = ratebound::pluginAsComponent(p);
    // Zero-filled, so its vtbl is null: a call that either object made through this context would
    // dereference null.
    vst3::FUnknown context{};
    ASSERT_EQ(component->vtbl->initialize(component, &context), vst3::kResultOk);
    fakehost::MemoryStream project(fakehost::floatBytes(k.restored));
    ASSERT_EQ(component->vtbl->setState(component, project.stream()), vst3::kResultOk);
    fakehost::MemoryStream saved;
    ASSERT_EQ(component->vtbl->getState(component, saved.stream()), vst3::kResultOk);
    EXPECT_EQ(saved.bytes.size(), 4u);

    ControllerHost c;
    ASSERT_EQ(c.t->initialize(c.ec, &context), vst3::kResultOk);
    // getState left the position behind the four bytes it wrote. Without the rewind the controller
    // would read zero bytes.
    saved.position = 0;
    EXPECT_EQ(c.t->setComponentState(c.ec, saved.stream()), vst3::kResultOk);
    EXPECT_EQ(bits(c.t->getParamNormalized(c.ec, kMaxRate)), bits(k.normalized)) << k.restored;
    EXPECT_EQ(c.t->terminate(c.ec), vst3::kResultOk);

    EXPECT_EQ(component->vtbl->terminate(component), vst3::kResultOk);
    // Zero shows that this was the last reference, so nothing above kept or dropped one.
    EXPECT_EQ(component->vtbl->release(component), 0u);
  }
}

}  // namespace
