// Stress: many complete lifetimes of the two objects, and many loads and unloads of the bundle,
// with the process's memory use reported before and after and its growth bounded. A leak of a
// single record per cycle would add megabytes; the bound leaves room for the allocator's noise.
// Sanitized builds run fewer cycles (labelled `stress` all the same): their allocators keep
// freed memory in quarantine, so only the leak checker at exit judges them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "host/module_loader.h"
#include "tests/vst3/fake_host/component_handler.h"
#include "tests/vst3/fake_host/memory_stream.h"
#include "tests/vst3/fake_host/process_block.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processing.h"
#include "vst3/abi/uid.h"
#include "vst3/class_ids.h"
#include "vst3/factory.h"
#include "vst3/parameters.h"

namespace {

#if defined(RATEBOUND_STRESS_REDUCED)
constexpr int objectCycles = 2000;
constexpr int bundleCycles = 50;
constexpr bool measureMemory = false;
#else
constexpr int objectCycles = 100000;
constexpr int bundleCycles = 1000;
constexpr bool measureMemory = true;
#endif
constexpr long growthBoundKiB = 4096;

struct Memory {
  long rssKiB = -1;      // VmRSS: resident now
  long peakKiB = -1;     // VmHWM: the resident peak so far
  size_t heapBytes = 0;  // bytes the allocator has handed out and not got back
};

Memory memoryNow() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:")
      status >> m.rssKiB;
    else if (key == "VmHWM:")
      status >> m.peakKiB;
    std::getline(status, key);
  }
  m.heapBytes = mallinfo2().uordblks;
  return m;
}

void reportAndBound(const char* what, const Memory& before, const Memory& after) {
  std::printf("%s: VmRSS %ld -> %ld KiB, VmHWM %ld -> %ld KiB, heap in use %zu -> %zu bytes\n",
              what, before.rssKiB, after.rssKiB, before.peakKiB, after.peakKiB, before.heapBytes,
              after.heapBytes);
  ASSERT_GT(before.rssKiB, 0);
  ASSERT_GT(before.peakKiB, 0);
  if (!measureMemory) return;
  EXPECT_LT(after.rssKiB - before.rssKiB, growthBoundKiB);
  EXPECT_LT(after.peakKiB - before.peakKiB, growthBoundKiB);
  EXPECT_LT(static_cast<long>(after.heapBytes) - static_cast<long>(before.heapBytes), 64 * 1024);
}

// One lifetime of a processor and a controller as a host runs them, through the given factory.
// Returns false at the first call that does not give the expected result.
bool lifetime(vst3::IPluginFactory3* f, fakehost::ComponentHandler& handler) {
  void* obj = nullptr;
  if (f->vtbl->createInstance(f, ratebound::dataPluginCID.bytes, vst3::iidIComponent.bytes, &obj) !=
      vst3::kResultOk)
    return false;
  auto* component = static_cast<vst3::IComponent*>(obj);
  if (component->vtbl->queryInterface(component, vst3::iidIAudioProcessor.bytes, &obj) !=
      vst3::kResultOk)
    return false;
  auto* audio = static_cast<vst3::IAudioProcessor*>(obj);

  bool ok = component->vtbl->initialize(component, nullptr) == vst3::kResultOk;
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
  ok = ok && audio->vtbl->setupProcessing(audio, &setup) == vst3::kResultOk;
  vst3::SpeakerArrangement mono = vst3::kArrMono;
  ok = ok && audio->vtbl->setBusArrangements(audio, &mono, 1, &mono, 1) == vst3::kResultOk;
  ok = ok &&
       component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, 1) == vst3::kResultOk;
  ok = ok && component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, 1) ==
                 vst3::kResultOk;
  ok = ok && component->vtbl->setActive(component, 1) == vst3::kResultOk;

  fakehost::ProcessBlock block({64});
  for (int i = 0; i < 64; ++i) block.input()[i] = (i / 8) % 2 ? 1.0f : -1.0f;
  ok = ok && audio->vtbl->process(audio, block.data()) == vst3::kResultOk;

  // The processor's state to the controller, as a host hands it over.
  unsigned char state[4] = {};
  fakehost::MemoryStream stream;
  ok = ok && component->vtbl->getState(component, stream.stream()) == vst3::kResultOk;
  std::memcpy(state, stream.bytes.data(), stream.bytes.size() < 4 ? stream.bytes.size() : 4);
  stream.position = 0;

  if (f->vtbl->createInstance(f, ratebound::dataControllerCID.bytes, vst3::iidIEditController.bytes,
                              &obj) != vst3::kResultOk)
    return false;
  auto* edit = static_cast<vst3::IEditController*>(obj);
  ok = ok && edit->vtbl->initialize(edit, nullptr) == vst3::kResultOk;
  ok = ok && edit->vtbl->setComponentHandler(edit, handler.handler()) == vst3::kResultOk;
  ok = ok && edit->vtbl->setComponentState(edit, stream.stream()) == vst3::kResultOk;
  vst3::String128 text;
  ok = ok && edit->vtbl->getParamStringByValue(edit, ratebound::paramIdMaxRate, 0.5, text) ==
                 vst3::kResultOk;
  ok = ok && edit->vtbl->terminate(edit) == vst3::kResultOk;
  ok = ok && edit->vtbl->release(edit) == 0;

  ok = ok && component->vtbl->setActive(component, 0) == vst3::kResultOk;
  ok = ok && component->vtbl->terminate(component) == vst3::kResultOk;
  ok = ok && audio->vtbl->release(audio) == 1;
  ok = ok && component->vtbl->release(component) == 0;
  return ok && state[3] == 0x46;
}

TEST(Stress, ObjectLifetimesLeaveMemoryFlat) {
  fakehost::ComponentHandler handler;
  vst3::IPluginFactory3* f = &ratebound::factory;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(lifetime(f, handler));  // warm the allocator up
  const Memory before = memoryNow();
  for (int i = 0; i < objectCycles; ++i) ASSERT_TRUE(lifetime(f, handler)) << "cycle " << i;
  const Memory after = memoryNow();
  EXPECT_EQ(handler.held(), 0);
  EXPECT_EQ(handler.otherCalls, 0);
  reportAndBound("object lifetimes", before, after);
}

// dlopen, entry, factory, one lifetime, exit and dlclose, as a host scanning and loading again.
TEST(Stress, BundleLoadsLeaveMemoryFlat) {
  fakehost::ComponentHandler handler;
  auto cycle = [&handler]() {
    std::string error;
    std::unique_ptr<loader::LoadedModule> module =
        loader::LoadedModule::open(RATEBOUND_BUNDLE_DIR, &error);
    if (!module) {
      ADD_FAILURE() << error;
      return false;
    }
    const bool ok = lifetime(module->factory(), handler);
    const std::string binary = module->binaryPath();
    module.reset();
    // Really unloaded, so that the next cycle maps the file and runs the first entry afresh.
    void* still = dlopen(binary.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (still) {
      dlclose(still);
      ADD_FAILURE() << binary << " stayed loaded after dlclose";
      return false;
    }
    return ok;
  };
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(cycle());
  const Memory before = memoryNow();
  for (int i = 0; i < bundleCycles; ++i) ASSERT_TRUE(cycle()) << "cycle " << i;
  const Memory after = memoryNow();
  EXPECT_EQ(handler.held(), 0);
  reportAndBound("bundle loads", before, after);
}

}  // namespace
