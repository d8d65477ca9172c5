// Allocation failures of createInstance and of the entry, on the factory and entry code linked
// into this executable, whose malloc and calloc are wrapped (tests/support/wrapped_alloc.h) so that the
// next call can be made to fail.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/vst3/fake_host/memory_stream.h"
#include "tests/vst3/fake_host/parameter_changes.h"
#include "tests/vst3/fake_host/process_block.h"
#include "tests/support/wrapped_alloc.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processing.h"
#include "vst3/class_ids.h"
#include "vst3/exports.h"
#include "vst3/factory.h"
#include "vst3/module_paths.h"
#include "vst3/parameters.h"

namespace {

vst3::IPluginFactory3* factory() { return &ratebound::factory; }

struct Creation {
  const char* what;
  const vst3::Uid& cid;
  const vst3::Uid& iid;
};

TEST(CreateInstanceOutOfMemory, ReportsOutOfMemoryAndLeavesTheOutPointer) {
  const Creation cases[] = {
      {"processor as IComponent", ratebound::dataPluginCID, vst3::iidIComponent},
      {"processor as IAudioProcessor", ratebound::dataPluginCID, vst3::iidIAudioProcessor},
      {"processor as IProcessContextRequirements", ratebound::dataPluginCID,
       vst3::iidIProcessContextRequirements},
      {"controller as IEditController", ratebound::dataControllerCID, vst3::iidIEditController},
      {"controller as FUnknown", ratebound::dataControllerCID, vst3::iidFUnknown},
  };
  for (const Creation& c : cases) {
    SCOPED_TRACE(c.what);
    // Its address is a non-null value that createInstance could not produce itself, so a null
    // written on failure would be noticed too.
    int sentinel = 0;
    void* obj = &sentinel;
    mallocCalls = 0;
    failingMallocs = 1;
    EXPECT_EQ(factory()->vtbl->createInstance(factory(), c.cid.bytes, c.iid.bytes, &obj),
              vst3::kOutOfMemory);
    failingMallocs = 0;
    // One call means the failed allocation was neither retried nor followed by another.
    EXPECT_EQ(mallocCalls, 1);
    EXPECT_EQ(obj, &sentinel);
  }
}

TEST(CreateInstanceOutOfMemory, SucceedsAgainOnceMemoryIsBack) {
  void* obj = nullptr;
  ASSERT_EQ(factory()->vtbl->createInstance(factory(), ratebound::dataPluginCID.bytes,
                                            vst3::iidIComponent.bytes, &obj),
            vst3::kResultOk);
  auto* unknown = static_cast<vst3::FUnknown*>(obj);
  // A new object carries exactly one reference, so a single release brings it to zero.
  EXPECT_EQ(unknown->vtbl->release(unknown), 0u);
}

// This executable is the module file here: the entry finds the directory that holds it.
TEST(EntryOutOfMemory, FailedResourcePathLeavesNothingHeldAndTheNextEntryWorks) {
  // The counts below are absolute, so the test needs a module that has not been entered yet.
  ASSERT_EQ(ratebound::refs, 0);
  mallocCalls = 0;
  failingMallocs = 1;  // x_asprintf's block for the resource path
  EXPECT_FALSE(ModuleEntry(nullptr));
  failingMallocs = 0;
  EXPECT_EQ(mallocCalls, 1);
  // A failed entry must not count, or the single ModuleExit at the end would not bring refs back
  // to 0.
  EXPECT_EQ(ratebound::refs, 0);

  ASSERT_TRUE(ModuleEntry(nullptr));
  EXPECT_EQ(ratebound::refs, 1);
  // The expected paths come from the real location of the executable with links resolved: for
  // /a/b/test, bindir is /a/b and datadir is /a/Resources.
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(std::string(ratebound::bindir), self.parent_path().string());
  EXPECT_EQ(std::string(ratebound::datadir),
            self.parent_path().parent_path().string() + "/Resources");
  EXPECT_TRUE(ModuleExit());
  EXPECT_EQ(ratebound::refs, 0);
}

TEST(XAsprintf, FormatsIntoAnExactlySizedBlockOrReturnsNull) {
  char* text = ratebound::x_asprintf("%s/Resources", "/a/b");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "/a/b/Resources");
  // The block comes from malloc and belongs to the caller.
  free(text);
  failingMallocs = 1;
  EXPECT_EQ(ratebound::x_asprintf("%s/Resources", "/a/b"), nullptr);
  failingMallocs = 0;
}

// The module allocates its two objects and nothing else: a whole session of blocks with
// parameter changes, state hand-over and value texts makes no further call of malloc.
TEST(Allocation, ASessionAllocatesOnlyTheTwoObjects) {
  mallocCalls = 0;
  void* obj = nullptr;
  ASSERT_EQ(factory()->vtbl->createInstance(factory(), ratebound::dataPluginCID.bytes,
                                            vst3::iidIComponent.bytes, &obj),
            vst3::kResultOk);
  auto* component = static_cast<vst3::IComponent*>(obj);
  ASSERT_EQ(factory()->vtbl->createInstance(factory(), ratebound::dataControllerCID.bytes,
                                            vst3::iidIEditController.bytes, &obj),
            vst3::kResultOk);
  auto* edit = static_cast<vst3::IEditController*>(obj);
  // One allocation for each object, so the interfaces are not allocated separately.
  EXPECT_EQ(mallocCalls, 2);

  // This adds a reference to the same component object, which is why audio and component are both
  // released at the end.
  ASSERT_EQ(component->vtbl->queryInterface(component, vst3::iidIAudioProcessor.bytes, &obj),
            vst3::kResultOk);
  auto* audio = static_cast<vst3::IAudioProcessor*>(obj);
  component->vtbl->initialize(component, nullptr);
  edit->vtbl->initialize(edit, nullptr);
  // The calls follow the order of a host: arrangement and setup while inactive, then the buses,
  // then setActive, and processing after that.
  vst3::SpeakerArrangement mono = vst3::kArrMono;
  audio->vtbl->setBusArrangements(audio, &mono, 1, &mono, 1);
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 256, 48000.0};
  audio->vtbl->setupProcessing(audio, &setup);
  component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, 1);
  component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, 1);
  component->vtbl->setActive(component, 1);

  // Only the sample count is given; the layout's defaults supply one mono input bus and one mono
  // output bus. The 256 samples match the maximum announced in the setup.
  fakehost::ProcessBlock block({256});
  block.setInput(std::vector<float>(256, 0.5f));
  fakehost::ParameterChanges changes;
  // Two points inside the block, so the rate changes at sample 100 as well as at the start: 0.5
  // stands for 100 and 0.75 for 1000.
  changes.add(ratebound::paramIdMaxRate, {{0, 0.5}, {100, 0.75}});
  block.setChanges(changes.changes());
  // Taken after the setup, so the final comparison covers processing, state and text calls alone.
  const int before = mallocCalls;
  for (int i = 0; i < 50; ++i) audio->vtbl->process(audio, block.data());

  fakehost::MemoryStream state;
  component->vtbl->getState(component, state.stream());
  // The controller reads from the current position, which getState has moved to the end.
  state.position = 0;
  edit->vtbl->setComponentState(edit, state.stream());
  vst3::String128 text;
  edit->vtbl->getParamStringByValue(edit, ratebound::paramIdMaxRate, 0.3, text);
  double normalized = 0;
  // Reads back the text just written, so both conversions run on a text of the controller's own
  // making.
  edit->vtbl->getParamValueByString(edit, ratebound::paramIdMaxRate, text, &normalized);
  EXPECT_EQ(mallocCalls, before);

  // Teardown mirrors the setup: deactivate, terminate, then give back the three references.
  component->vtbl->setActive(component, 0);
  component->vtbl->terminate(component);
  edit->vtbl->terminate(edit);
  audio->vtbl->release(audio);
  component->vtbl->release(component);
  edit->vtbl->release(edit);
}

}  // namespace
