// The macOS slice of this processor, run through the test Mach-O loader: what the shared
// end-to-end tests cannot see from loader::LoadedModule (the image itself, the raw entry and exit,
// the folders the entry finds, the control register, long random sessions, the value texts),
// and the loader's refusals of what it does not handle.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/fp_mode.h"
#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_fast.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/vst3/fake_host/memory_stream.h"
#include "tests/vst3/fake_host/parameter_changes.h"
#include "tests/vst3/fake_host/process_block.h"
#include "tests/support/fp_control_scope.h"
#include "tests/loaders/macho/format.h"
#include "tests/loaders/macho/image.h"
#include "tests/loaders/macho/stand_ins.h"
#include "tests/vst3/module_bundle.h"
#include "tests/support/file_patch.h"
#include "tests/support/scratch_dir.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processing.h"
#include "vst3/abi/uid.h"
#include "vst3/factory.h"
#include "vst3/parameters.h"

namespace {

namespace fs = std::filesystem;
using moduletest::bundleBinary;
using moduletest::bundleDir;
using ratebound::fpControl;
using ratebound::fpControlRead;
using ratebound::fpFlagBits;
using ratebound::fpFlushBits;

std::vector<std::string> heldStrings() {
  std::vector<std::string> texts;
  for (const void* block : macho::liveBlocks()) texts.emplace_back(static_cast<const char*>(block));
  return texts;
}

TEST(MachoImage, MapsTheSliceWithExactlyTheFourExports) {
  std::string error;
  auto image = macho::Image::load(bundleBinary(), &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->exportNames(), (std::vector<std::string>{"_GetPluginFactory", "_TCharToD",
                                                            "_bundleEntry", "_bundleExit"}));
  macho::Header64 header;
  memcpy(&header, image->header(), sizeof header);
  EXPECT_EQ(header.magic, macho::magic64);
  EXPECT_EQ(header.cpuType, macho::archStandIns.cpuType);
  // dladdr's view: the exports lie in the image, the test's own code does not.
  EXPECT_EQ(macho::Image::containing(image->symbol("GetPluginFactory")), image.get());
  EXPECT_EQ(macho::Image::containing(reinterpret_cast<void*>(&heldStrings)), nullptr);
  EXPECT_EQ(image->symbol("ModuleEntry"), nullptr);
}

// Each raw load is a fresh image with the entry's state zeroed, as a first dlopen on a Mac.
struct RawSlice {
  RawSlice() {
    std::string error;
    image = macho::Image::load(bundleBinary(), &error);
    EXPECT_TRUE(image) << error;
    if (!image) return;
    entry = reinterpret_cast<bool (*)(void*)>(image->symbol("bundleEntry"));
    exit = reinterpret_cast<bool (*)()>(image->symbol("bundleExit"));
    getFactory = reinterpret_cast<vst3::IPluginFactory3* (*)()>(image->symbol("GetPluginFactory"));
  }
  bool loaded() const { return entry && exit && getFactory; }
  std::unique_ptr<macho::Image> image;
  bool (*entry)(void*) = nullptr;
  bool (*exit)() = nullptr;
  vst3::IPluginFactory3* (*getFactory)() = nullptr;
};

// The first entry finds the bundle's two folders through dladdr and realpath, and the last exit
// gives both strings back; the slice's heap blocks are visible through the allocation stand-ins.
TEST(MachoEntry, FirstEntryHoldsTheBundlesFoldersUntilTheLastExit) {
  ASSERT_TRUE(macho::liveBlocks().empty());
  RawSlice slice;
  ASSERT_TRUE(slice.loaded());
  const std::string bundle = fs::canonical(bundleDir).string();
  const std::vector<std::string> folders = {bundle + "/Contents/MacOS",
                                            bundle + "/Contents/Resources"};
  ASSERT_TRUE(slice.entry(nullptr));
  EXPECT_EQ(heldStrings(), folders);
  EXPECT_TRUE(slice.entry(nullptr));
  EXPECT_EQ(macho::liveBlocks().size(), 2u) << "a nested entry computes nothing";
  EXPECT_TRUE(slice.exit()) << "one reference remains";
  EXPECT_EQ(heldStrings(), folders);
  EXPECT_TRUE(slice.exit()) << "the last exit frees the folders";
  EXPECT_TRUE(macho::liveBlocks().empty());
  EXPECT_TRUE(slice.entry(nullptr)) << "entered again after the last exit";
  EXPECT_EQ(heldStrings(), folders);
  EXPECT_TRUE(slice.exit());
  EXPECT_TRUE(macho::liveBlocks().empty());
}

TEST(MachoEntry, ExitWithoutEntryFailsAndTheFactoryStaysTheSame) {
  RawSlice slice;
  ASSERT_TRUE(slice.loaded());
  vst3::IPluginFactory3* before = slice.getFactory();
  ASSERT_NE(before, nullptr);
  EXPECT_FALSE(slice.exit()) << "no entry was outstanding";
  EXPECT_TRUE(macho::liveBlocks().empty());
  EXPECT_EQ(before->vtbl->countClasses(before), 2);
  EXPECT_EQ(slice.getFactory(), before);
}

// A bundle reached through a symbolic link finds the folders of the link's target.
TEST(MachoEntry, ABundleBehindASymbolicLinkFindsItsTargetsFolders) {
  ScratchDir scratch("ratebound-macho");
  ASSERT_FALSE(scratch.path().empty());
  const std::string link = scratch.path() + "/ratebound.vst3";
  const std::string bundle = fs::canonical(bundleDir).string();
  fs::create_directory_symlink(bundle, link);
  std::string error;
  auto module = loader::LoadedModule::open(link, &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->binaryPath(), link + "/Contents/MacOS/ratebound");
  EXPECT_EQ(heldStrings(),
            (std::vector<std::string>{bundle + "/Contents/MacOS", bundle + "/Contents/Resources"}));
  module.reset();
  EXPECT_TRUE(macho::liveBlocks().empty()) << "the loader's exit freed the folders";
}

// A processor from a factory, started as a host starts it, mono in and out.
class Session {
 public:
  Session(vst3::IPluginFactory3* factory, double sampleRate) {
    vst3::PClassInfo info{};
    EXPECT_EQ(factory->vtbl->getClassInfo(factory, 0, &info), vst3::kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(factory->vtbl->createInstance(factory, info.cid, vst3::iidIComponent.bytes, &obj),
              vst3::kResultOk);
    component_ = static_cast<vst3::IComponent*>(obj);
    if (!component_) return;
    obj = nullptr;
    component_->vtbl->queryInterface(component_, vst3::iidIAudioProcessor.bytes, &obj);
    processor_ = static_cast<vst3::IAudioProcessor*>(obj);
    EXPECT_EQ(component_->vtbl->initialize(component_, nullptr), vst3::kResultOk);
    vst3::SpeakerArrangement in = vst3::kArrMono, out = vst3::kArrMono;
    EXPECT_EQ(processor_->vtbl->setBusArrangements(processor_, &in, 1, &out, 1), vst3::kResultOk);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 4096, sampleRate};
    EXPECT_EQ(processor_->vtbl->setupProcessing(processor_, &setup), vst3::kResultOk);
    EXPECT_EQ(component_->vtbl->activateBus(component_, vst3::kAudio, vst3::kInput, 0, 1),
              vst3::kResultOk);
    EXPECT_EQ(component_->vtbl->activateBus(component_, vst3::kAudio, vst3::kOutput, 0, 1),
              vst3::kResultOk);
    EXPECT_EQ(component_->vtbl->setActive(component_, 1), vst3::kResultOk);
    processor_->vtbl->setProcessing(processor_, 1);
  }
  ~Session() {
    if (!processor_) return;
    processor_->vtbl->setProcessing(processor_, 0);
    component_->vtbl->setActive(component_, 0);
    component_->vtbl->terminate(component_);
    processor_->vtbl->release(processor_);
    EXPECT_EQ(component_->vtbl->release(component_), 0u);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  bool started() const { return processor_ != nullptr; }

  std::vector<float> run(const std::vector<float>& input, fakehost::ParameterChanges* changes) {
    fakehost::ProcessBlock block({static_cast<int32_t>(input.size()), {1}, {1}, false});
    block.setInput(input);
    if (changes) block.setChanges(changes->changes());
    EXPECT_EQ(processor_->vtbl->process(processor_, block.data()), vst3::kResultOk);
    const std::vector<float>& out = block.output();
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(input.size())};
  }

 private:
  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
};

float plainRate(double normalized) {
  return static_cast<float>(
      ratebound::paramLimit(ratebound::paramIndexMaxRate,
                            ratebound::paramToPlain(ratebound::paramIndexMaxRate, normalized)));
}

using MachoProcess = moduletest::LoadedBundle;

// Where the run expects the processor to lack a path (RATEBOUND_EXPECT_KERNEL, set by the runs
// under an emulated processor), the host's own build of the choice, which asks the processor as
// the slice does, must pick that path: the slice's kernel then runs it too.
TEST(MachoProcessor, ChoosesThePathTheRunExpects) {
  const char* expected = std::getenv("RATEBOUND_EXPECT_KERNEL");
  if (!expected) GTEST_SKIP() << "this run runs whichever path the processor has";
  EXPECT_EQ(std::string(slewLimPathName()), expected);
}

// Sessions at several sample rates, each of random blocks with random automation, against this
// processor's reference loop: the slice's kernel, its parameter walk and its state must agree
// bit for bit with the loop every fast path is held to.
TEST_F(MachoProcess, FourHundredRandomBlocksMatchTheReferenceLoopBitForBit) {
  std::mt19937 random(20240519);
  std::uniform_real_distribution<float> sample(-1.5f, 1.5f);
  std::uniform_real_distribution<double> normalized(0.0, 1.0);
  std::uniform_int_distribution<int32_t> length(1, 300), pointCount(0, 3);
  int blocks = 0;
  for (double sampleRate : {44100.0, 48000.0, 96000.0, 8000.0}) {
    SCOPED_TRACE(sampleRate);
    Session session(factory(), sampleRate);
    ASSERT_TRUE(session.started());
    slewLimCoeffs coeffs{};
    slewLimState state{};
    slewLimSetSampleRate(&coeffs, static_cast<float>(sampleRate));
    slewLimSetMaxRate(&coeffs, 10000.0f);
    slewLimResetState(&state);
    for (int b = 0; b < 100; ++b, ++blocks) {
      SCOPED_TRACE("block " + std::to_string(b));
      std::vector<float> input(static_cast<size_t>(length(random)));
      for (float& x : input) x = sample(random);
      std::vector<fakehost::ParamPoint> points;
      int32_t offset = random() % 2 ? 0 : 1;
      for (int32_t p = pointCount(random); p > 0 && offset < static_cast<int32_t>(input.size());
           --p) {
        points.push_back({offset, normalized(random)});
        offset += 1 + static_cast<int32_t>(random() % input.size());
      }
      fakehost::ParameterChanges changes;
      if (!points.empty()) changes.add(ratebound::paramIdMaxRate, points);
      const std::vector<float> output = session.run(input, &changes);

      // A point at offset 0 applies before the block, the last point after it.
      if (!points.empty() && points.front().offset == 0)
        slewLimSetMaxRate(&coeffs, plainRate(points.front().value));
      slewLimUpdateCoeffs(&coeffs);
      std::vector<float> expected(input.size());
      {
        fptest::ScopedFpControl mode(fptest::withFlushBits(true));
        slewLimRunReference(&coeffs, &state, input.data(), expected.data(),
                            static_cast<int32_t>(input.size()));
      }
      if (!points.empty() && points.back().offset > 0)
        slewLimSetMaxRate(&coeffs, plainRate(points.back().value));
      for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(output[i]), std::bit_cast<uint32_t>(expected[i]))
            << "sample " << i << ": " << output[i] << " expected " << expected[i];
    }
  }
  EXPECT_EQ(blocks, 400);
}

// The flush-to-zero bits (MXCSR's FTZ and DAZ, FPCR.FZ) are the slice's for the call and the
// caller's again afterwards, set or clear; nothing else of the register changes.
TEST_F(MachoProcess, GivesTheCallersFlushBitsBack) {
  {
    fptest::ScopedFpControl probe(fptest::withFlushBits(true));
    if ((fpControlRead() & fpFlushBits) != fpFlushBits)
      GTEST_SKIP() << "the flush bits are not emulated here";
  }
  Session session(factory(), 48000.0);
  ASSERT_TRUE(session.started());
  for (bool on : {false, true, false}) {
    SCOPED_TRACE(on);
    fptest::ScopedFpControl mode(fptest::withFlushBits(on) & ~fpFlagBits);
    const fpControl before = fpControlRead();
    fakehost::ParameterChanges changes;
    changes.add(ratebound::paramIdMaxRate, {{0, 0.3}, {5, 0.6}});
    session.run({0.5f, -0.25f, 1.0f, 1e-39f}, &changes);
    EXPECT_EQ(fpControlRead() & ~fpFlagBits, before);
  }
}

// The slice's controller shows, reads and maps values exactly as this build's own code does:
// its texts come from the same formatting, with the Mac's libSystem replaced by stand-ins.
TEST_F(MachoProcess, ValueTextsAndMappingsAreThoseOfTheCore) {
  auto controllerOf = [](vst3::IPluginFactory3* f) {
    vst3::PClassInfo info{};
    EXPECT_EQ(f->vtbl->getClassInfo(f, 1, &info), vst3::kResultOk);
    void* obj = nullptr;
    EXPECT_EQ(f->vtbl->createInstance(f, info.cid, vst3::iidIEditController.bytes, &obj),
              vst3::kResultOk);
    auto* c = static_cast<vst3::IEditController*>(obj);
    if (c) {
      EXPECT_EQ(c->vtbl->initialize(c, nullptr), vst3::kResultOk);
    }
    return c;
  };
  vst3::IEditController* mac = controllerOf(factory());
  vst3::IEditController* own = controllerOf(&ratebound::factory);
  ASSERT_TRUE(mac && own);
  const vst3::ParamID id = ratebound::paramIdMaxRate;

  for (int i = 0; i <= 1000; ++i) {
    const double value = i / 1000.0;
    SCOPED_TRACE(value);
    char16_t macText[128] = {}, ownText[128] = {};
    ASSERT_EQ(mac->vtbl->getParamStringByValue(mac, id, value, macText), vst3::kResultOk);
    ASSERT_EQ(own->vtbl->getParamStringByValue(own, id, value, ownText), vst3::kResultOk);
    ASSERT_EQ(std::u16string(macText), std::u16string(ownText));
    ASSERT_EQ(std::bit_cast<uint64_t>(mac->vtbl->normalizedParamToPlain(mac, id, value)),
              std::bit_cast<uint64_t>(own->vtbl->normalizedParamToPlain(own, id, value)));
    const double plain = 1.0 + 9999.0 * value;
    ASSERT_EQ(std::bit_cast<uint64_t>(mac->vtbl->plainParamToNormalized(mac, id, plain)),
              std::bit_cast<uint64_t>(own->vtbl->plainParamToNormalized(own, id, plain)));
  }
  for (const char16_t* text :
       {u"1", u"5", u"99.99", u"123.456", u"10000", u"1e5", u"-5", u"", u"abc", u" 250"}) {
    std::u16string macText = text, ownText = text;
    double macValue = -1, ownValue = -1;
    const vst3::tresult macResult =
        mac->vtbl->getParamValueByString(mac, id, macText.data(), &macValue);
    EXPECT_EQ(macResult, own->vtbl->getParamValueByString(own, id, ownText.data(), &ownValue));
    EXPECT_EQ(std::bit_cast<uint64_t>(macValue), std::bit_cast<uint64_t>(ownValue));
  }
  for (vst3::IEditController* c : {mac, own}) {
    EXPECT_EQ(c->vtbl->terminate(c), vst3::kResultOk);
    EXPECT_EQ(c->vtbl->release(c), 0u);
  }
}

// The loader refuses what it does not handle, each with its reason: a copy of the bundle's file
// with one thing changed.
using testsupport::patch;
using testsupport::readFile;

// The offset of this processor's slice in a universal file.
size_t sliceOffset(const std::vector<uint8_t>& file) {
  macho::FatHeader fat;
  memcpy(&fat, file.data(), sizeof fat);
  if (__builtin_bswap32(fat.magic) != macho::fatMagic) return 0;
  for (uint32_t i = 0; i < __builtin_bswap32(fat.archCount); ++i) {
    macho::FatArch arch;
    memcpy(&arch, file.data() + sizeof fat + i * sizeof arch, sizeof arch);
    if (__builtin_bswap32(arch.cpuType) == macho::archStandIns.cpuType)
      return __builtin_bswap32(arch.offset);
  }
  ADD_FAILURE() << "no slice for this processor";
  return 0;
}

// Calls change on every load command of the slice, with its offset in the file.
template <typename Change>
void eachCommand(std::vector<uint8_t>& file, Change change) {
  const size_t slice = sliceOffset(file);
  macho::Header64 header;
  memcpy(&header, file.data() + slice, sizeof header);
  size_t at = slice + sizeof header;
  for (uint32_t i = 0; i < header.commandCount; ++i) {
    macho::LoadCommand lc;
    memcpy(&lc, file.data() + at, sizeof lc);
    change(lc.cmd, at);
    at += lc.cmdSize;
  }
}

// Within this processor's slice only.
void replaceText(std::vector<uint8_t>& file, const std::string& from, const std::string& to) {
  EXPECT_TRUE(testsupport::replaceEvery(file, from, to, sliceOffset(file))) << from;
}

TEST(MachoLoader, RefusesWhatItDoesNotHandleWithItsReason) {
  const std::vector<uint8_t> original = readFile(bundleBinary());
  ASSERT_FALSE(original.empty());
  using Edit = void (*)(std::vector<uint8_t>&);
  struct Case {
    const char* what;
    Edit edit;
    const char* reason;  // a part of the message
  };
  const Case cases[] = {
      {"chained fixups",
       [](std::vector<uint8_t>& f) {
         eachCommand(f, [&](uint32_t cmd, size_t at) {
           if (cmd == macho::lcDyldInfoOnly) patch(f, at, macho::lcDyldChainedFixups);
         });
       },
       "chained fixups are not handled"},
      {"an initialiser",
       [](std::vector<uint8_t>& f) {
         eachCommand(f, [&](uint32_t cmd, size_t at) {
           if (cmd != macho::lcSegment64) return;
           macho::SegmentCommand64 s;
           memcpy(&s, f.data() + at, sizeof s);
           if (s.sectionCount && strncmp(s.name, "__DATA", 16) == 0)
             patch(f, at + sizeof s + offsetof(macho::Section64, flags),
                   macho::sectionModInitPointers);
         });
       },
       "initialisers"},
      {"weak binds",
       [](std::vector<uint8_t>& f) {
         eachCommand(f, [&](uint32_t cmd, size_t at) {
           if (cmd == macho::lcDyldInfoOnly)
             patch(f, at + offsetof(macho::DyldInfoCommand, weakBindSize), uint32_t{8});
         });
       },
       "weak binds are not handled"},
      {"thread-local variables",
       [](std::vector<uint8_t>& f) {
         const size_t at = sliceOffset(f) + offsetof(macho::Header64, flags);
         uint32_t flags;
         memcpy(&flags, f.data() + at, sizeof flags);
         patch(f, at, flags | macho::flagHasTlv);
       },
       "thread-local variables are not handled"},
      {"a second library",
       [](std::vector<uint8_t>& f) {
         replaceText(f, std::string("/usr/lib/libSystem.B.dylib\0", 27),
                     std::string("/usr/lib/libSystem.C.dylib\0", 27));
       },
       "needs the library /usr/lib/libSystem.C.dylib"},
      {"an import without a stand-in",
       [](std::vector<uint8_t>& f) {
         replaceText(f, std::string("_strlen\0", 8), std::string("_strlex\0", 8));
       },
       "imports _strlex from libSystem, which has no stand-in"},
      {"no library",
       [](std::vector<uint8_t>& f) {
         eachCommand(f, [&](uint32_t cmd, size_t at) {
           if (cmd == macho::lcLoadDylib) patch(f, at, macho::lcSourceVersion);
         });
       },
       "does not name libSystem"},
      {"a variant of the processor (arm64e, x86_64h)",
       [](std::vector<uint8_t>& f) {
         patch(f, sliceOffset(f) + offsetof(macho::Header64, cpuSubtype),
               macho::archStandIns.cpuSubtype ^ 0xa);
       },
       "the slice is not for"},
      {"no slice for this processor",
       [](std::vector<uint8_t>& f) {
         for (size_t at = 8; at < 8 + 2 * sizeof(macho::FatArch); at += sizeof(macho::FatArch))
           if (memcmp(f.data() + at, "\x01\x00\x00", 3) == 0) f[at + 3] = 0x12;  // CPU_TYPE_ARM
       },
       " slice"},
  };
  ScratchDir scratch("ratebound-macho");
  ASSERT_FALSE(scratch.path().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = original;
    c.edit(file);
    const std::string path = scratch.path() + "/ratebound";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    std::string error;
    EXPECT_EQ(macho::Image::load(path, &error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
