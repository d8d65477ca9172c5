// The host side of CLAP as our tests play it: a host record with a params table that counts
// rescans, event lists built from parameter values or raw bytes, byte streams that move few bytes
// at a time or fail on request, and an instance taken through its life.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clap/abi/audio_ports.h"
#include "clap/abi/events.h"
#include "clap/abi/factory.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/state.h"
#include "core/fp_mode.h"
#include "tests/clap/clap_module.h"

namespace claphost {

inline constexpr const char* pluginId = "example.kelvaris.ratebound";
inline constexpr const char* stereoPluginId = "example.kelvaris.ratebound.stereo";
inline constexpr clap::Id maxRateId = 0x409f3d73;

// ratebound.clap of this build, or the one RATEBOUND_TEST_CLAP names (the release's stripped one).
std::string builtClapPath();

class TestHost {
 public:
  TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  const clap::Host* host() const { return &host_; }

  bool offerParams = true;  // get_extension answers "clap.params"
  int rescans = 0;          // rescan calls, each with kParamRescanValues alone
  int otherCalls = 0;       // any other host function the plug-in called
  std::vector<std::string> extensionsAsked;

 private:
  clap::Host host_;
  clap::HostParams params_;
};

// One event as stored in a list: any bytes, kept 8-byte aligned.
class EventList {
 public:
  EventList();
  EventList(const EventList&) = delete;
  EventList& operator=(const EventList&) = delete;

  void value(uint32_t time, double value, clap::Id id = maxRateId);
  void mod(uint32_t time, double amount, clap::Id id = maxRateId);
  void raw(const void* event, size_t bytes);
  void null();  // get answers null at this index
  size_t size() const { return events_.size(); }
  uint32_t sizeOverride = 0;  // reported instead of the real count if nonzero; get answers null past it
  // The caller's floating-point control register at each size call, as the host's code sees it.
  mutable std::vector<ratebound::fpControl> fpControlAtSize;
  // Called inside each size call: lets a test hold the audio thread inside a block.
  std::function<void()> onSize;
  std::function<void()> onGet;  // called inside each get call
  const clap::InputEvents* in() const { return &in_; }

 private:
  std::vector<std::vector<uint64_t>> events_;  // empty: a null entry
  clap::InputEvents in_;
};

clap::EventParamValue paramValue(uint32_t time, double value, clap::Id id = maxRateId);
// A modulation of every voice (the four address fields -1), as an effect's host sends it.
clap::EventParamMod paramMod(uint32_t time, double amount, clap::Id id = maxRateId);

// The bytes the plug-in wrote, taken at most `chunk` bytes a call; fails from byte failAt on.
struct OutStream {
  OutStream();
  std::vector<unsigned char> bytes;
  uint64_t chunk = UINT64_MAX;
  size_t failAt = SIZE_MAX;
  int64_t answerOverride = 0;  // answered instead of the real count if nonzero (after writing)
  int calls = 0;
  const clap::OStream* stream() const { return &stream_; }

 private:
  clap::OStream stream_;
};

// Bytes read back at most `chunk` bytes a call; -1 from byte failAt on.
struct InStream {
  explicit InStream(std::vector<unsigned char> data = {});
  std::vector<unsigned char> bytes;
  size_t position = 0;
  uint64_t chunk = UINT64_MAX;
  size_t failAt = SIZE_MAX;
  int64_t answerOverride = 0;
  int calls = 0;
  const clap::IStream* stream() const { return &stream_; }

 private:
  clap::IStream stream_;
};

std::vector<unsigned char> floatBytes(float value);

// The module with init called once, and deinit when it goes.
class InitializedModule {
 public:
  explicit InitializedModule(const std::string& path = builtClapPath());
  ~InitializedModule();
  const clap::PluginFactory* factory() const { return factory_; }
  const ClapModule* module() const { return module_.get(); }
  std::string error;

 private:
  std::unique_ptr<ClapModule> module_;
  const clap::PluginFactory* factory_ = nullptr;
};

// One plug-in instance, the mono plug-in's unless another ID is given, created and initialized;
// deactivated and destroyed when it goes.
class Instance {
 public:
  Instance(const clap::PluginFactory* factory, TestHost& host, const char* id = pluginId);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const clap::Plugin* plugin() const { return plugin_; }
  const clap::PluginParams* params() const;
  const clap::PluginState* state() const;
  const clap::PluginAudioPorts* ports() const;

  bool activate(double sampleRate, uint32_t minFrames = 1, uint32_t maxFrames = 4096);
  void deactivate();
  // One block of mono audio through process, separate buffers unless inPlace; returns the status.
  // The output's constant_mask starts as outputMask and is left there as the plug-in wrote it.
  int32_t process(const float* in, float* out, uint32_t frames, const EventList* events = nullptr);
  uint64_t outputMask = 0;
  // One block of one port each way with these channels (a null one stays null).
  int32_t processChannels(const std::vector<const float*>& in, const std::vector<float*>& out,
                          uint32_t frames, const EventList* events = nullptr);
  double value();  // get_value of the rate
  bool setNormalized(double value);  // through flush

 private:
  const clap::Plugin* plugin_ = nullptr;
  bool active_ = false;
  bool processing_ = false;
};

// The normalized value that runs at a plain rate (narrowed to float), as get_value reports it,
// and the plain rate the limiter runs with for a normalized value, as the core computes them.
double normalizedOf(double plain);
float rateOf(double normalized);

}  // namespace claphost
