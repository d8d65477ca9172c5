// The state through CLAP's streams: the VST3 module's four bytes, written and read in pieces as
// small as the host likes, and every short or bad stream refused with the value kept.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/clap/test_host.h"

namespace claphost {
namespace {

class ClapState : public ::testing::Test {
 protected:
  // Creation sits in SetUp rather than a constructor because a failed ASSERT here skips the test
  // body, which would otherwise call through a null plug-in.
  void SetUp() override {
    ASSERT_TRUE(module_.factory()) << module_.error;
    instance_ = std::make_unique<Instance>(module_.factory(), host_);
    ASSERT_NE(instance_->plugin(), nullptr);
    state_ = instance_->state();
  }
  bool load(InStream& in) { return state_->load(instance_->plugin(), in.stream()); }
  bool save(OutStream& out) { return state_->save(instance_->plugin(), out.stream()); }

  // Members are destroyed from the bottom up: the instance destroys its plug-in first, while the
  // host it was created with and the module holding its code still exist. Reordering these fields
  // would break that.
  InitializedModule module_;
  TestHost host_;
  std::unique_ptr<Instance> instance_;
  const clap::PluginState* state_ = nullptr;
};

TEST_F(ClapState, SavesTheRateAsFourLittleEndianBytesInAsManyPiecesAsTheHostTakes) {
  instance_->setNormalized(0.5);
  // The chunk caps how many bytes one write accepts. At 1 the four bytes take four calls, at 3
  // they take two (3 + 1), and at 4 or above a single call does, so the writer has to carry on
  // from where the last write stopped.
  for (uint64_t chunk : {uint64_t{1}, uint64_t{3}, uint64_t{4}, UINT64_MAX}) {
    OutStream out;
    out.chunk = chunk;
    ASSERT_TRUE(save(out)) << chunk;
    EXPECT_EQ(out.bytes, floatBytes(rateOf(0.5))) << chunk;
  }
  OutStream fresh;
  Instance other(module_.factory(), host_);
  ASSERT_TRUE(other.state()->save(other.plugin(), fresh.stream()));
  EXPECT_EQ(fresh.bytes, (std::vector<unsigned char>{0x00, 0x40, 0x1c, 0x46})) << "10000.0f";
}

TEST_F(ClapState, LoadsTheRateFromAnyPiecesAndTellsTheHostOnceItChanged) {
  for (uint64_t chunk : {uint64_t{1}, uint64_t{2}, uint64_t{4}, UINT64_MAX}) {
    SCOPED_TRACE(chunk);
    // UINT64_MAX % 7 is 1, so the rates run 251, 252, 254, 251. Neighbours differ, which makes the
    // first load of each round a real change that must rescan once.
    const float rate = 250.0f + static_cast<float>(chunk % 7);
    InStream in(floatBytes(rate));
    in.chunk = chunk;
    const int rescans = host_.rescans;
    ASSERT_TRUE(load(in));
    EXPECT_EQ(instance_->value(), normalizedOf(rate));
    EXPECT_EQ(host_.rescans, rescans + 1);
    InStream same(floatBytes(rate));
    ASSERT_TRUE(load(same));
    EXPECT_EQ(host_.rescans, rescans + 1) << "no rescan for a value that did not change";
  }
  InStream longer(floatBytes(42.0f));
  longer.bytes.push_back(0x77);
  ASSERT_TRUE(load(longer)) << "bytes after the state are left unread";
  EXPECT_EQ(longer.position, 4u);
  EXPECT_EQ(instance_->value(), normalizedOf(42.0f));
  EXPECT_EQ(host_.otherCalls, 0);
}

TEST_F(ClapState, LoadedValuesAreHeldWithinTheRange) {
  const float inf = std::numeric_limits<float>::infinity();
  // Infinities and out-of-range numbers load successfully and are clamped to 1 or 10000, unlike
  // the NaN streams below, which are refused.
  for (auto [stored, kept] : std::vector<std::pair<float, float>>{
           {inf, 10000.0f}, {-inf, 1.0f}, {20000.0f, 10000.0f}, {0.0f, 1.0f}, {-5.0f, 1.0f}}) {
    InStream in(floatBytes(stored));
    ASSERT_TRUE(load(in)) << stored;
    EXPECT_EQ(instance_->value(), normalizedOf(kept)) << stored;
  }
}

struct BadStream {
  const char* name;
  std::function<void(InStream&)> make;
};

class ClapBadState : public ClapState, public ::testing::WithParamInterface<BadStream> {};

TEST_P(ClapBadState, IsRefusedWithTheValueKept) {
  instance_->setNormalized(0.25);
  // Read back instead of assumed to be 0.25, because a value that passes through a float rate need
  // not come back as the same double.
  const double before = instance_->value();
  InStream in(floatBytes(500.0f));
  GetParam().make(in);
  EXPECT_FALSE(load(in));
  EXPECT_EQ(instance_->value(), before);
  EXPECT_EQ(host_.rescans, 0);
  EXPECT_LE(in.calls, 5) << "the loop ends at the first call that brings nothing";
}

// The names become part of the test names, where gtest accepts letters, digits and underscores. In
// the two NaN cases all four bytes arrive, so the refusal has to come from the value, not from the
// count. With chunk 0 the stream answers 0 for ever, so a reader that retried would hang.
INSTANTIATE_TEST_SUITE_P(
    Streams, ClapBadState,
    ::testing::Values(
        BadStream{"empty", [](InStream& s) { s.bytes.clear(); }},
        BadStream{"threeBytes", [](InStream& s) { s.bytes.resize(3); }},
        BadStream{"threeBytesInPieces", [](InStream& s) { s.bytes.resize(3); s.chunk = 1; }},
        BadStream{"errorAtOnce", [](InStream& s) { s.failAt = 0; }},
        BadStream{"errorAfterTwoBytes", [](InStream& s) { s.failAt = 2; s.chunk = 1; }},
        BadStream{"endOfStreamWithoutProgress", [](InStream& s) { s.chunk = 0; }},
        BadStream{"moreThanAsked", [](InStream& s) { s.answerOverride = 100; }},
        BadStream{"negativeCount", [](InStream& s) { s.answerOverride = -7; }},
        BadStream{"nan", [](InStream& s) { s.bytes = {0x00, 0x00, 0xc0, 0x7f}; }},
        BadStream{"signallingNan", [](InStream& s) { s.bytes = {0x01, 0x00, 0x80, 0x7f}; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClapState, RefusesStreamsThatDoNotTakeTheBytes) {
  for (auto [name, setup] : std::vector<std::pair<const char*, std::function<void(OutStream&)>>>{
           {"errorAtOnce", [](OutStream& s) { s.failAt = 0; }},
           {"errorAfterTwoBytes", [](OutStream& s) { s.failAt = 2; s.chunk = 1; }},
           {"noProgress", [](OutStream& s) { s.chunk = 0; }},
           {"moreThanAsked", [](OutStream& s) { s.answerOverride = 9; }}}) {
    OutStream out;
    setup(out);
    EXPECT_FALSE(save(out)) << name;
    EXPECT_LE(out.calls, 5) << name;
  }
  EXPECT_FALSE(state_->save(instance_->plugin(), nullptr));
  EXPECT_FALSE(state_->load(instance_->plugin(), nullptr));
  clap::IStream noRead{nullptr, nullptr};
  EXPECT_FALSE(state_->load(instance_->plugin(), &noRead));
}

// A state loaded while processing reaches the audio at the next block; get_value and save show
// it at once.
TEST_F(ClapState, AStateLoadedWhileActiveGovernsTheNextBlock) {
  ASSERT_TRUE(instance_->activate(48000.0, 1, 8));
  // At 10000 / 48000, about 0.208 per sample, the output reaches 1.0 on the fifth of these eight
  // samples, so the next block starts from exactly 1.0.
  const std::vector<float> one(8, 1.0f);
  std::vector<float> y(8);
  instance_->process(one.data(), y.data(), 8);
  EXPECT_EQ(y[0], 10000.0f / 48000.0f);
  InStream in(floatBytes(48.0f));
  ASSERT_TRUE(load(in));
  EXPECT_EQ(instance_->value(), normalizedOf(48.0f));
  OutStream out;
  ASSERT_TRUE(save(out));
  EXPECT_EQ(out.bytes, floatBytes(48.0f));
  const std::vector<float> zero(8, 0.0f);
  instance_->process(zero.data(), y.data(), 8);
  // One step down is 48 / 48000 = 0.001, giving about 0.999; the old rate would give about 0.792.
  EXPECT_EQ(y[0], 1.0f - 48.0f * (1.0f / 48000.0f)) << "falling from the last output at the new rate";
}

// A rate loaded while active and never processed must not come back over one loaded later
// while inactive.
TEST_F(ClapState, ALaterStateWinsOverOneTheProcessorNeverTook) {
  ASSERT_TRUE(instance_->activate(48000.0, 1, 8));
  InStream first(floatBytes(48.0f));
  ASSERT_TRUE(load(first));
  instance_->deactivate();
  InStream second(floatBytes(4800.0f));
  ASSERT_TRUE(load(second));
  ASSERT_TRUE(instance_->activate(48000.0, 1, 8));
  const std::vector<float> one(8, 1.0f);
  std::vector<float> y(8);
  instance_->process(one.data(), y.data(), 8);
  // 4800 gives a first step of about 0.1, where the stale 48 would give 0.001. EXPECT_EQ is exact,
  // and a plain division could round differently from this product.
  EXPECT_EQ(y[0], 4800.0f * (1.0f / 48000.0f));
  EXPECT_EQ(instance_->value(), normalizedOf(4800.0f));
}

}  // namespace
}  // namespace claphost
