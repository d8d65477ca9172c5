// Hostile call orders: what a careless or broken host may do, each with the result it is
// defined to get and without a crash, a leak or an access outside the objects' own memory
// (the asan and valgrind runs of this test see to the last two). Objects come from the factory
// and are reached only through their function tables; the module-entry cases load the bundle.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "fuzz/scripted_stream.h"
#include "host/module_loader.h"
#include "tests/vst3/fake_host/component_handler.h"
#include "tests/vst3/fake_host/memory_stream.h"
#include "tests/vst3/fake_host/process_block.h"
#include "vst3/abi/uid.h"
#include "vst3/class_ids.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/plugin.h"

namespace {

using namespace ratebound;

// Serves both as the maximum announced in setupProcessing and as the length of each block, so no
// block exceeds what was announced.
constexpr int32_t blockSize = 16;

// A processor as the factory hands it out, with its other two interfaces queried.
struct Processor {
  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* audio = nullptr;
  vst3::IProcessContextRequirements* requirements = nullptr;

  // Creation and the two queries each yield one reference, so the object starts with three, one
  // per pointer. The checks are EXPECT because gtest's fatal assertions cannot be used in a
  // constructor.
  Processor() {
    void* obj = nullptr;
    EXPECT_EQ(factory.vtbl->createInstance(&factory, dataPluginCID.bytes, vst3::iidIComponent.bytes,
                                           &obj),
              vst3::kResultOk);
    component = static_cast<vst3::IComponent*>(obj);
    EXPECT_EQ(component->vtbl->queryInterface(component, vst3::iidIAudioProcessor.bytes, &obj),
              vst3::kResultOk);
    audio = static_cast<vst3::IAudioProcessor*>(obj);
    EXPECT_EQ(component->vtbl->queryInterface(component, vst3::iidIProcessContextRequirements.bytes,
                                              &obj),
              vst3::kResultOk);
    requirements = static_cast<vst3::IProcessContextRequirements*>(obj);
  }
  // Gives back one reference through each interface. A test that releases them itself must null
  // the pointers first, or the object would be released again after it is gone.
  ~Processor() {
    if (requirements) requirements->vtbl->release(requirements);
    if (audio) audio->vtbl->release(audio);
    if (component) component->vtbl->release(component);
  }
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;

  vst3::tresult initialize() { return component->vtbl->initialize(component, nullptr); }
  vst3::tresult terminate() { return component->vtbl->terminate(component); }
  // Hands the result back unchecked, because one case expects refusals.
  vst3::tresult setupProcessing(double rate) {
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, blockSize, rate};
    return audio->vtbl->setupProcessing(audio, &setup);
  }
  // The processor needs both directions switched on before it limits anything; with one of them
  // off it stays silent even when active.
  void activateBuses() {
    vst3::SpeakerArrangement mono = vst3::kArrMono;
    EXPECT_EQ(audio->vtbl->setBusArrangements(audio, &mono, 1, &mono, 1), vst3::kResultOk);
    EXPECT_EQ(component->vtbl->activateBus(component, vst3::kAudio, vst3::kInput, 0, 1),
              vst3::kResultOk);
    EXPECT_EQ(component->vtbl->activateBus(component, vst3::kAudio, vst3::kOutput, 0, 1),
              vst3::kResultOk);
  }
  vst3::tresult setActive(bool state) {
    return component->vtbl->setActive(component, state ? 1 : 0);
  }

  // One mono block of a unit step; returns its output, which starts as a NaN marker.
  std::vector<float> processStep() {
    fakehost::ProcessBlock block({blockSize});
    block.setInput(std::vector<float>(blockSize, 1.0f));
    // kResultOk is expected in every call order, even before initialize: a processor that is not
    // ready answers with silence, not with an error code.
    EXPECT_EQ(audio->vtbl->process(audio, block.data()), vst3::kResultOk);
    const std::vector<float>& out = block.output();
    // The buffer is longer than the block, with markers behind it, so only the block's own samples
    // are returned.
    return {out.begin(), out.begin() + blockSize};
  }

  std::vector<uint8_t> state() {
    fakehost::MemoryStream s;
    EXPECT_EQ(component->vtbl->getState(component, s.stream()), vst3::kResultOk);
    return s.bytes;
  }
};

// Holds the single reference that createInstance returned. A test that releases it itself has to
// null edit, as the destructor releases whatever is left there.
struct Controller {
  vst3::IEditController* edit = nullptr;
  Controller() {
    void* obj = nullptr;
    EXPECT_EQ(factory.vtbl->createInstance(&factory, dataControllerCID.bytes,
                                           vst3::iidIEditController.bytes, &obj),
              vst3::kResultOk);
    edit = static_cast<vst3::IEditController*>(obj);
  }
  ~Controller() {
    if (edit) edit->vtbl->release(edit);
  }
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;
};

// Compares bits, so only +0.0 passes: a negative zero fails, and so does a sample that was never
// written and still holds its NaN marker.
bool allSilent(const std::vector<float>& out) {
  return std::all_of(out.begin(), out.end(),
                     [](float y) { return std::bit_cast<uint32_t>(y) == 0; });
}
// The NaN marker is not finite, so this also shows that the whole block was written.
bool allFinite(const std::vector<float>& out) {
  return std::all_of(out.begin(), out.end(), [](float y) { return std::isfinite(y); });
}

const std::vector<uint8_t> defaultState = {0x00, 0x40, 0x1C, 0x46};  // 10000.0f

// --- the processor ---

void processBeforeInitialize() {
  Processor p;
  EXPECT_TRUE(allSilent(p.processStep()));
}

void processBeforeSetActive() {
  Processor p;
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  EXPECT_EQ(p.setupProcessing(48000.0), vst3::kResultOk);
  p.activateBuses();
  // Everything but setActive has been done, so the silence comes from the missing activation
  // alone.
  EXPECT_TRUE(allSilent(p.processStep()));
}

void setActiveWithoutSetupProcessing() {
  Processor p;
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  p.activateBuses();
  EXPECT_EQ(p.setActive(true), vst3::kResultOk);
  const std::vector<float> out = p.processStep();
  EXPECT_TRUE(allFinite(out));
  EXPECT_GT(out[0], 0.0f) << "limited at some default rate, not silent";
  // The input is a constant 1, so the output may rise and then hold but never fall. The exact
  // slope is not checked, because no sample rate was given.
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

void setActiveFalseFirstThenTrueTwice() {
  Processor p;
  // Deactivating an object that was neither initialized nor activated is accepted and must not
  // disturb the normal sequence that follows.
  EXPECT_EQ(p.setActive(false), vst3::kResultOk);
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  EXPECT_EQ(p.setupProcessing(48000.0), vst3::kResultOk);
  p.activateBuses();
  EXPECT_EQ(p.setActive(true), vst3::kResultOk);
  EXPECT_EQ(p.setActive(true), vst3::kResultOk);
  // Written as rate times period, the way the limiter forms its step; 10000.0f / 48000.0f is a
  // single rounding and could differ in the last bit.
  EXPECT_EQ(p.processStep()[0], 10000.0f * (1.0f / 48000.0f));
}

void terminateTwiceThenInitialize() {
  Processor p;
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  EXPECT_EQ(p.terminate(), vst3::kResultOk);
  // A second terminate is accepted like the first, and initialize must still succeed after it.
  EXPECT_EQ(p.terminate(), vst3::kResultOk);
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  EXPECT_EQ(p.state(), defaultState);
}

void initializeAfterTerminateRestoresTheDefault() {
  Processor p;
  // Stands in as the host context because it counts the calls made to it; its role as a component
  // handler is not used here.
  fakehost::ComponentHandler context;
  EXPECT_EQ(p.component->vtbl->initialize(p.component, context.unknown()), vst3::kResultOk);
  // 250 differs from the default, so the comparison at the end can tell a real reset from a state
  // that was never changed.
  fakehost::MemoryStream rate(fakehost::floatBytes(250.0f));
  EXPECT_EQ(p.component->vtbl->setState(p.component, rate.stream()), vst3::kResultOk);
  EXPECT_EQ(p.component->vtbl->initialize(p.component, context.unknown()), vst3::kResultFalse)
      << "still initialized";
  EXPECT_EQ(p.terminate(), vst3::kResultOk);
  EXPECT_EQ(p.component->vtbl->initialize(p.component, context.unknown()), vst3::kResultOk);
  EXPECT_EQ(p.state(), defaultState);
  EXPECT_EQ(context.calls(), 0) << "the context is borrowed, never called";
}

void processAfterTerminate() {
  Processor p;
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  EXPECT_EQ(p.setupProcessing(48000.0), vst3::kResultOk);
  p.activateBuses();
  EXPECT_EQ(p.setActive(true), vst3::kResultOk);
  EXPECT_EQ(p.terminate(), vst3::kResultOk);
  // Terminated while still active. Both silence and limited audio pass; what is ruled out is a
  // NaN, an infinity or a sample left unwritten.
  EXPECT_TRUE(allFinite(p.processStep()));
}

// Refused sample rates keep the last good one: the first step of a unit step is rate / 48000.
void refusedSampleRatesKeepTheRate() {
  Processor p;
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  EXPECT_EQ(p.setupProcessing(48000.0), vst3::kResultOk);
  // Zero and infinity are here because the limiter works with the sample period: the one would
  // make it infinite, the other zero, which would freeze the output.
  for (double bad : {std::nan(""), 0.0, -0.0, -44100.0, HUGE_VAL, -HUGE_VAL})
    EXPECT_EQ(p.setupProcessing(bad), vst3::kInvalidArgument) << bad;
  p.activateBuses();
  EXPECT_EQ(p.setActive(true), vst3::kResultOk);
  EXPECT_EQ(p.processStep()[0], 10000.0f * (1.0f / 48000.0f));
}

// Three interfaces, released in each of the six orders: the counts go 2, 1, 0 whichever goes last.
void processorReleasedThroughEachInterfaceInEveryOrder() {
  // The sorted start matters: next_permutation returns false after the last ordering, so starting
  // from any other one would leave some of the six out.
  std::array<int, 3> order = {0, 1, 2};
  do {
    Processor p;
    std::array<uint32_t (*)(Processor&), 3> releases = {
        [](Processor& x) { return x.component->vtbl->release(x.component); },
        [](Processor& x) { return x.audio->vtbl->release(x.audio); },
        [](Processor& x) { return x.requirements->vtbl->release(x.requirements); },
    };
    // Three references are held, so the first release reports 2 left and the third reports 0.
    uint32_t expected = 2;
    for (int which : order) EXPECT_EQ(releases[static_cast<size_t>(which)](p), expected--);
    // The object is gone by now; nulling the pointers keeps the destructor from releasing it
    // again.
    p.component = nullptr;
    p.audio = nullptr;
    p.requirements = nullptr;
  } while (std::next_permutation(order.begin(), order.end()));
}

// --- the controller ---

void controllerReleasedThroughEachInterfaceInEitherOrder() {
  for (bool midiFirst : {false, true}) {
    Controller c;
    void* obj = nullptr;
    // The query adds a second reference to the same object, so the first release reports 1 and the
    // second 0, whichever interface goes first.
    ASSERT_EQ(c.edit->vtbl->queryInterface(c.edit, vst3::iidIMidiMapping.bytes, &obj),
              vst3::kResultOk);
    auto* midi = static_cast<vst3::IMidiMapping*>(obj);
    if (midiFirst) {
      EXPECT_EQ(midi->vtbl->release(midi), 1u);
      EXPECT_EQ(c.edit->vtbl->release(c.edit), 0u);
    } else {
      EXPECT_EQ(c.edit->vtbl->release(c.edit), 1u);
      EXPECT_EQ(midi->vtbl->release(midi), 0u);
    }
    c.edit = nullptr;
  }
}

void sameComponentHandlerTwiceThenTerminate() {
  Controller c;
  // Declared after the controller and therefore destroyed before it, so the controller must have
  // let go of it by the end of the test; terminate sees to that.
  fakehost::ComponentHandler h;
  EXPECT_EQ(c.edit->vtbl->initialize(c.edit, nullptr), vst3::kResultOk);
  EXPECT_EQ(c.edit->vtbl->setComponentHandler(c.edit, h.handler()), vst3::kResultOk);
  EXPECT_EQ(c.edit->vtbl->setComponentHandler(c.edit, h.handler()), vst3::kResultOk);
  // Setting the handler that is already held takes no second reference, which is why a single
  // release in terminate is enough to balance it.
  EXPECT_EQ(h.addRefs, 1);
  EXPECT_EQ(c.edit->vtbl->terminate(c.edit), vst3::kResultOk);
  EXPECT_EQ(h.held(), 0) << "terminate gives the handler back";
  EXPECT_EQ(c.edit->vtbl->terminate(c.edit), vst3::kResultOk);
  // The second terminate finds no handler left, so the count stays at one.
  EXPECT_EQ(h.releases, 1);
  EXPECT_EQ(h.otherCalls, 0);
}

void componentHandlerHeldAtTheLastRelease() {
  // Lives outside the inner scope because the controller's last release, in its destructor, still
  // calls it, and its count is read after that.
  fakehost::ComponentHandler h;
  {
    Controller c;
    EXPECT_EQ(c.edit->vtbl->setComponentHandler(c.edit, h.handler()), vst3::kResultOk);
    EXPECT_EQ(h.held(), 1);
  }
  EXPECT_EQ(h.held(), 0) << "the last release gives the handler back";
}

void controllerUsedBeforeInitializeAndAfterTerminate() {
  Controller c;
  // Normalized 1.0 stands for the rate of 10000, and 0.0, expected further down, for the rate of
  // 1.
  EXPECT_EQ(c.edit->vtbl->getParamNormalized(c.edit, paramIdMaxRate), 1.0)
      << "the default from the start";
  EXPECT_EQ(c.edit->vtbl->terminate(c.edit), vst3::kResultOk);
  fakehost::MemoryStream rate(fakehost::floatBytes(1.0f));
  EXPECT_EQ(c.edit->vtbl->setComponentState(c.edit, rate.stream()), vst3::kResultOk);
  EXPECT_EQ(c.edit->vtbl->getParamNormalized(c.edit, paramIdMaxRate), 0.0);
  // initialize puts the default back, replacing the rate of 1 that was accepted after terminate.
  EXPECT_EQ(c.edit->vtbl->initialize(c.edit, nullptr), vst3::kResultOk);
  EXPECT_EQ(c.edit->vtbl->getParamNormalized(c.edit, paramIdMaxRate), 1.0);
  EXPECT_EQ(c.edit->vtbl->terminate(c.edit), vst3::kResultOk);
  EXPECT_EQ(c.edit->vtbl->setParamNormalized(c.edit, paramIdMaxRate, 0.5), vst3::kResultOk);
}

// A stream that reports 4 bytes but delivers 2: the objects take what their buffer holds, and
// whatever they make of it, the value stays a rate in range. Under valgrind this also shows that
// neither reads a byte it never initialized.
void streamClaimsMoreThanItDelivered() {
  fuzz::ScriptedStream s;
  s.contentSize = 2;
  s.content[0] = 0x00;
  s.content[1] = 0x40;
  s.count = fuzz::ScriptedStream::Count::lie;
  s.reportedCount = 4;

  Processor p;
  EXPECT_EQ(p.initialize(), vst3::kResultOk);
  const vst3::tresult r = p.component->vtbl->setState(p.component, s.stream());
  // Both results are allowed, as the two missing bytes depend on what the buffer held before; the
  // range check below is what counts.
  EXPECT_TRUE(r == vst3::kResultOk || r == vst3::kResultFalse);
  const std::vector<uint8_t> bytes = p.state();
  ASSERT_EQ(bytes.size(), 4u);
  float rate;
  std::memcpy(&rate, bytes.data(), 4);
  // A NaN fails both comparisons, so this rejects it along with values outside the range.
  EXPECT_TRUE(rate >= 1.0f && rate <= 10000.0f) << rate;

  Controller c;
  EXPECT_EQ(c.edit->vtbl->initialize(c.edit, nullptr), vst3::kResultOk);
  const vst3::tresult rc = c.edit->vtbl->setComponentState(c.edit, s.stream());
  EXPECT_TRUE(rc == vst3::kResultOk || rc == vst3::kResultFalse);
  const double normalized = c.edit->vtbl->getParamNormalized(c.edit, paramIdMaxRate);
  EXPECT_TRUE(normalized >= 0.0 && normalized <= 1.0) << normalized;
}

// --- the module entry, on the bundle as a host loads it ---

struct RawModule {
  // Must stay the first member: members are initialized in the order of declaration, and the three
  // lookups below use the handle.
  void* handle =
      dlopen(loader::moduleBinaryPath(RATEBOUND_BUNDLE_DIR).c_str(), RTLD_LAZY | RTLD_LOCAL);
  bool (*entry)(void*) = handle ? reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"))
                                : nullptr;
  bool (*exit)() = handle ? reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")) : nullptr;
  vst3::IPluginFactory3* (*getFactory)() =
      handle ? reinterpret_cast<vst3::IPluginFactory3* (*)()>(dlsym(handle, "GetPluginFactory"))
             : nullptr;

  // Runs after the lookups, so one check covers a failed load and a missing symbol. It cannot end
  // the test, which is why the cases test the handle themselves.
  RawModule() { EXPECT_TRUE(handle && entry && exit && getFactory) << dlerror(); }
  ~RawModule() {
    if (handle) dlclose(handle);
  }
  RawModule(const RawModule&) = delete;
  RawModule& operator=(const RawModule&) = delete;

  // The factory works whatever the entry count: it makes and frees a processor.
  void useFactory() {
    vst3::IPluginFactory3* f = getFactory();
    ASSERT_NE(f, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(f->vtbl->createInstance(f, dataPluginCID.bytes, vst3::iidIComponent.bytes, &obj),
              vst3::kResultOk);
    auto* c = static_cast<vst3::IComponent*>(obj);
    EXPECT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
    EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultOk);
    // The object was created with one reference and nothing else was queried, so this release must
    // be the last.
    EXPECT_EQ(c->vtbl->release(c), 0u);
  }
};

void exitWithoutEntry() {
  RawModule m;
  // The constructor has already recorded the failure; going on would call through null function
  // pointers.
  if (!m.handle) return;
  EXPECT_FALSE(m.exit()) << "no entry was outstanding: nothing is freed";
  m.useFactory();
  EXPECT_TRUE(m.entry(m.handle)) << "matches the stray exit";
  EXPECT_TRUE(m.entry(m.handle)) << "the real first entry";
  m.useFactory();
  // The second of two exits against two entries, so the module is balanced again before it is
  // unloaded.
  EXPECT_TRUE(m.exit()) << "the last exit";
}

void entryAfterTheLastExit() {
  RawModule m;
  if (!m.handle) return;
  // Fetched before any entry. The same pointer must come back after each exit, so a host that kept
  // it can go on using it.
  vst3::IPluginFactory3* before = m.getFactory();
  m.useFactory();
  EXPECT_TRUE(m.entry(m.handle));
  EXPECT_TRUE(m.exit());
  EXPECT_EQ(m.getFactory(), before);
  m.useFactory();
  EXPECT_TRUE(m.entry(m.handle)) << "the directories are found again";
  m.useFactory();
  EXPECT_TRUE(m.exit());
  EXPECT_EQ(m.getFactory(), before);
}

struct CallOrder {
  const char* name;
  void (*run)();
};

// A new case needs a function and a row here. gtest uses the name as part of the test's name, so
// it has to be unique and made of letters, digits and underscores.
const CallOrder callOrders[] = {
    {"ProcessBeforeInitialize", processBeforeInitialize},
    {"ProcessBeforeSetActive", processBeforeSetActive},
    {"SetActiveWithoutSetupProcessing", setActiveWithoutSetupProcessing},
    {"SetActiveFalseFirstThenTrueTwice", setActiveFalseFirstThenTrueTwice},
    {"TerminateTwiceThenInitialize", terminateTwiceThenInitialize},
    {"InitializeAfterTerminateRestoresTheDefault", initializeAfterTerminateRestoresTheDefault},
    {"ProcessAfterTerminate", processAfterTerminate},
    {"RefusedSampleRatesKeepTheRate", refusedSampleRatesKeepTheRate},
    {"ProcessorReleasedThroughEachInterfaceInEveryOrder",
     processorReleasedThroughEachInterfaceInEveryOrder},
    {"ControllerReleasedThroughEachInterfaceInEitherOrder",
     controllerReleasedThroughEachInterfaceInEitherOrder},
    {"SameComponentHandlerTwiceThenTerminate", sameComponentHandlerTwiceThenTerminate},
    {"ComponentHandlerHeldAtTheLastRelease", componentHandlerHeldAtTheLastRelease},
    {"ControllerUsedBeforeInitializeAndAfterTerminate",
     controllerUsedBeforeInitializeAndAfterTerminate},
    {"StreamClaimsMoreThanItDelivered", streamClaimsMoreThanItDelivered},
    {"ExitWithoutEntry", exitWithoutEntry},
    {"EntryAfterTheLastExit", entryAfterTheLastExit},
};

// gtest finds this through the argument's namespace, so it has to stay beside CallOrder; without
// it, failures would show the struct as raw bytes.
void PrintTo(const CallOrder& order, std::ostream* os) { *os << order.name; }

class HostileCallOrder : public ::testing::TestWithParam<CallOrder> {};

TEST_P(HostileCallOrder, GetsItsDefinedResult) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Reliability, HostileCallOrder, ::testing::ValuesIn(callOrders),
                         [](const ::testing::TestParamInfo<CallOrder>& info) {
                           return info.param.name;
                         });

}  // namespace
