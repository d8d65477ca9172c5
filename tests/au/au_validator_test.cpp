// The validator's stages, in its order, as our host reads them (we cannot run Apple's tool):
// each test is one stage, named by its number, then its replay of what the tool exercises. Logic
// disables a unit that fails any of them, and warnings count as failures here.
#include <cmath>
#include <cstring>
#include <random>
#include <set>

#include "tests/au/au_host.h"

namespace authost {
namespace {

namespace cf = macho::cf;

// Plays the host for one audio unit: it reads the plist, opens units through the component, sets
// and reads properties, and renders from an Input to compare with a reference. The tests that need
// a unit open their own, so no setting passes from one test to the next. Order matters within a
// test: formats and the frame limit are set before Initialize, and rendering comes after it.
// Reentrant and Notes are handed to the unit as refCon, so they must stay alive while registered.
// A read of LastRenderError clears it, and several checks on what listeners hear depend on that.
class AuValidator : public AuTest {};

// 1. The plist's identity: an Apple type, a manufacturer code with an upper-case letter, the
//    name split as "Manufacturer: Name", and the version in AU's three fields.
TEST_F(AuValidator, Stage01TheIdentityInTheInfoPlist) {
  const Plist& p = component().plist();
  EXPECT_EQ(p.type, "aufx");
  EXPECT_EQ(p.subtype, "rtbd");
  EXPECT_EQ(p.manufacturer, "Klvr");
  EXPECT_TRUE(std::any_of(p.manufacturer.begin(), p.manufacturer.end(),
                          [](char c) { return c >= 'A' && c <= 'Z'; }));
  EXPECT_EQ(p.name, "Kelvaris: Quillstone slew-rate limiter example");
  EXPECT_TRUE(p.sandboxSafe);
  EXPECT_EQ(p.tags, "Effects");
  // The project's version a.b.c.d: major a and minor b in their fields; the dot field holds the
  // last two (see docs/formats.md, "Audio Unit").
  unsigned v[4] = {};
  // sscanf returns how many fields it converted, so a version string with fewer than four numbers
  // stops the test here instead of comparing the plist with zeros left in v.
  ASSERT_EQ(sscanf(RATEBOUND_VERSION, "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]), 4);
  EXPECT_GT(p.version, 0);
  EXPECT_EQ(p.version >> 16, v[0]);
  EXPECT_EQ((p.version >> 8) & 0xFF, v[1]);
  EXPECT_TRUE((p.version & 0xFF) != 0 || (v[2] == 0 && v[3] == 0));
  // Mach-O puts an underscore before C symbol names, and the plist gives the name without it, so
  // it is added here. Comparing whole vectors makes a second export fail as well as a missing one.
  EXPECT_EQ(component().image().exportNames(), std::vector<std::string>{"_" + p.factoryFunction})
      << "the factory is the only export";
}

// 2. Open, cold and warm, and a first Initialize; a version 2 unit answers the selectors it
//    implements and null for every other, the instrument ones above all.
TEST_F(AuValidator, Stage02OpensAndAnswersExactlyTheEffectsSelectors) {
  for (int round = 0; round < 2; ++round) {
    // Local to the loop body, so the first unit is destroyed before the second one opens. The test
    // leaves each of them initialized at that point.
    Unit unit(component());
    ASSERT_TRUE(unit.opened()) << unit.openStatus();
    for (int16_t s :
         {au::kSelectInitialize, au::kSelectUninitialize, au::kSelectGetPropertyInfo,
          au::kSelectGetProperty, au::kSelectSetProperty, au::kSelectGetParameter,
          au::kSelectSetParameter, au::kSelectReset, au::kSelectAddPropertyListener,
          au::kSelectRemovePropertyListener, au::kSelectRender, au::kSelectAddRenderNotify,
          au::kSelectRemoveRenderNotify, au::kSelectScheduleParameters,
          au::kSelectRemovePropertyListenerWithUserData}) {
      EXPECT_NE(unit.lookup(s), nullptr) << s;
    }
    for (int16_t s : {0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x0201, 0x0202, 0x13,
                      0x15, 0x08, 0x0C, 0x0D, 0x16, -1, -2, -5, 0x7FFF}) {
      EXPECT_EQ(unit.lookup(static_cast<int16_t>(s)), nullptr) << s;
    }
    EXPECT_EQ(unit.initialize(), au::noErr);
  }
}

// 3. Bus counts and the default formats: one bus each way, stereo float at 44.1 kHz.
TEST_F(AuValidator, Stage03DefaultScopeFormats) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  for (auto [scope, count] : {std::pair{au::kScopeGlobal, 1u},
                              {au::kScopeInput, 1u},
                              {au::kScopeOutput, 1u},
                              {au::kScopeGroup, 0u}}) {
    // Starts at a count that no scope expects. The group scope's right answer is 0, so starting
    // from 0 would let a get that wrote nothing pass.
    uint32_t n = 99;
    EXPECT_EQ(unit.get(au::kPropertyElementCount, scope, 0, &n), au::noErr);
    EXPECT_EQ(n, count) << scope;
  }
  for (uint32_t scope : {au::kScopeInput, au::kScopeOutput}) {
    au::AudioStreamBasicDescription f{};
    ASSERT_EQ(unit.get(au::kPropertyStreamFormat, scope, 0, &f), au::noErr);
    const auto expected = Unit::format(2, 44100);
    // Compares all 40 bytes, the reserved field included. The struct is one double and eight
    // 32-bit fields, so it has no padding that could differ by chance.
    EXPECT_EQ(memcmp(&f, &expected, sizeof f), 0) << scope;
    double rate = 0;
    EXPECT_EQ(unit.get(au::kPropertySampleRate, scope, 0, &rate), au::noErr);
    EXPECT_EQ(rate, 44100.0);
  }
}

// What one GetPropertyInfo call returned and what it left in its two outputs, kept together so
// that a test can check the outputs of a failed call too.
struct Info {
  OSStatus status;
  uint32_t size;
  au::Boolean writable;
};
Info infoOf(Unit& unit, uint32_t id, uint32_t scope, uint32_t element = 0) {
  // Size and writable start at 77, which no caller expects. An output the unit doesn't touch
  // therefore shows up, both where 0 is expected after an error and where exactly 0 or 1 is
  // expected after success.
  Info i{0, 77, 77};
  i.status = unit.getPropertyInfo(id, scope, element, &i.size, &i.writable);
  return i;
}

// 4-6. The required, recommended and optional properties with the sizes and writability the
//      tool reads, TailTime and Latency not writable (macOS 13's validator fails a writable
//      TailTime).
TEST_F(AuValidator, Stages04To06RequiredRecommendedAndOptionalProperties) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  struct Row {
    uint32_t id, scope, size;
    bool writable;
  };
  // The sizes follow from the 64-bit layouts: a stream format is 8 + 8 * 4 = 40 bytes, the channel
  // pairs are two entries of two 16-bit counts, 8 bytes, ClassInfo is one pointer, and a preset is
  // a 4-byte number, 4 bytes of padding and a pointer, 16 bytes. ParameterList's 4 bytes are a
  // single id, so a second parameter would change that row.
  for (const Row& r : {Row{au::kPropertySampleRate, au::kScopeOutput, 8, true},
                       Row{au::kPropertyStreamFormat, au::kScopeInput, 40, true},
                       Row{au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 4, true},
                       Row{au::kPropertyLastRenderError, au::kScopeGlobal, 4, false},
                       Row{au::kPropertyLatency, au::kScopeGlobal, 8, false},
                       Row{au::kPropertyTailTime, au::kScopeGlobal, 8, false},
                       Row{au::kPropertyBypassEffect, au::kScopeGlobal, 4, true},
                       Row{au::kPropertySupportedNumChannels, au::kScopeGlobal, 8, false},
                       Row{au::kPropertyInPlaceProcessing, au::kScopeGlobal, 4, true},
                       Row{au::kPropertyClassInfo, au::kScopeGlobal, 8, true},
                       Row{au::kPropertyPresentPreset, au::kScopeGlobal, 16, true},
                       Row{au::kPropertyParameterList, au::kScopeGlobal, 4, false}}) {
    const Info i = infoOf(unit, r.id, r.scope);
    EXPECT_EQ(i.status, au::noErr) << r.id;
    EXPECT_EQ(i.size, r.size) << r.id;
    EXPECT_EQ(i.writable, r.writable ? 1 : 0) << r.id;
  }
  // Neither start value is an expected answer. The right latency is 0, so a variable starting at 0
  // would hide a get that succeeds without writing. The 9s below do the same for the two flags.
  double latency = -1, tail = -1;
  EXPECT_EQ(unit.get(au::kPropertyLatency, au::kScopeGlobal, 0, &latency), au::noErr);
  EXPECT_EQ(latency, 0.0);
  EXPECT_EQ(unit.get(au::kPropertyTailTime, au::kScopeGlobal, 0, &tail), au::noErr);
  EXPECT_EQ(tail, 1.0) << "a full-scale output ramps back to 0 within a second at the lowest rate";
  uint32_t frames = 0, inPlace = 9, bypass = 9;
  EXPECT_EQ(unit.get(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, &frames), au::noErr);
  EXPECT_EQ(frames, 1156u);
  EXPECT_EQ(unit.get(au::kPropertyInPlaceProcessing, au::kScopeGlobal, 0, &inPlace), au::noErr);
  EXPECT_EQ(inPlace, 1u);
  EXPECT_EQ(unit.get(au::kPropertyBypassEffect, au::kScopeGlobal, 0, &bypass), au::noErr);
  EXPECT_EQ(bypass, 0u);
  // Room for exactly the two pairs, 8 bytes, which is the size the table above expects for this
  // property. The order is checked too: mono first, then stereo.
  au::AUChannelInfo pairs[2] = {};
  EXPECT_EQ(unit.get(au::kPropertySupportedNumChannels, au::kScopeGlobal, 0, &pairs), au::noErr);
  EXPECT_EQ(pairs[0].inChannels, 1);
  EXPECT_EQ(pairs[0].outChannels, 1);
  EXPECT_EQ(pairs[1].inChannels, 2);
  EXPECT_EQ(pairs[1].outChannels, 2);
  EXPECT_EQ(unit.set(au::kPropertyTailTime, au::kScopeGlobal, 0, 5.0), au::kErrPropertyNotWritable);
  // Declined, and hosts carry on.
  for (uint32_t id : {au::kPropertyFastDispatch, au::kPropertyParameterValueStrings,
                      au::kPropertyCocoaUI, au::kPropertyFactoryPresets, au::kPropertyCurrentPreset,
                      au::kPropertyAudioChannelLayout, 4000u}) {
    EXPECT_EQ(infoOf(unit, id, au::kScopeGlobal).status, au::kErrInvalidProperty) << id;
  }
  // The unit's errors leave the answers at 0 / false, which the tool reads uninitialised
  // otherwise.
  const Info bad = infoOf(unit, au::kPropertyLatency, au::kScopeGlobal, 3);
  EXPECT_NE(bad.status, au::noErr);
  // infoOf put 77 in both fields before the call, so the zeros here were written by the unit even
  // though it refused element 3.
  EXPECT_EQ(bad.size, 0u);
  EXPECT_EQ(bad.writable, 0);
}

// 7. ClassInfo, a storable dictionary that sets back without error, whose name follows the
//    present preset; no Cocoa view, no factory presets.
TEST_F(AuValidator, Stage07ClassInfoRetainsThePresetName) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  au::AUPreset preset{};
  ASSERT_EQ(unit.get(au::kPropertyPresentPreset, au::kScopeGlobal, 0, &preset), au::noErr);
  // Negative numbers stand for user presets in the Audio Unit convention, and factory presets
  // count from 0. This unit declines the factory list, so its present preset has to be a user one.
  EXPECT_EQ(preset.presetNumber, -1);
  EXPECT_EQ(cf::text(preset.presetName), "Untitled");
  // The name that comes with the preset belongs to the caller, so each successful get of this
  // property needs one release. The replay test below keeps the same rule.
  cf::release(preset.presetName);
  cf::Ref info = unit.classInfo();
  // The dictionary is the test's own reference. Setting it back doesn't hand it over, so it is
  // still released on the next line.
  EXPECT_EQ(unit.setClassInfo(info), au::noErr);
  cf::release(info);
  cf::Ref name = cf::createString("X");
  ASSERT_EQ(
      unit.set(au::kPropertyPresentPreset, au::kScopeGlobal, 0, au::AUPreset{-1, asString(name)}),
      au::noErr);
  cf::release(name);  // the unit retained what it keeps
  info = unit.classInfo();
  // Read after the test has given up its own reference to the string, so the name has to come from
  // what the unit kept. Only the dictionary is released afterwards, not the value looked up in it.
  EXPECT_EQ(cf::text(cf::value(info, "name")), "X");
  cf::release(info);
}

// 8. The published parameter: its info, and values kept exactly across Initialize, Reset,
//    Uninitialize and a rate change.
TEST_F(AuValidator, Stage08PublishedParameterInfoAndValuesKeptExactly) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  // Room for two ids although one is expected. The size goes in as 8 and must come back as 4,
  // which shows that the unit reports what it wrote and not the room it was offered.
  uint32_t ids[2] = {0, 0};
  uint32_t size = sizeof ids;
  ASSERT_EQ(unit.getProperty(au::kPropertyParameterList, au::kScopeGlobal, 0, ids, &size),
            au::noErr);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(ids[0], rateId);
  for (uint32_t scope : {au::kScopeInput, au::kScopeOutput, au::kScopeGroup}) {
    EXPECT_EQ(infoOf(unit, au::kPropertyParameterList, scope).size, 0u) << scope;
  }
  au::AudioUnitParameterInfo info{};
  ASSERT_EQ(unit.get(au::kPropertyParameterInfo, au::kScopeGlobal, rateId, &info), au::noErr);
  EXPECT_EQ(cf::text(info.cfNameString), "Max rate");
  EXPECT_EQ(info.unit, au::kParamUnitGeneric);
  EXPECT_EQ(info.unitName, nullptr);
  EXPECT_EQ(info.minValue, 1.0f);
  EXPECT_EQ(info.maxValue, 10000.0f);
  EXPECT_EQ(info.defaultValue, 10000.0f);
  const uint32_t required = au::kParamFlagIsReadable | au::kParamFlagIsWritable |
                            au::kParamFlagHasCFNameString | au::kParamFlagValuesHaveStrings |
                            au::kParamFlagDisplayLogarithmic;
  // A subset test: the unit may set further flags, such as the one that hands over the name,
  // without failing here.
  EXPECT_EQ(info.flags & required, required);
  EXPECT_EQ(info.flags & au::kParamFlagCanRamp, 0u);
  // The subset test would still pass if a second display curve were set beside the logarithmic
  // one. Masking with the whole display field and comparing for equality rules that out.
  EXPECT_EQ(info.flags & au::kParamFlagDisplayMask, au::kParamFlagDisplayLogarithmic);
  // The flag says whether the caller owns the name. Releasing without it would drop a reference
  // the unit still counts on, and ignoring it would leak one.
  if (info.flags & au::kParamFlagCFNameRelease) cf::release(info.cfNameString);
  // For this property the element argument carries the parameter id, so the id after the only
  // published one must be refused as a parameter, not as an element.
  EXPECT_EQ(unit.get(au::kPropertyParameterInfo, au::kScopeGlobal, rateId + 1, &info),
            au::kErrInvalidParameter);

  std::mt19937 random(25);
  std::uniform_real_distribution<float> any(1.0f, 10000.0f);
  // The minimum, the maximum and the default, of which the last two are equal here. Eight values
  // from a generator with a fixed seed follow, 11 in all, so a failure repeats on the next run
  // with the same library.
  std::vector<float> values = {1.0f, 10000.0f, 10000.0f};
  for (int i = 0; i < 8; ++i) values.push_back(any(random));
  for (float v : values) {
    ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, v), au::noErr);
    // Compared exactly, with no tolerance, because the value must come back bit for bit. Any
    // detour through text or a scaled form that rounds would fail on the random values.
    EXPECT_EQ(unit.rate(), v);
    EXPECT_EQ(unit.initialize(), au::noErr);
    EXPECT_EQ(unit.rate(), v) << "after Initialize";
    EXPECT_EQ(unit.reset(), au::noErr);
    EXPECT_EQ(unit.rate(), v) << "after Reset";
    EXPECT_EQ(unit.uninitialize(), au::noErr);
    EXPECT_EQ(unit.rate(), v) << "after Uninitialize";
    // Comes after Uninitialize because formats are fixed while the unit is initialized. The first
    // pass really changes the rate, from 44100 to 96000. Later passes set the same 96000 again, so
    // only the first value is tested across a true change.
    EXPECT_EQ(unit.set(au::kPropertySampleRate, au::kScopeOutput, 0, 96000.0), au::noErr);
    EXPECT_EQ(unit.rate(), v) << "after a rate change";
  }
  // Out of range held at the ends; NaN and infinities refused, the value kept.
  EXPECT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 0.5f), au::noErr);
  EXPECT_EQ(unit.rate(), 1.0f);
  EXPECT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 1e6f), au::noErr);
  EXPECT_EQ(unit.rate(), 10000.0f);
  for (float bad : {NAN, INFINITY, -INFINITY}) {
    // Infinity is treated differently from a large finite value: 1e6 above is held at 10000 and
    // answers noErr, while an infinity must be refused. Plain limiting to the range would turn it
    // into 10000 and report success.
    EXPECT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, bad), au::kErrInvalidParameterValue);
  }
  // Still the value left by the 1e6 call. A stored NaN would fail here as well, since NaN equals
  // nothing.
  EXPECT_EQ(unit.rate(), 10000.0f);
  float out = 0;
  EXPECT_NE(unit.getParameter(rateId + 1, au::kScopeGlobal, 0, &out), au::noErr);
  EXPECT_NE(unit.getParameter(rateId, au::kScopeGlobal, 1, &out), au::noErr);
  EXPECT_NE(unit.getParameter(rateId, 7, 0, &out), au::noErr);
  EXPECT_EQ(unit.getParameter(rateId, au::kScopeGlobal, 0, nullptr), au::kAudio_ParamError);
}

// 9. Channel handling: every pair the tool tries may be set while uninitialized; only the two
//    reported ones initialize.
TEST_F(AuValidator, Stage09OnlyTheReportedChannelPairsInitialize) {
  const std::pair<uint32_t, uint32_t> tried[] = {
      {1, 1}, {1, 2}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {2, 2}, {2, 4}, {2, 5},
      {2, 6}, {2, 7}, {2, 8}, {4, 4}, {4, 5}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {2, 1}};
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  for (auto [in, out] : tried) {
    SCOPED_TRACE(std::to_string(in) + "-" + std::to_string(out));
    ASSERT_EQ(unit.setFormats(in, out, 44100), au::noErr) << "counts are set while uninitialized";
    // 1-1 and 2-2 pass. 1-2 and 2-1 fail on the first half, and 4-4 passes that but fails on the
    // second, so matching counts alone are not enough.
    const bool supported = in == out && in <= 2;
    EXPECT_EQ(unit.initialize(), supported ? au::noErr : au::kErrFormatNotSupported);
    // Must answer noErr even after an Initialize that failed. It also returns the unit to the
    // state in which the next pair's formats may be set.
    EXPECT_EQ(unit.uninitialize(), au::noErr);
  }
}

// 10. The render tests: the tool's frame counts and rates, sliced and whole, mono, too many
//     frames, with a callback and a connection.
TEST_F(AuValidator, Stage10RenderTests) {
  const std::pair<uint32_t, double> runs[] = {{512, 44100},  {64, 22050},    {137, 96000},
                                              {4096, 48000}, {4096, 192000}, {4096, 11025},
                                              {512, 44100}};
  for (uint32_t channels : {2u, 1u}) {
    for (auto [frames, rate] : runs) {
      SCOPED_TRACE(std::to_string(channels) + " ch, " + std::to_string(frames) + " frames at " +
                   std::to_string(rate));
      Unit unit(component());
      ASSERT_TRUE(unit.opened());
      ASSERT_EQ(unit.setFormats(channels, channels, rate), au::noErr);
      // Needed because the default limit is 1156 frames, so the runs of 4096 would otherwise be
      // refused. It is set to exactly the block size, which tests each run at its limit.
      ASSERT_EQ(unit.setMaxFrames(frames), au::noErr);
      ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 300.0f), au::noErr);
      ASSERT_EQ(unit.initialize(), au::noErr);
      std::vector<std::vector<float>> in;
      // Enough input for the four blocks below, 4 * 137 = 548 samples in the shortest odd-sized
      // run. The second argument differs by channel, so that swapped or doubled channels don't
      // match the reference.
      for (uint32_t c = 0; c < channels; ++c) in.push_back(signal(frames * 4, 10 + c));
      Input input(in);
      ASSERT_EQ(input.useCallback(unit), au::noErr);
      std::vector<std::vector<float>> whole(channels);
      // The blocks follow each other in time, each starting at block * frames, and their outputs
      // are joined for each channel so that the result lines up sample for sample with the input.
      for (int block = 0; block < 4; ++block) {
        std::vector<std::vector<float>> out;
        ASSERT_EQ(renderInto(unit, channels, frames, block * frames, true, &out), au::noErr);
        for (uint32_t c = 0; c < channels; ++c)
          whole[c].insert(whole[c].end(), out[c].begin(), out[c].end());
      }
      for (uint32_t c = 0; c < channels; ++c) {
        // The reference takes the whole input in one call, while the unit saw it in four blocks.
        // Limiter state lost or reset at a block boundary would therefore show as a difference.
        EXPECT_EQ(bitsOf(whole[c]), bitsOf(reference(in[c], rate, {{0, 300.0f}}))) << c;
      }
    }
  }
}

TEST_F(AuValidator, Stage10BadMaxFramesFailsBeforeThePull) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.setMaxFrames(512), au::noErr);
  ASSERT_EQ(unit.initialize(), au::noErr);
  Input input({signal(8192, 1), signal(8192, 2)});
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  unit.listenTo({au::kPropertyLastRenderError});
  std::vector<std::vector<float>> out;
  EXPECT_EQ(renderInto(unit, 2, 8192, 0, true, &out), au::kErrTooManyFramesToProcess);
  EXPECT_EQ(input.pulls, 0) << "the input is never asked for the frames";
  EXPECT_EQ(renderInto(unit, 2, 4096, 0, true, &out), au::kErrTooManyFramesToProcess);
  const Heard told{au::kPropertyLastRenderError, au::kScopeGlobal, 0};
  // Two renders have failed by now, but only one call is expected: the second failure came before
  // anyone had read the first.
  EXPECT_EQ(unit.heard, std::vector<Heard>{told}) << "told of the first failure since a read";
  OSStatus last = 0;
  EXPECT_EQ(unit.get(au::kPropertyLastRenderError, au::kScopeGlobal, 0, &last), au::noErr);
  EXPECT_EQ(last, au::kErrTooManyFramesToProcess);
  EXPECT_EQ(unit.get(au::kPropertyLastRenderError, au::kScopeGlobal, 0, &last), au::noErr);
  EXPECT_EQ(last, au::noErr) << "read once, then cleared";
  EXPECT_EQ(renderInto(unit, 2, 512, 0, true, &out), au::noErr);
  EXPECT_EQ(input.pulls, 1);
  // One frame over the limit, where 512 has just passed. The reads above cleared the error, so
  // this failure is told again and heard grows to two entries.
  EXPECT_EQ(renderInto(unit, 2, 513, 0, true, &out), au::kErrTooManyFramesToProcess);
  EXPECT_EQ(unit.heard, (std::vector<Heard>{told, told}));
}

// The replay: every property on all four scopes through GetPropertyInfo and then GetProperty,
// the sizes agreeing; what a get hands out released by the host.
TEST_F(AuValidator, ReplayReadsEveryPropertyOnEveryScopeConsistently) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  const std::set<uint32_t> handsOutObjects = {au::kPropertyClassInfo};
  // The first pass meets the unit uninitialized, the second after the Initialize at the end of the
  // loop body. Each covers 64 ids on 4 scopes, 256 probes.
  for (int initialized = 0; initialized < 2; ++initialized) {
    for (uint32_t id = 0; id < 64; ++id) {
      for (uint32_t scope = 0; scope < 4; ++scope) {
        SCOPED_TRACE("property " + std::to_string(id) + ", scope " + std::to_string(scope));
        const uint32_t element = id == au::kPropertyParameterInfo ? rateId : 0;
        const Info i = infoOf(unit, id, scope, element);
        if (i.status != au::noErr) {
          EXPECT_EQ(i.size, 0u);
          EXPECT_EQ(i.writable, 0);
          continue;
        }
        if (id == au::kPropertyParameterStringFromValue ||
            id == au::kPropertyParameterValueFromString)
          continue;  // records the host fills in first (au_state_test.cpp)
        // Made of 64-bit words so that structs holding doubles and pointers are aligned. The two
        // extra words leave at least 9 spare bytes: a size of 40 gives 7 words, 56 bytes. The
        // buffer is also never empty, so data() can be passed for a size of 0.
        std::vector<uint64_t> buffer(i.size / 8 + 2, 0);
        uint32_t size = i.size;
        const OSStatus got = unit.getProperty(id, scope, element, buffer.data(), &size);
        // GetPropertyInfo may describe this property on the other scopes, but the parameter exists
        // only on the global one, so the get itself has to refuse.
        if (id == au::kPropertyParameterInfo && scope != au::kScopeGlobal) {
          EXPECT_EQ(got, au::kErrInvalidParameter);
          continue;
        }
        if (got != au::noErr) {
          // Properties without a value to get: the input's connection and callback.
          EXPECT_TRUE(id == au::kPropertyMakeConnection || id == au::kPropertySetRenderCallback)
              << got;
          continue;
        }
        EXPECT_EQ(size, i.size);
        if (handsOutObjects.count(id)) {
          // Copied out with memcpy because the buffer is typed as integers. Each pass and scope
          // that succeeds hands out a new reference, and skipping the release would leak one each
          // time.
          cf::Ref object;
          memcpy(&object, buffer.data(), sizeof object);
          cf::release(object);
        }
        if (id == au::kPropertyPresentPreset) {
          au::AUPreset preset;
          memcpy(&preset, buffer.data(), sizeof preset);
          cf::release(preset.presetName);
        }
        if (id == au::kPropertyParameterInfo) {
          au::AudioUnitParameterInfo info;
          memcpy(&info, buffer.data(), sizeof info);
          if (info.flags & au::kParamFlagCFNameRelease) cf::release(info.cfNameString);
        }
      }
    }
    // Runs at the end of both passes, so the second call reaches a unit that is already
    // initialized and must still answer noErr.
    ASSERT_EQ(unit.initialize(), au::noErr);
    EXPECT_EQ(infoOf(unit, au::kPropertyStreamFormat, au::kScopeInput).writable, 0)
        << "formats are fixed while initialized";
  }
  // GetProperty's own rules: no size, a zero size, a short buffer.
  EXPECT_EQ(unit.getProperty(au::kPropertyLatency, au::kScopeGlobal, 0, nullptr, nullptr),
            au::kAudio_ParamError);
  double latency = 5;
  // The same zero size means two things: with a buffer it is an error, and with a null buffer, as
  // below, it asks for the size. That is why size is set again before each call.
  uint32_t size = 0;
  EXPECT_EQ(unit.getProperty(au::kPropertyLatency, au::kScopeGlobal, 0, &latency, &size),
            au::kAudio_ParamError);
  size = 0;
  EXPECT_EQ(unit.getProperty(au::kPropertyLatency, au::kScopeGlobal, 0, nullptr, &size), au::noErr);
  EXPECT_EQ(size, 8u);
  au::AudioStreamBasicDescription f{};
  // Room for the first 8 of the 40 bytes. That is just the sample rate, so the format id behind it
  // must keep the 0 it was initialised with.
  size = 8;
  EXPECT_EQ(unit.getProperty(au::kPropertyStreamFormat, au::kScopeOutput, 0, &f, &size), au::noErr);
  EXPECT_EQ(f.mSampleRate, 44100.0) << "the first bytes of a short buffer";
  EXPECT_EQ(f.mFormatID, 0u);
}

// The replay's listener and notification rounds: a listener that adds and removes listeners
// from inside, render notifications added and removed while rendering, events scheduled from the
// pre-render notification, and Close while initialized.
struct Reentrant {
  Unit* unit;
  int calls = 0;
  static void listener(void* refCon, au::AudioUnit, uint32_t id, uint32_t, uint32_t) {
    auto* self = static_cast<Reentrant*>(refCon);
    // Counted before anything else, so that the first call sees 1 and adds itself back, while the
    // second sees 2 and stays removed.
    ++self->calls;
    // Removes itself and adds itself back once: the walk must survive both.
    EXPECT_EQ(self->unit->removePropertyListener(id, &Reentrant::listener, self), au::noErr);
    if (self->calls == 1) {
      EXPECT_EQ(self->unit->addPropertyListener(id, &Reentrant::listener, self), au::noErr);
    }
    // A get from inside the listener. If the unit held a plain lock while calling its listeners,
    // this would hang instead of returning.
    au::AudioStreamBasicDescription f{};
    EXPECT_EQ(self->unit->get(au::kPropertyStreamFormat, au::kScopeOutput, 0, &f), au::noErr);
  }
};

// The refCon of a render notification that records the flags of each call in order and can act
// from inside the render. The address of the record together with notify identifies the
// registration, so it must not move while registered.
struct Notes {
  Unit* unit;
  std::vector<uint32_t> flags;
  bool removeSelf = false;
  std::vector<au::AudioUnitParameterEvent> events;
  static OSStatus notify(void* refCon, uint32_t* flags, const au::AudioTimeStamp*, uint32_t bus,
                         uint32_t, au::AudioBufferList*) {
    auto* self = static_cast<Notes*>(refCon);
    EXPECT_EQ(bus, 0u);
    self->flags.push_back(*flags);
    if ((*flags & au::kRenderPreRender) && !self->events.empty()) {
      EXPECT_EQ(self->unit->scheduleParameters(self->events.data(),
                                               static_cast<uint32_t>(self->events.size())),
                au::noErr);
    }
    // Waits for the post-render call, so a record that removes itself still logs one complete
    // pair, pre-render and then post-render, before it is gone.
    if (self->removeSelf && (*flags & au::kRenderPostRender)) {
      EXPECT_EQ(self->unit->removeRenderNotify(&Notes::notify, self), au::noErr);
    }
    return au::noErr;
  }
};

TEST_F(AuValidator, ReplayListenersAndNotificationsChangedFromInside) {
  auto unit = std::make_unique<Unit>(component());
  ASSERT_TRUE(unit->opened());
  Reentrant r{unit.get(), 0};
  ASSERT_EQ(unit->addPropertyListener(au::kPropertyStreamFormat, &Reentrant::listener, &r),
            au::noErr);
  EXPECT_EQ(unit->addPropertyListener(au::kPropertyStreamFormat, nullptr, &r),
            au::kAudio_ParamError);
  ASSERT_EQ(unit->setFormats(1, 1, 48000), au::noErr);
  // The first side's change calls the listener, which removes and re-adds itself. The second
  // side's change calls it again and it only removes itself, which makes 2.
  EXPECT_EQ(r.calls, 2) << "told once for each side; re-added once inside, then removed";
  ASSERT_EQ(unit->setFormats(2, 2, 48000), au::noErr);
  EXPECT_EQ(r.calls, 2) << "removed from inside for good";

  ASSERT_EQ(unit->initialize(), au::noErr);
  Input input({signal(2048, 3), signal(2048, 4)});
  ASSERT_EQ(input.useCallback(*unit), au::noErr);
  Notes once{unit.get(), {}, false, {}};
  once.removeSelf = true;
  Notes always{unit.get(), {}, false, {}};
  // Registered ahead of the one that stays, so its removal happens in the middle of the walk. The
  // entry behind it must not be skipped in that post-render round.
  ASSERT_EQ(unit->addRenderNotify(&Notes::notify, &once), au::noErr);
  ASSERT_EQ(unit->addRenderNotify(&Notes::notify, &always), au::noErr);
  // The same function and refCon again, which answers noErr but adds nothing. Three renders with
  // two calls each give 6 flags below, where a second entry would give 12.
  ASSERT_EQ(unit->addRenderNotify(&Notes::notify, &always), au::noErr);
  EXPECT_EQ(unit->addRenderNotify(nullptr, &always), au::kAudio_ParamError);
  std::vector<std::vector<float>> out;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(renderInto(*unit, 2, 256, i * 256, true, &out), au::noErr);
  EXPECT_EQ(once.flags, (std::vector<uint32_t>{au::kRenderPreRender, au::kRenderPostRender}));
  ASSERT_EQ(always.flags.size(), 6u) << "a pair already present is not added twice";
  EXPECT_EQ(always.flags[0] & au::kRenderPreRender, au::kRenderPreRender);
  EXPECT_EQ(always.flags[1] & au::kRenderPostRender, au::kRenderPostRender);
  EXPECT_EQ(unit->removeRenderNotify(&Notes::notify, &always), au::noErr);
  EXPECT_EQ(unit->removeRenderNotify(&Notes::notify, &always), au::noErr) << "absent: still noErr";
  // Called while the input and the records are still alive. The unit was declared before them, so
  // without this it would outlive the objects it was given.
  EXPECT_EQ(unit->close(), au::noErr) << "Close while initialized";
}

// Zero frames go through the same steps and answer noErr; no input set is NoConnection; a pull
// error ends the render with it.
TEST_F(AuValidator, ReplayZeroFramesNoInputAndPullErrors) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  std::vector<std::vector<float>> out;
  EXPECT_EQ(renderInto(unit, 2, 64, 0, true, &out), au::kErrUninitialized);
  ASSERT_EQ(unit.initialize(), au::noErr);
  EXPECT_EQ(renderInto(unit, 2, 64, 0, true, &out), au::kErrNoConnection);
  Input input({signal(512, 5), signal(512, 6)});
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  EXPECT_EQ(renderInto(unit, 2, 0, 0, true, &out), au::noErr);
  EXPECT_EQ(renderInto(unit, 2, 0, 0, false, &out), au::noErr);
  input.answer = -1234;
  EXPECT_EQ(renderInto(unit, 2, 64, 0, true, &out), -1234);
  // Put back to noErr so that the refusals that follow come from the unit's own checks and not
  // from the input.
  input.answer = au::noErr;
  EXPECT_EQ(renderInto(unit, 1, 64, 0, true, &out), au::kAudio_ParamError) << "one buffer for two";
  const au::AudioTimeStamp t = timeAt(0);
  BufferList list(2, 64);
  EXPECT_EQ(unit.render(nullptr, &t, 0, 64, list.list()), au::noErr) << "flags may be null";
  EXPECT_EQ(unit.render(nullptr, nullptr, 0, 64, list.list()), au::kAudio_ParamError);
  EXPECT_EQ(unit.render(nullptr, &t, 0, 64, nullptr), au::kAudio_ParamError);
  EXPECT_EQ(unit.render(nullptr, &t, 1, 64, list.list()), au::kErrInvalidElement);
  std::vector<float> a(64), b(32);
  BufferList small(2, 64, {a.data(), b.data()});
  // States the buffer's true room: 32 * 4 = 128 bytes where 64 frames need 256. The vector really
  // is that short, so a unit that ignored the byte size would write past its end.
  small.buffer(1).mDataByteSize = 32 * 4;
  EXPECT_EQ(unit.render(nullptr, &t, 0, 64, small.list()), au::kAudio_ParamError);
}

// A render its checks refuse calls no render notification, so that no host sees a post-render
// call without its pre-render one; the failure still reaches LastRenderError and its listeners.
// A failure from the pull on comes after the pre-render call and is flagged in the post-render.
TEST_F(AuValidator, ARefusedRenderCallsNoNotificationAndAFailedPullIsFlaggedAfterItsPreRender) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.setMaxFrames(512), au::noErr);
  Notes notes{&unit, {}, false, {}};
  ASSERT_EQ(unit.addRenderNotify(&Notes::notify, &notes), au::noErr);
  unit.listenTo({au::kPropertyLastRenderError});
  Input input({signal(1024, 7), signal(1024, 8)});
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  std::vector<float> a(1024), b(1024), c(1024);
  // One render the unit must refuse, with the arguments that make it wrong and the status it must
  // answer.
  struct Case {
    const char* what;
    uint32_t bus, frames;
    std::vector<float*> buffers;
    uint32_t shortBuffer;  // bytes of the second buffer, 0: frames * 4
    OSStatus expected;
  };
  // The uninitialized case has to stay first, because the loop initializes the unit for the others
  // and never takes it back. The frame limit of 512 set above makes 513 the smallest count that is
  // too many.
  const Case cases[] = {
      {"not initialized", 0, 64, {a.data(), b.data()}, 0, au::kErrUninitialized},
      {"more frames than MaximumFramesPerSlice", 0, 513, {a.data(), b.data()}, 0,
       au::kErrTooManyFramesToProcess},
      {"bus 1", 1, 64, {a.data(), b.data()}, 0, au::kErrInvalidElement},
      {"one buffer for two channels", 0, 64, {a.data()}, 0, au::kAudio_ParamError},
      {"three buffers for two channels", 0, 64, {a.data(), b.data(), c.data()}, 0,
       au::kAudio_ParamError},
      {"a buffer shorter than the frames", 0, 64, {a.data(), b.data()}, 63 * 4,
       au::kAudio_ParamError},
  };
  const Heard told{au::kPropertyLastRenderError, au::kScopeGlobal, 0};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The first case runs before Initialize, the others after it.
    if (k.expected != au::kErrUninitialized) {
      // Called again for each later case, so it also requires that initializing an initialized
      // unit answers noErr.
      ASSERT_EQ(unit.initialize(), au::noErr);
    }
    notes.flags.clear();
    unit.heard.clear();
    BufferList list(static_cast<uint32_t>(k.buffers.size()), k.frames, k.buffers);
    // 63 * 4 = 252 bytes where 64 frames need 256, so the buffer is just one frame short. Only the
    // case with two buffers sets this, since buffer(1) has to exist.
    if (k.shortBuffer) list.buffer(1).mDataByteSize = k.shortBuffer;
    uint32_t flags = 0;
    const au::AudioTimeStamp t = timeAt(0);
    EXPECT_EQ(unit.render(&flags, &t, k.bus, k.frames, list.list()), k.expected);
    EXPECT_EQ(notes.flags, std::vector<uint32_t>{}) << "no render notification";
    EXPECT_EQ(unit.heard, std::vector<Heard>{told});
    OSStatus last = 0;
    // Not only a check: the read clears the error, and without it the next case's failure would
    // not be told and its heard list would be empty.
    EXPECT_EQ(unit.get(au::kPropertyLastRenderError, au::kScopeGlobal, 0, &last), au::noErr);
    EXPECT_EQ(last, k.expected);
  }
  EXPECT_EQ(input.pulls, 0);

  notes.flags.clear();
  unit.heard.clear();
  input.answer = -1234;
  std::vector<std::vector<float>> out;
  EXPECT_EQ(renderInto(unit, 2, 64, 0, true, &out), -1234);
  // Compared whole, so the pre-render call must carry no error bit and the post-render call must
  // carry both its own bit and the error bit.
  EXPECT_EQ(notes.flags, (std::vector<uint32_t>{
                             au::kRenderPreRender,
                             au::kRenderPostRender | au::kRenderPostRenderError}));
  EXPECT_EQ(unit.heard, std::vector<Heard>{told});
  OSStatus last = 0;
  EXPECT_EQ(unit.get(au::kPropertyLastRenderError, au::kScopeGlobal, 0, &last), au::noErr);
  EXPECT_EQ(last, -1234);
  // The record is declared after the unit and so is destroyed before it. Removing it here keeps
  // the unit from holding a pointer to a dead object.
  EXPECT_EQ(unit.removeRenderNotify(&Notes::notify, &notes), au::noErr);
}

}  // namespace
}  // namespace authost
