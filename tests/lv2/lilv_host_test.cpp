// A small LV2 host on lilv, the library most Linux hosts load LV2 plug-ins with, for what
// lv2apply cannot show: the control changed between runs, deactivate and activate, ports
// reconnected, hostile control values, null buffers, two instances, many instances in turn, and
// the floating-point mode. Ports are found by their symbols, as hosts find them; every output is
// compared bit for bit with the reference loop.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <malloc.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

#include "dsp/slew_limiter_reference.h"
#include "tests/support/fp_control_scope.h"

namespace {

constexpr const char* pluginUri = "https://kelvaris.example/plugins/ratebound";
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The bundle this build made, or the one RATEBOUND_TEST_LV2_BUNDLE names (the release's).
std::string bundlePath() {
  const char* other = getenv("RATEBOUND_TEST_LV2_BUNDLE");
  return other && *other ? other : RATEBOUND_LV2_BUNDLE_DIR;
}

uint32_t bitsOf(float f) {
  uint32_t u;
  memcpy(&u, &f, sizeof u);
  return u;
}

void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "sample " << i << ": " << got[i] << " vs " << want[i];
}

// A signal with steps and noise in [-1, 1], the same for every run.
std::vector<float> testSignal(size_t n, uint32_t seed) {
  std::vector<float> x(n);
  uint32_t state = seed;
  for (size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    x[i] = ((i / 97) % 2 ? 0.8f : -0.6f) + 0.2f * noise;
  }
  return x;
}

// The limiter's definition, block by block, with the rate set before each block as the plug-in
// reads it at the start of each run.
class Reference {
 public:
  explicit Reference(double sampleRate) {
    slewLimSetSampleRate(&c_, static_cast<float>(sampleRate));
    slewLimSetMaxRate(&c_, 10000.0f);
    slewLimResetState(&s_);
  }
  std::vector<float> run(const std::vector<float>& x, float rate) {
    slewLimSetMaxRate(&c_, rate);
    slewLimUpdateCoeffs(&c_);
    std::vector<float> y(x.size());
    slewLimRunReference(&c_, &s_, x.data(), y.data(), static_cast<int32_t>(x.size()));
    return y;
  }
  void restart() { slewLimResetState(&s_); }

 private:
  slewLimCoeffs c_;
  slewLimState s_;
};

// The plug-in as lilv sees it in this one bundle.
class Lv2Host : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world_, nullptr, (bundlePath() + "/").c_str());
    lilv_world_load_bundle(world_, bundle);
    lilv_node_free(bundle);
    uri_ = lilv_new_uri(world_, pluginUri);
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri_);
    ASSERT_NE(plugin_, nullptr) << "no " << pluginUri << " in " << bundlePath();
    in_ = portIndex("in");
    out_ = portIndex("out");
    maxRate_ = portIndex("max_rate");
  }
  void TearDown() override {
    lilv_node_free(uri_);
    lilv_world_free(world_);
  }

  uint32_t portIndex(const char* symbol) {
    LilvNode* node = lilv_new_string(world_, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin_, node);
    lilv_node_free(node);
    EXPECT_NE(port, nullptr) << "no port " << symbol;
    return port ? lilv_port_get_index(plugin_, port) : UINT32_MAX;
  }

  // One instance with its own buffers, connected before the first run as hosts do.
  struct Instance {
    Lv2Host* host;
    LilvInstance* instance;
    float rate = 10000.0f;  // the control port's value
    std::vector<float> in, out;

    Instance(Lv2Host* h, double sampleRate) : host(h) {
      instance = lilv_plugin_instantiate(h->plugin_, sampleRate, nullptr);
      if (!instance) return;
      lilv_instance_connect_port(instance, h->maxRate_, &rate);
      lilv_instance_activate(instance);
    }
    ~Instance() {
      if (instance) {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
      }
    }
    // Copies x into the input buffer, connects both buffers and runs one block.
    std::vector<float> run(const std::vector<float>& x) {
      in = x;
      out.assign(x.size(), -7.0f);
      lilv_instance_connect_port(instance, host->in_, in.data());
      lilv_instance_connect_port(instance, host->out_, out.data());
      lilv_instance_run(instance, static_cast<uint32_t>(x.size()));
      return out;
    }
  };

  LilvWorld* world_ = nullptr;
  LilvNode* uri_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  uint32_t in_ = 0, out_ = 0, maxRate_ = 0;
};

TEST_F(Lv2Host, DescribesOneStableRealTimePluginWithThreePorts) {
  EXPECT_TRUE(lilv_plugin_verify(plugin_));
  EXPECT_EQ(lilv_plugins_size(lilv_world_get_all_plugins(world_)), 1u);
  LilvNode* name = lilv_plugin_get_name(plugin_);
  EXPECT_STREQ(lilv_node_as_string(name), "Quillstone slew-rate limiter example");
  lilv_node_free(name);
  EXPECT_EQ(lilv_plugin_get_num_ports(plugin_), 3u);
  LilvNodes* required = lilv_plugin_get_required_features(plugin_);
  EXPECT_EQ(lilv_nodes_size(required), 0u);
  lilv_nodes_free(required);
  LilvNode* hardRt = lilv_new_uri(world_, LV2_CORE__hardRTCapable);
  EXPECT_TRUE(lilv_plugin_has_feature(plugin_, hardRt));
  lilv_node_free(hardRt);
  // LV2 takes an odd number, or a minor version of 0, for a development version hosts may hide.
  for (const char* property : {LV2_CORE__minorVersion, LV2_CORE__microVersion}) {
    LilvNode* predicate = lilv_new_uri(world_, property);
    LilvNode* value = lilv_world_get(world_, uri_, predicate, nullptr);
    ASSERT_NE(value, nullptr) << property;
    EXPECT_TRUE(lilv_node_is_int(value)) << property;
    EXPECT_EQ(lilv_node_as_int(value) % 2, 0) << property;
    if (strcmp(property, LV2_CORE__minorVersion) == 0) {
      EXPECT_GT(lilv_node_as_int(value), 0);
    }
    lilv_node_free(value);
    lilv_node_free(predicate);
  }
}

TEST_F(Lv2Host, InstantiateRefusesOnlySampleRatesWithoutAFiniteStep) {
  // Zero, negative, non-finite, and rates whose float is 0 or overflows, or so small that the
  // largest step is infinite.
  for (double hz : {0.0, -48000.0, static_cast<double>(nan), static_cast<double>(inf),
                    -static_cast<double>(inf), 1e-50, 1e39, 1e-40}) {
    LilvInstance* instance = lilv_plugin_instantiate(plugin_, hz, nullptr);
    EXPECT_EQ(instance, nullptr) << hz << " Hz";
    if (instance) lilv_instance_free(instance);
  }
  for (double hz : {1.0, 8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 768000.0}) {
    LilvInstance* instance = lilv_plugin_instantiate(plugin_, hz, nullptr);
    EXPECT_NE(instance, nullptr) << hz << " Hz";
    if (instance) lilv_instance_free(instance);
  }
}

TEST_F(Lv2Host, RateChangedBetweenRunsTakesEffectAtTheNextRun) {
  Instance p(this, 48000.0);
  ASSERT_NE(p.instance, nullptr);
  Reference ref(48000.0);
  const std::vector<float> x = testSignal(4000, 1);
  const float rates[] = {10000.0f, 50.0f, 1.0f, 733.5f, 10000.0f, 2.0f};
  const size_t blocks[] = {1, 7, 64, 333, 1024, 2571};
  size_t at = 0;
  for (size_t b = 0; b < 6; ++b) {
    const size_t n = blocks[b] < x.size() - at ? blocks[b] : x.size() - at;
    const std::vector<float> block(x.begin() + at, x.begin() + at + n);
    p.rate = rates[b];
    SCOPED_TRACE(b);
    expectSameBits(p.run(block), ref.run(block, rates[b]));
    at += n;
  }
}

TEST_F(Lv2Host, ActivateAfterDeactivateRestartsTheOutputFromZero) {
  Instance p(this, 44100.0);
  ASSERT_NE(p.instance, nullptr);
  Reference ref(44100.0);
  const std::vector<float> ones(2000, 1.0f);
  p.rate = 2000.0f;
  expectSameBits(p.run(ones), ref.run(ones, 2000.0f));
  ASSERT_EQ(p.out.back(), 1.0f);
  lilv_instance_deactivate(p.instance);
  lilv_instance_activate(p.instance);
  ref.restart();
  const std::vector<float> y = p.run(ones);
  expectSameBits(y, ref.run(ones, 2000.0f));
  EXPECT_LT(y[0], 0.05f);  // from 0 again, not from 1
}

TEST_F(Lv2Host, PortsReconnectedBetweenRunsAndInPlaceBuffersContinueTheSignal) {
  Instance p(this, 96000.0);
  ASSERT_NE(p.instance, nullptr);
  p.rate = 3000.0f;
  const std::vector<float> x = testSignal(3 * 512, 7);
  Reference whole(96000.0);
  const std::vector<float> want = whole.run(x, 3000.0f);

  std::vector<float> inA(x.begin(), x.begin() + 512), outA(512), inB(x.begin() + 512, x.begin() + 1024),
      outB(512), both(x.begin() + 1024, x.end());
  lilv_instance_connect_port(p.instance, in_, inA.data());
  lilv_instance_connect_port(p.instance, out_, outA.data());
  lilv_instance_run(p.instance, 512);
  lilv_instance_connect_port(p.instance, in_, inB.data());
  lilv_instance_connect_port(p.instance, out_, outB.data());
  const std::vector<float> outAWritten = outA;
  lilv_instance_run(p.instance, 512);
  EXPECT_EQ(outA, outAWritten) << "a disconnected buffer was written";
  // In place: one buffer is both input and output.
  lilv_instance_connect_port(p.instance, in_, both.data());
  lilv_instance_connect_port(p.instance, out_, both.data());
  lilv_instance_run(p.instance, 512);

  std::vector<float> got = outA;
  got.insert(got.end(), outB.begin(), outB.end());
  got.insert(got.end(), both.begin(), both.end());
  expectSameBits(got, want);
}

TEST_F(Lv2Host, HostileControlValuesAreHeldWithinTheRangeAndNaNKeepsTheRate) {
  struct Case {
    float written;
    float used;
  };
  const Case cases[] = {
      {nan, 250.0f},         {-nan, 250.0f},     {inf, 10000.0f},  {-inf, 1.0f},
      {0.0f, 1.0f},          {-0.0f, 1.0f},      {-5.0f, 1.0f},    {1e-45f, 1.0f},
      {0.999f, 1.0f},        {10000.5f, 10000.0f}, {1e30f, 10000.0f}, {5000.0f, 5000.0f},
  };
  const std::vector<float> x = testSignal(600, 3);
  const std::vector<float> first(x.begin(), x.begin() + 300), second(x.begin() + 300, x.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Instance p(this, 48000.0);
    ASSERT_NE(p.instance, nullptr);
    Reference ref(48000.0);
    p.rate = 250.0f;
    expectSameBits(p.run(first), ref.run(first, 250.0f));
    p.rate = c.written;
    const std::vector<float> y = p.run(second);
    expectSameBits(y, ref.run(second, c.used));
    for (float v : y) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST_F(Lv2Host, NaNBeforeTheFirstRunLeavesTheDefaultRate) {
  Instance p(this, 48000.0);
  ASSERT_NE(p.instance, nullptr);
  p.rate = nan;
  const std::vector<float> x = testSignal(500, 5);
  Reference ref(48000.0);
  expectSameBits(p.run(x), ref.run(x, 10000.0f));
}

TEST_F(Lv2Host, RunWithoutBuffersDoesNoHarmAndAMissingInputIsSilence) {
  LilvInstance* instance = lilv_plugin_instantiate(plugin_, 48000.0, nullptr);
  ASSERT_NE(instance, nullptr);
  // Nothing connected at all, not even the control.
  lilv_instance_activate(instance);
  lilv_instance_run(instance, 0);
  lilv_instance_run(instance, 256);
  // An output without input: silence, and the limiter stays at rest.
  std::vector<float> out(256, 3.0f);
  lilv_instance_connect_port(instance, out_, out.data());
  lilv_instance_run(instance, 256);
  EXPECT_EQ(out, std::vector<float>(256, 0.0f));
  // An input without output: the limiter advances, and the output continues from where it got.
  const std::vector<float> x = testSignal(512, 9);
  std::vector<float> in(x.begin(), x.begin() + 256);
  lilv_instance_connect_port(instance, in_, in.data());
  lilv_instance_connect_port(instance, out_, nullptr);
  lilv_instance_run(instance, 256);
  in.assign(x.begin() + 256, x.end());
  lilv_instance_connect_port(instance, out_, out.data());
  lilv_instance_run(instance, 0);
  lilv_instance_run(instance, 256);
  Reference ref(48000.0);
  const std::vector<float> want = ref.run(x, 10000.0f);
  expectSameBits(out, std::vector<float>(want.begin() + 256, want.end()));
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);
}

TEST_F(Lv2Host, TwoInstancesSideBySideKeepTheirOwnRateAndState) {
  Instance a(this, 44100.0), b(this, 96000.0);
  ASSERT_NE(a.instance, nullptr);
  ASSERT_NE(b.instance, nullptr);
  Reference refA(44100.0), refB(96000.0);
  a.rate = 120.0f;
  b.rate = 9000.0f;
  for (uint32_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const std::vector<float> xa = testSignal(300 + 17 * k, k), xb = testSignal(128, 100 + k);
    expectSameBits(a.run(xa), refA.run(xa, 120.0f));
    expectSameBits(b.run(xb), refB.run(xb, 9000.0f));
  }
}

TEST_F(Lv2Host, ManyInstancesInTurnLeaveTheHeapAsItWas) {
  const std::vector<float> x = testSignal(64, 11);
  auto cycle = [&] {
    Instance p(this, 48000.0);
    ASSERT_NE(p.instance, nullptr);
    p.run(x);
  };
  for (int i = 0; i < 100; ++i) cycle();
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 1000; ++i) cycle();
  const size_t after = mallinfo2().uordblks;
  // A leak of even one small record per instance would add tens of kilobytes.
  EXPECT_LE(after, before + 4096) << "heap in use grew from " << before << " to " << after;
}

// The limiter runs with denormals flushed whatever the caller's mode: its output is the
// reference loop's under the flush bits (on x86-64 a denormal input reads as 0; AArch64's selects
// pass an input within the step through as it is). The caller's bits come back either way.
TEST_F(Lv2Host, RunFlushesDenormalsAndGivesTheCallerItsModeBack) {
  if (!fptest::flushBitsStick()) GTEST_SKIP() << "the flush bits are not emulated here";
  const std::vector<float> tiny = {1e-40f, -1e-40f, 1e-39f, 0.0f, 2e-38f, -1e-44f};
  std::vector<float> want;
  {
    fptest::ScopedFpControl scope(fptest::withFlushBits(true));
    want = Reference(48000.0).run(tiny, 10000.0f);
  }
  for (bool callerFlushes : {false, true}) {
    SCOPED_TRACE(callerFlushes);
    Instance p(this, 48000.0);
    ASSERT_NE(p.instance, nullptr);
    std::vector<float> y;
    ratebound::fpControl after;
    {
      fptest::ScopedFpControl scope(fptest::withFlushBits(callerFlushes));
      y = p.run(tiny);
      after = ratebound::fpControlRead();
    }
    expectSameBits(y, want);
    EXPECT_EQ((after & ratebound::fpFlushBits) != 0, callerFlushes);
  }
}

TEST_F(Lv2Host, ModuleAnswersOnlyForItsOneDescriptorAndNoExtension) {
  Instance p(this, 48000.0);
  ASSERT_NE(p.instance, nullptr);
  EXPECT_STREQ(lilv_instance_get_descriptor(p.instance)->URI, pluginUri);
  EXPECT_EQ(lilv_instance_get_extension_data(p.instance, "http://lv2plug.in/ns/ext/state#interface"),
            nullptr);
  // lilv has loaded the module already; this only finds it again.
  const std::string module = bundlePath() + "/ratebound.so";
  void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using DescriptorFunction = const LV2_Descriptor* (*)(uint32_t);
  auto descriptor = reinterpret_cast<DescriptorFunction>(dlsym(library, "lv2_descriptor"));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor(0), lilv_instance_get_descriptor(p.instance));
  EXPECT_EQ(descriptor(1), nullptr);
  EXPECT_EQ(descriptor(UINT32_MAX), nullptr);
  dlclose(library);
}

}  // namespace
