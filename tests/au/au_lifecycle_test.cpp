// The component's life in a host: what it imports, formats and rates refused with nothing
// changed, the listeners told, two instances apart, and thousands of instances opened and closed
// with nothing left behind.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/au/au_host.h"
#include "tests/loaders/macho/audio_toolbox.h"
#include "tests/loaders/macho/stand_ins.h"
#include "tests/support/scratch_dir.h"

namespace authost {
namespace {

namespace cf = macho::cf;
using macho::Library;

class AuLifecycle : public AuTest {};

// The stand-ins for CoreFoundation and AudioToolbox are exactly what the component imports: a
// new import fails here until it has a stand-in, and a stand-in nothing needs any longer is seen.
TEST_F(AuLifecycle, ImportsExactlyTheCoreFoundationAndAudioToolboxStandIns) {
  for (Library library : {Library::coreFoundation, Library::audioToolbox}) {
    SCOPED_TRACE(macho::libraryName(library));
    std::vector<std::string> imported;
    for (const auto& i : component().image().imports())
      if (i.library == library) imported.push_back(i.name);
    std::vector<std::string> table = macho::standInNames(library);
    std::sort(table.begin(), table.end());
    EXPECT_EQ(imported, table);
  }
}

// The loader refuses a framework it does not model and an import it has no stand-in for.
TEST_F(AuLifecycle, TheLoaderRefusesAnotherFrameworkAndAnImportWithoutAStandIn) {
  const std::string binary = componentDir() + "/Contents/MacOS/" + component().plist().executable;
  std::ifstream in(binary, std::ios::binary);
  const std::vector<char> original{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  ASSERT_FALSE(original.empty());
  struct Case {
    std::string from, to, reason;
  };
  const Case cases[] = {
      {"CoreFoundation.framework/Versions/A/CoreFoundation",
       "CoreFoundation.framework/Versions/B/CoreFoundation", "needs the library /System/Library"},
      {"_CFRelease", "_CFRelaxes", "imports _CFRelaxes from CoreFoundation, which has no stand-in"},
  };
  ScratchDir scratch("ratebound-au-loader");
  ASSERT_FALSE(scratch.path().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::vector<char> file = original;
    bool found = false;
    for (auto at = std::search(file.begin(), file.end(), c.from.begin(), c.from.end());
         at != file.end(); at = std::search(at + 1, file.end(), c.from.begin(), c.from.end())) {
      std::copy(c.to.begin(), c.to.end(), at);
      found = true;
    }
    ASSERT_TRUE(found);
    const std::string path = scratch.path() + "/ratebound";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    std::string error;
    EXPECT_EQ(macho::Image::load(path, &error), nullptr);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Formats: what the sheet's rule takes while uninitialized, what it refuses at the set, and
// the rates the core cannot run refused at Initialize with the unit left as it was.
TEST_F(AuLifecycle, FormatsAndSampleRatesAreRefusedWithNothingChanged) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  using ASBD = au::AudioStreamBasicDescription;
  auto with = [](auto change) {
    ASBD f = Unit::format(2, 48000);
    change(f);
    return f;
  };
  const ASBD refused[] = {
      with([](ASBD& f) { f.mFormatID = au::fourCharCode("aac "); }),
      with([](ASBD& f) { f.mFormatFlags = 0x28; }),  // not float
      with([](ASBD& f) { f.mFormatFlags = 0x2B; }),  // big-endian
      with([](ASBD& f) { f.mBitsPerChannel = 64; }),
      with([](ASBD& f) { f.mFramesPerPacket = 2; }),
      with([](ASBD& f) { f.mBytesPerFrame = 8; }),
      with([](ASBD& f) { f.mFormatFlags = 0x9; }),  // two channels interleaved
      with([](ASBD& f) { f.mChannelsPerFrame = 0; }),
      with([](ASBD& f) { f.mSampleRate = -48000; }),
      with([](ASBD& f) { f.mSampleRate = 3e6; }),
      with([](ASBD& f) { f.mSampleRate = NAN; }),
  };
  for (const ASBD& f : refused) {
    EXPECT_EQ(unit.set(au::kPropertyStreamFormat, au::kScopeOutput, 0, f),
              au::kErrFormatNotSupported)
        << f.mFormatID << " " << f.mFormatFlags << " " << f.mSampleRate;
  }
  // Taken: float with or without Packed, mono interleaved or not.
  for (auto [channels, flags] : {std::pair{2u, 0x21u}, {1u, 0x9u}, {1u, 0x1u}, {2u, 0x29u}}) {
    EXPECT_EQ(unit.set(au::kPropertyStreamFormat, au::kScopeInput, 0,
                       Unit::format(channels, 48000, flags)),
              au::noErr)
        << channels << " " << flags;
  }
  EXPECT_EQ(unit.setProperty(au::kPropertyStreamFormat, au::kScopeOutput, 0, &refused[0], 20),
            au::kErrInvalidPropertyValue);

  // Rates the stream format takes but the limiter cannot run: refused at Initialize.
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 77.0f), au::noErr);
  for (double hz : {0.0, 1e-300, 1e-40}) {
    SCOPED_TRACE(hz);
    ASSERT_EQ(unit.setFormats(2, 2, hz), au::noErr);
    EXPECT_EQ(unit.initialize(), au::kErrFormatNotSupported);
    std::vector<std::vector<float>> out;
    EXPECT_EQ(renderInto(unit, 2, 64, 0, true, &out), au::kErrUninitialized)
        << "left uninitialized";
    double rate = 0;
    EXPECT_EQ(unit.get(au::kPropertySampleRate, au::kScopeOutput, 0, &rate), au::noErr);
    EXPECT_EQ(rate, hz) << "nothing changed";
    EXPECT_EQ(unit.rate(), 77.0f);
  }
  for (double hz : {11025.0, 192000.0, 2999999.0}) {
    ASSERT_EQ(unit.setFormats(2, 2, hz), au::noErr);
    EXPECT_EQ(unit.initialize(), au::noErr) << hz;
    // While initialized only an equal format is taken.
    EXPECT_EQ(unit.set(au::kPropertyStreamFormat, au::kScopeOutput, 0, Unit::format(2, hz)),
              au::noErr);
    EXPECT_EQ(unit.set(au::kPropertyStreamFormat, au::kScopeOutput, 0, Unit::format(1, hz)),
              au::kErrPropertyNotWritable);
    EXPECT_EQ(unit.set(au::kPropertySampleRate, au::kScopeOutput, 0, 44100.0),
              au::kErrPropertyNotWritable);
    EXPECT_NE(unit.setMaxFrames(64), au::noErr);
    EXPECT_EQ(unit.uninitialize(), au::noErr);
  }
}

// The listeners are told exactly what changed, with the scope and element of the call.
TEST_F(AuLifecycle, ListenersAreToldWhatChanged) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  unit.listenTo({au::kPropertyStreamFormat, au::kPropertySampleRate,
                 au::kPropertyMaximumFramesPerSlice, au::kPropertyMakeConnection,
                 au::kPropertySetRenderCallback, au::kPropertyInPlaceProcessing,
                 au::kPropertyClassInfo, au::kPropertyParameterList});
  using H = Heard;
  ASSERT_EQ(unit.set(au::kPropertySampleRate, au::kScopeOutput, 0, 96000.0), au::noErr);
  ASSERT_EQ(unit.set(au::kPropertySampleRate, au::kScopeOutput, 0, 96000.0), au::noErr);
  ASSERT_EQ(unit.setMaxFrames(2048), au::noErr);
  ASSERT_EQ(unit.setMaxFrames(2048), au::noErr);
  ASSERT_EQ(unit.set(au::kPropertyInPlaceProcessing, au::kScopeGlobal, 0, uint32_t{0}), au::noErr);
  Input input({signal(64, 1), signal(64, 2)});
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  ASSERT_EQ(input.useConnection(unit, 48000), au::noErr);
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 5.0f), au::noErr);
  EXPECT_EQ(unit.heard, (std::vector<H>{{au::kPropertyStreamFormat, au::kScopeOutput, 0},
                                        {au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0},
                                        {au::kPropertyInPlaceProcessing, au::kScopeGlobal, 0},
                                        {au::kPropertySetRenderCallback, au::kScopeInput, 0},
                                        {au::kPropertyStreamFormat, au::kScopeInput, 0},
                                        {au::kPropertyMakeConnection, au::kScopeInput, 0}}))
      << "a rate set told once to StreamFormat's listeners, nothing for an equal value, the "
         "connection's format before the connection, no parameter change";
}

// Two instances in one process share nothing but the image: each its own rate, format and
// output state.
TEST_F(AuLifecycle, TwoInstancesKeepTheirOwnRateFormatAndState) {
  Unit a(component()), b(component());
  ASSERT_TRUE(a.opened() && b.opened());
  EXPECT_NE(a.self(), b.self());
  ASSERT_EQ(a.setFormats(1, 1, 44100), au::noErr);
  ASSERT_EQ(b.setFormats(2, 2, 96000), au::noErr);
  ASSERT_EQ(a.setParameter(rateId, au::kScopeGlobal, 0, 50.0f), au::noErr);
  ASSERT_EQ(b.setParameter(rateId, au::kScopeGlobal, 0, 5000.0f), au::noErr);
  ASSERT_EQ(a.initialize(), au::noErr);
  ASSERT_EQ(b.initialize(), au::noErr);
  std::vector<float> x = signal(3000, 9), y = signal(3000, 10), z = signal(3000, 11);
  Input ia({x}), ib({y, z});
  ASSERT_EQ(ia.useCallback(a), au::noErr);
  ASSERT_EQ(ib.useConnection(b, 96000), au::noErr);
  std::vector<float> outA, outB0, outB1;
  for (uint32_t done = 0; done < 3000; done += 500) {
    std::vector<std::vector<float>> oa, ob;
    ASSERT_EQ(renderInto(a, 1, 500, done, true, &oa), au::noErr);
    ASSERT_EQ(renderInto(b, 2, 500, done, false, &ob), au::noErr);
    outA.insert(outA.end(), oa[0].begin(), oa[0].end());
    outB0.insert(outB0.end(), ob[0].begin(), ob[0].end());
    outB1.insert(outB1.end(), ob[1].begin(), ob[1].end());
  }
  EXPECT_EQ(bitsOf(outA), bitsOf(reference(x, 44100, {{0, 50.0f}})));
  EXPECT_EQ(bitsOf(outB0), bitsOf(reference(y, 96000, {{0, 5000.0f}})));
  EXPECT_EQ(bitsOf(outB1), bitsOf(reference(z, 96000, {{0, 5000.0f}})));
}

// A unit feeding another through a connection, as hosts chain them: AudioUnitRender reaches the
// first unit's Render.
TEST_F(AuLifecycle, OneInstanceFeedsAnotherThroughAConnection) {
  Unit first(component()), second(component());
  ASSERT_TRUE(first.opened() && second.opened());
  for (Unit* u : {&first, &second}) {
    ASSERT_EQ(u->setFormats(2, 2, 48000), au::noErr);
    ASSERT_EQ(u->setParameter(rateId, au::kScopeGlobal, 0, 400.0f), au::noErr);
  }
  const au::AudioUnitConnection link{first.handle(), 0, 0};
  ASSERT_EQ(second.set(au::kPropertyMakeConnection, au::kScopeInput, 0, link), au::noErr);
  ASSERT_EQ(first.initialize(), au::noErr);
  ASSERT_EQ(second.initialize(), au::noErr);
  std::vector<float> x = signal(1024, 12), y = signal(1024, 13);
  Input input({x, y});
  ASSERT_EQ(input.useCallback(first), au::noErr);
  std::vector<std::vector<float>> out;
  ASSERT_EQ(renderInto(second, 2, 1024, 0, true, &out), au::noErr);
  EXPECT_EQ(bitsOf(out[0]),
            bitsOf(reference(reference(x, 48000, {{0, 400.0f}}), 48000, {{0, 400.0f}})));
  EXPECT_EQ(bitsOf(out[1]),
            bitsOf(reference(reference(y, 48000, {{0, 400.0f}}), 48000, {{0, 400.0f}})));
  const au::AudioUnitConnection none{nullptr, 0, 0};
  ASSERT_EQ(second.set(au::kPropertyMakeConnection, au::kScopeInput, 0, none), au::noErr);
  EXPECT_EQ(renderInto(second, 2, 64, 1024, true, &out), au::kErrNoConnection);
}

// Ten thousand lives, some initialized and rendering, leave the CoreFoundation ledger and the
// loader's allocations where they started.
TEST_F(AuLifecycle, TenThousandOpenCloseCyclesLeaveNothingBehind) {
  const size_t objects = cf::liveObjects();
  const size_t blocks = macho::liveBlocks().size();
  std::vector<float> x = signal(64, 14);
  for (int i = 0; i < 10000; ++i) {
    Unit unit(component());
    ASSERT_TRUE(unit.opened()) << i;
    if (i % 10 == 0) {
      ASSERT_EQ(unit.initialize(), au::noErr);
      Input input({x, x});
      ASSERT_EQ(input.useCallback(unit), au::noErr);
      std::vector<std::vector<float>> out;
      ASSERT_EQ(renderInto(unit, 2, 64, 0, false, &out), au::noErr);
      cf::release(unit.classInfo());
    }
    if (i % 1000 == 999) {
      ASSERT_EQ(unit.close(), au::noErr);
      ASSERT_EQ(cf::liveObjects(), objects) << i;
      ASSERT_EQ(macho::liveBlocks().size(), blocks) << i;
      ASSERT_TRUE(cf::problems(true).empty()) << cf::problems(true)[0];
      cf::reset();  // forgets the dead objects, so that the ledger's own memory stays flat too
    }
  }
  EXPECT_EQ(cf::liveObjects(), objects);
  EXPECT_EQ(macho::liveBlocks().size(), blocks);
}

}  // namespace
}  // namespace authost
