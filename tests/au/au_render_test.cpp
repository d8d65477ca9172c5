// Render as hosts drive it: every channel bit for bit the reference loop of that channel alone,
// at the common rates and slice sizes, through a render callback and a connection, into the
// host's buffers, the unit's own and in place, outputs on the other channel's input; parameter
// events inside a slice; bypass, reset, silence; the caller's floating-point mode put back.
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/fp_mode.h"
#include "tests/au/au_host.h"
#include "tests/support/shared_buffers.h"
#include "tests/support/fp_control_scope.h"

namespace authost {
namespace {

class AuRender : public AuTest {};

enum class Source { callback, callbackOwnPointers, connection };
enum class Output { host, unitsOwn, inPlace, hostOnTheInput };

const char* name(Source s) {
  return s == Source::callback ? "callback" : s == Source::connection ? "connection" : "callback+";
}
const char* name(Output o) {
  switch (o) {
    case Output::host:
      return "host buffers";
    case Output::unitsOwn:
      return "the unit's buffers";
    case Output::inPlace:
      return "in place";
    case Output::hostOnTheInput:
      return "host buffers on the input";
  }
  return "?";
}

// Renders `total` frames in slices of `slice` and returns each channel's output.
std::vector<std::vector<float>> run(Unit& unit, Input& input, uint32_t channels, uint32_t total,
                                    uint32_t slice, Output output) {
  std::vector<std::vector<float>> whole(channels);
  for (uint32_t done = 0; done < total;) {
    const uint32_t frames = std::min(slice, total - done);
    std::vector<std::vector<float>> out;
    if (output == Output::hostOnTheInput) {
      // The host hands the source's own memory as the output: the unit must be in-place safe.
      BufferList list(channels, frames, input.sourceMemory());
      uint32_t flags = 0;
      const au::AudioTimeStamp t = timeAt(done);
      EXPECT_EQ(unit.render(&flags, &t, 0, frames, list.list()), au::noErr);
      for (uint32_t c = 0; c < channels; ++c) {
        const auto* p = static_cast<const float*>(list.buffer(c).mData);
        whole[c].insert(whole[c].end(), p, p + frames);
      }
    } else {
      EXPECT_EQ(renderInto(unit, channels, frames, done, output == Output::host, &out), au::noErr);
      for (uint32_t c = 0; c < channels; ++c)
        whole[c].insert(whole[c].end(), out[c].begin(), out[c].end());
    }
    done += frames;
  }
  return whole;
}

TEST_F(AuRender, EveryChannelIsItsOwnReferenceLoopAtEveryRateSliceInputAndOutput) {
  constexpr float rate = 700.0f;
  for (uint32_t channels : {1u, 2u}) {
    for (double sampleRate : {44100.0, 48000.0, 96000.0, 192000.0}) {
      for (uint32_t slice : {1u, 64u, 137u, 512u, 4096u}) {
        const uint32_t total = slice == 1 ? 600 : std::max(3 * slice, 2048u) + 17;
        std::vector<std::vector<float>> in;
        for (uint32_t c = 0; c < channels; ++c) in.push_back(signal(total, 40 + 3 * c));
        std::vector<std::vector<uint32_t>> expected;
        for (uint32_t c = 0; c < channels; ++c)
          expected.push_back(bitsOf(reference(in[c], sampleRate, {{0, rate}})));
        for (Source source : {Source::callback, Source::callbackOwnPointers, Source::connection}) {
          for (Output output :
               {Output::host, Output::unitsOwn, Output::inPlace, Output::hostOnTheInput}) {
            if (output == Output::hostOnTheInput && source == Source::callback) continue;
            SCOPED_TRACE(std::to_string(channels) + " ch at " + std::to_string(sampleRate) +
                         ", slices of " + std::to_string(slice) + ", " + name(source) + ", " +
                         name(output));
            Unit unit(component());
            ASSERT_TRUE(unit.opened());
            ASSERT_EQ(unit.setFormats(channels, channels, sampleRate), au::noErr);
            ASSERT_EQ(unit.setMaxFrames(4096), au::noErr);
            ASSERT_EQ(unit.set(au::kPropertyInPlaceProcessing, au::kScopeGlobal, 0,
                               uint32_t{output == Output::inPlace ? 1u : 0u}),
                      au::noErr);
            ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, rate), au::noErr);
            ASSERT_EQ(unit.initialize(), au::noErr);
            Input input(in);
            if (source == Source::connection) {
              ASSERT_EQ(input.useConnection(unit, sampleRate), au::noErr);
            } else
              ASSERT_EQ(input.useCallback(unit, source == Source::callbackOwnPointers), au::noErr);
            const auto out = run(unit, input, channels, total, slice, output);
            for (uint32_t c = 0; c < channels; ++c) {
              ASSERT_EQ(bitsOf(out[c]), expected[c]) << "channel " << c;
            }
          }
        }
      }
    }
  }
}

// In place means the output lies in the input's buffers; the unit's own otherwise.
TEST_F(AuRender, TheOutputMemoryFollowsInPlaceProcessing) {
  for (uint32_t inPlace : {0u, 1u}) {
    Unit unit(component());
    ASSERT_TRUE(unit.opened());
    ASSERT_EQ(unit.set(au::kPropertyInPlaceProcessing, au::kScopeGlobal, 0, inPlace), au::noErr);
    ASSERT_EQ(unit.initialize(), au::noErr);
    Input input({signal(256, 1), signal(256, 2)});
    ASSERT_EQ(input.useCallback(unit), au::noErr);
    BufferList list(2, 256);
    const au::AudioTimeStamp t = timeAt(0);
    ASSERT_EQ(unit.render(nullptr, &t, 0, 256, list.list()), au::noErr);
    for (uint32_t c = 0; c < 2; ++c) {
      EXPECT_EQ(list.buffer(c).mData == input.lastPointers[c], inPlace == 1) << c;
      EXPECT_EQ(list.buffer(c).mDataByteSize, 256u * 4);
    }
  }
}

// A render callback may hand over its own buffers, and the host may give the same memory as the
// output buffers: an output on the other channel's input, the outputs swapped, one buffer
// feeding both channels with an output in place; and one buffer feeding both into the unit's
// own buffers with in-place processing on, where the unit must not put both outputs on it.
// With the channels' states apart and a slice longer than the core's copies, each channel is
// the reference loop of its own input.
TEST_F(AuRender, OutputsOnTheOtherChannelsInputGiveEachChannelAlone) {
  // The callback hands over the buffers it is pointed at.
  struct Feed {
    float* buffers[2];
    static OSStatus callback(void* refCon, uint32_t*, const au::AudioTimeStamp*, uint32_t,
                             uint32_t frames, au::AudioBufferList* data) {
      for (uint32_t c = 0; c < 2; ++c)
        data->mBuffers[c] = {1, frames * 4, static_cast<Feed*>(refCon)->buffers[c]};
      return au::noErr;
    }
  };
  // -1: no buffer from the host, so the unit's own.
  std::vector<sharedbuffers::Layout> layouts(std::begin(sharedbuffers::layouts),
                                              std::end(sharedbuffers::layouts));
  layouts.push_back({"one input buffer, in place in the unit's buffers", {0, 0}, {-1, -1}});
  constexpr double sampleRate = 48000;
  constexpr float rate = 900.0f;
  constexpr uint32_t first = 64, frames = 1000;
  for (const sharedbuffers::Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    Unit unit(component());
    ASSERT_TRUE(unit.opened());
    ASSERT_EQ(unit.setFormats(2, 2, sampleRate), au::noErr);
    ASSERT_EQ(unit.setMaxFrames(4096), au::noErr);
    ASSERT_EQ(unit.set(au::kPropertyInPlaceProcessing, au::kScopeGlobal, 0, uint32_t{1}),
              au::noErr);
    ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, rate), au::noErr);
    ASSERT_EQ(unit.initialize(), au::noErr);
    Feed feed{};
    ASSERT_EQ(unit.set(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                       au::AURenderCallbackStruct{&Feed::callback, &feed}),
              au::noErr);

    // The first slice moves the left channel and leaves the right one at rest.
    std::vector<float> x[2] = {signal(first, 3), std::vector<float>(first, 0.0f)};
    std::vector<float> outL(first), outR(first);
    feed = {{x[0].data(), x[1].data()}};
    BufferList apart(2, first, {outL.data(), outR.data()});
    au::AudioTimeStamp t = timeAt(0);
    ASSERT_EQ(unit.render(nullptr, &t, 0, first, apart.list()), au::noErr);

    std::vector<float> buffers[3] = {signal(frames, 4), signal(frames, 5),
                                     std::vector<float>(frames, 5.0f)};
    for (uint32_t c = 0; c < 2; ++c)
      x[c].insert(x[c].end(), buffers[l.in[c]].begin(), buffers[l.in[c]].end());
    feed = {{buffers[l.in[0]].data(), buffers[l.in[1]].data()}};
    std::vector<float*> memory;
    if (l.out[0] >= 0) memory = {buffers[l.out[0]].data(), buffers[l.out[1]].data()};
    BufferList list(2, frames, memory);
    t = timeAt(first);
    ASSERT_EQ(unit.render(nullptr, &t, 0, frames, list.list()), au::noErr);
    for (uint32_t c = 0; c < 2; ++c) {
      const auto* p = static_cast<const float*>(list.buffer(c).mData);
      const std::vector<float> want = reference(x[c], sampleRate, {{0, rate}});
      EXPECT_EQ(bitsOf(std::vector<float>(p, p + frames)),
                bitsOf(std::vector<float>(want.begin() + first, want.end())))
          << "channel " << c;
    }
  }
}

// Immediate events scheduled from the pre-render notification switch the rate at their offset,
// in every channel; a ramp and events for other parameters are skipped; the value read is the
// last event's.
TEST_F(AuRender, ScheduledEventsSwitchTheRateAtTheirOffsetInsideTheSlice) {
  struct Scheduler {
    Unit* unit;
    std::vector<au::AudioUnitParameterEvent> events;
    static OSStatus notify(void* refCon, uint32_t* flags, const au::AudioTimeStamp*, uint32_t,
                           uint32_t, au::AudioBufferList*) {
      auto* self = static_cast<Scheduler*>(refCon);
      if ((*flags & au::kRenderPreRender) && !self->events.empty()) {
        EXPECT_EQ(self->unit->scheduleParameters(self->events.data(),
                                                 static_cast<uint32_t>(self->events.size())),
                  au::noErr);
        self->events.clear();
      }
      return au::noErr;
    }
  };
  auto immediate = [](uint32_t offset, float value, uint32_t id = rateId) {
    au::AudioUnitParameterEvent e{};
    e.scope = au::kScopeGlobal;
    e.parameter = id;
    e.eventType = au::kParamEventImmediate;
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
  };
  au::AudioUnitParameterEvent ramp{};
  ramp.parameter = rateId;
  ramp.eventType = au::kParamEventRamped;
  ramp.eventValues.ramp = {0, 512, 1.0f, 5000.0f};

  constexpr double sampleRate = 48000;
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.setFormats(2, 2, sampleRate), au::noErr);
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 2000.0f), au::noErr);
  ASSERT_EQ(unit.initialize(), au::noErr);
  std::vector<std::vector<float>> in = {signal(1024, 7), signal(1024, 8)};
  Input input(in);
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  Scheduler scheduler{&unit, {}};
  ASSERT_EQ(unit.addRenderNotify(&Scheduler::notify, &scheduler), au::noErr);
  // First slice: to 40 at 0, to 900 at 300, and events the unit skips.
  scheduler.events = {immediate(0, 40.0f), immediate(100, 5.0f, 1234), immediate(300, 900.0f),
                      ramp};
  std::vector<std::vector<float>> first, second;
  ASSERT_EQ(renderInto(unit, 2, 512, 0, true, &first), au::noErr);
  EXPECT_EQ(unit.rate(), 900.0f);
  // Second slice: 90 at 511, the slice's last frame.
  scheduler.events = {immediate(511, 90.0f)};
  ASSERT_EQ(renderInto(unit, 2, 512, 512, true, &second), au::noErr);
  for (uint32_t c = 0; c < 2; ++c) {
    std::vector<float> out = first[c];
    out.insert(out.end(), second[c].begin(), second[c].end());
    EXPECT_EQ(bitsOf(out),
              bitsOf(reference(in[c], sampleRate, {{0, 40.0f}, {300, 900.0f}, {1023, 90.0f}})))
        << "channel " << c;
  }
  // Non-finite values refuse the whole call; no events with a count is a parameter error.
  au::AudioUnitParameterEvent bad[] = {immediate(0, 77.0f), immediate(1, NAN)};
  EXPECT_EQ(unit.scheduleParameters(bad, 2), au::kErrInvalidParameterValue);
  EXPECT_EQ(unit.rate(), 90.0f) << "nothing applied";
  EXPECT_EQ(unit.scheduleParameters(nullptr, 1), au::kAudio_ParamError);
  EXPECT_EQ(unit.removeRenderNotify(&Scheduler::notify, &scheduler), au::noErr);
}

// Bypass passes the input through as it is; Reset takes the output back to 0; silence is
// flagged only when every sample is 0, and a slewing output after silent input is not silence.
TEST_F(AuRender, BypassResetAndTheSilenceFlag) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.setFormats(2, 2, 44100), au::noErr);
  ASSERT_EQ(unit.setParameter(rateId, au::kScopeGlobal, 0, 100.0f), au::noErr);
  ASSERT_EQ(unit.initialize(), au::noErr);
  std::vector<std::vector<float>> in = {std::vector<float>(4096, 0.5f),
                                        std::vector<float>(4096, -0.25f)};
  Input input(in);
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  std::vector<std::vector<float>> out;
  uint32_t flags = 0;
  ASSERT_EQ(renderInto(unit, 2, 512, 0, true, &out, &flags), au::noErr);
  EXPECT_EQ(flags & au::kRenderOutputIsSilence, 0u);
  EXPECT_EQ(out[0][0], 100.0f / 44100.0f);
  EXPECT_EQ(out[1][0], -100.0f / 44100.0f);

  input.silenceFlag = au::kRenderOutputIsSilence;
  flags = 0;
  ASSERT_EQ(renderInto(unit, 2, 256, 512, true, &out, &flags), au::noErr);
  EXPECT_EQ(flags & au::kRenderOutputIsSilence, 0u) << "still ramping back to 0";
  EXPECT_NE(out[0][0], 0.0f);
  ASSERT_EQ(unit.reset(), au::noErr);
  flags = 0;
  ASSERT_EQ(renderInto(unit, 2, 256, 768, true, &out, &flags), au::noErr);
  EXPECT_EQ(flags & au::kRenderOutputIsSilence, au::kRenderOutputIsSilence)
      << "after Reset, silence in is silence out";
  for (const auto& c : out)
    for (float v : c) ASSERT_EQ(v, 0.0f);

  input.silenceFlag = 0;
  unit.listenTo({au::kPropertyBypassEffect});
  ASSERT_EQ(unit.set(au::kPropertyBypassEffect, au::kScopeGlobal, 0, uint32_t{1}), au::noErr);
  EXPECT_EQ(unit.heard, (std::vector<Heard>{{au::kPropertyBypassEffect, au::kScopeGlobal, 0}}));
  ASSERT_EQ(renderInto(unit, 2, 128, 1024, true, &out), au::noErr);
  EXPECT_EQ(out[0], std::vector<float>(128, 0.5f));
  EXPECT_EQ(out[1], std::vector<float>(128, -0.25f));
  ASSERT_EQ(unit.set(au::kPropertyBypassEffect, au::kScopeGlobal, 0, uint32_t{0}), au::noErr);
  ASSERT_EQ(renderInto(unit, 2, 128, 1152, true, &out), au::noErr);
  EXPECT_EQ(out[0][0], 100.0f / 44100.0f) << "leaving bypass starts again from 0";
}

// The flush-to-zero mode is the unit's for the whole call, the host's input callback included
// (as the AudioUnitSDK does), and whatever the caller had, bits on or off, it has again after.
TEST_F(AuRender, TheCallersFlushBitsArePutBack) {
  if (!fptest::flushBitsStick()) GTEST_SKIP() << "the flush bits do not stick here";
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.initialize(), au::noErr);
  Input input({signal(1024, 1), signal(1024, 2)});
  ASSERT_EQ(input.useCallback(unit), au::noErr);
  for (bool on : {false, true, false}) {
    fptest::ScopedFpControl mode(fptest::withFlushBits(on));
    const ratebound::fpControl before = ratebound::fpControlRead();
    std::vector<std::vector<float>> out;
    ASSERT_EQ(renderInto(unit, 2, 256, 0, true, &out), au::noErr);
    EXPECT_EQ(ratebound::fpControlRead(), before) << on;
    EXPECT_EQ(input.controlAtPull & ratebound::fpFlushBits, ratebound::fpFlushBits) << on;
    EXPECT_EQ(renderInto(unit, 2, 8192, 0, true, &out), au::kErrTooManyFramesToProcess);
    EXPECT_EQ(ratebound::fpControlRead(), before) << "also after a refused render";
  }
}

}  // namespace
}  // namespace authost
