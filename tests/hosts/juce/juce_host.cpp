// The harness (loading, the reference model, signals, reporting) and the checks of what JUCE reads
// without audio: the scan, the bus layouts and the parameter.
#include "tests/hosts/juce/juce_host.h"

#include <malloc.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

#include "dsp/slew_limiter_reference.h"

namespace jucehost {

namespace {

int failures = 0;

// JUCE reports its own assertion failures through the logger when JUCE_LOG_ASSERTIONS is on: a
// host-side assertion is as much a sign of a misbehaving module as a wrong value.
class AssertionLog : public juce::Logger {
 public:
  int assertions = 0;

 protected:
  void logMessage(const juce::String& message) override {
    std::printf("juce: %s\n", message.toRawUTF8());
    if (message.startsWith("JUCE Assertion failure")) ++assertions;
  }
};

}  // namespace

void fail(const juce::String& what) {
  ++failures;
  std::printf("FAIL: %s\n", what.toRawUTF8());
}

bool expect(bool ok, const juce::String& what) {
  if (!ok) fail(what);
  return ok;
}

namespace known {

float rateFor(float normalized) {
  const double plain = std::exp(static_cast<double>(normalized) * mapK);
  return static_cast<float>(plain < 1.0 ? 1.0 : plain > 10000.0 ? 10000.0 : plain);
}

float normalizedFor(float rate) {
  return static_cast<float>(std::log(static_cast<double>(rate)) / mapK);
}

juce::MemoryBlock stateBytes(float rate) {
  const uint32_t bits = std::bit_cast<uint32_t>(rate);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
  return juce::MemoryBlock(bytes, sizeof bytes);
}

}  // namespace known

Host::Host(const juce::String& bundle) : bundle_(bundle) {
  juce::OwnedArray<juce::PluginDescription> types;
  format_.findAllTypesForFile(types, bundle);
  if (!expect(types.size() == 1, "JUCE finds " + juce::String(types.size()) +
                                      " plug-ins in " + bundle + ", expected 1"))
    return;
  description_ = *types[0];
  loaded_ = true;
}

std::unique_ptr<juce::AudioPluginInstance> Host::create(double sampleRate, int blockSize) {
  if (!loaded_) return nullptr;
  juce::String error;
  auto instance = format_.createInstanceFromDescription(description_, sampleRate, blockSize, error);
  if (!expect(instance != nullptr, "JUCE cannot create an instance: " + error)) return nullptr;
  instance->prepareToPlay(sampleRate, blockSize);
  return instance;
}

juce::AudioProcessorParameter* theParameter(juce::AudioPluginInstance& instance) {
  const auto& parameters = instance.getParameters();
  if (!expect(parameters.size() == 1,
               "JUCE sees " + juce::String(parameters.size()) + " parameters, expected 1"))
    return nullptr;
  return parameters[0];
}

void setParameter(juce::AudioProcessorParameter& parameter, float normalized, Route route) {
  if (route == Route::setValue) {
    parameter.setValue(normalized);
  } else {
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(normalized);
    parameter.endChangeGesture();
  }
}

void Reference::activate(double sampleRate) {
  coeffs_.samplePeriod = 1.0f / static_cast<float>(sampleRate);
  state_.y = 0.0f;
}

void Reference::setRate(float rate) {
  coeffs_.maxRateUp = rate;
  coeffs_.maxRateDown = rate;
}

void Reference::run(const float* x, float* out, int n) {
  coeffs_.maxInc = coeffs_.maxRateUp * coeffs_.samplePeriod;
  coeffs_.maxDec = coeffs_.maxRateDown * coeffs_.samplePeriod;
  slewLimRunReference(&coeffs_, &state_, x, out, n);
}

const char* signalName(Signal signal) {
  switch (signal) {
    case Signal::square: return "square";
    case Signal::sineNoise: return "sine+noise";
    case Signal::silence: return "silence";
    case Signal::nanInfBurst: return "NaN/inf burst";
  }
  return "?";
}

std::vector<float> makeSignal(Signal signal, double sampleRate, int n) {
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  // A fixed xorshift: the same noise on every run and platform. Multiples of 2^-23, so no
  // subnormal sample can make the module's flush-to-zero mode matter.
  uint32_t seed = 0x9E3779B9u;
  auto noise = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f;
  };
  for (int i = 0; i < n; ++i) {
    const double t = i / sampleRate;
    float& v = x[static_cast<size_t>(i)];
    switch (signal) {
      case Signal::square:
        v = std::fmod(t * 220.0, 1.0) < 0.5 ? 0.5f : -0.5f;
        break;
      case Signal::sineNoise:
        v = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 330.0 * t)) + 0.2f * noise();
        break;
      case Signal::silence:
        break;
      case Signal::nanInfBurst:
        v = static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 150.0 * t));
        break;
    }
  }
  if (signal == Signal::nanInfBurst) {
    // Bursts of NaN, +inf and -inf, single samples and runs, some across block boundaries.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (int start = 500, k = 0; start < n; start += 1777, ++k)
      for (int i = start; i < std::min(n, start + 1 + (k % 4) * 13); ++i)
        x[static_cast<size_t>(i)] = specials[(k + i) % 3];
  }
  return x;
}

void processBlock(juce::AudioPluginInstance& instance, float* samples, int n) {
  float* channels[1] = {samples};
  juce::AudioBuffer<float> buffer(channels, 1, n);
  juce::MidiBuffer midi;
  instance.processBlock(buffer, midi);
}

bool sameBits(const float* actual, const float* expected, int n, const juce::String& what) {
  for (int i = 0; i < n; ++i) {
    if (std::bit_cast<uint32_t>(actual[i]) != std::bit_cast<uint32_t>(expected[i])) {
      char detail[160];
      std::snprintf(detail, sizeof detail, ": sample %d is %.9g (0x%08x), the reference %.9g (0x%08x)",
                    i, static_cast<double>(actual[i]), std::bit_cast<uint32_t>(actual[i]),
                    static_cast<double>(expected[i]), std::bit_cast<uint32_t>(expected[i]));
      fail(what + juce::String(detail));
      return false;
    }
  }
  return true;
}

Memory memoryNow() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> m.rssKiB;
    std::getline(status, key);
  }
  m.heapBytes = mallinfo2().uordblks;
  return m;
}

// The scan as a JUCE host runs it over a folder, the description it keeps, and the fixed
// properties of an instance.
void checkScan(const juce::String& bundle) {
  juce::VST3PluginFormat format;
  const juce::File bundleFile(bundle);
  const auto candidates = format.searchPathsForPlugins(
      juce::FileSearchPath(bundleFile.getParentDirectory().getFullPathName()), false, false);
  expect(candidates.contains(bundleFile.getFullPathName()),
         "a folder search does not list the bundle: " + candidates.joinIntoString(", "));
  expect(format.fileMightContainThisPluginType(bundle), "JUCE does not take the bundle for VST3");

  juce::KnownPluginList list;
  juce::OwnedArray<juce::PluginDescription> found;
  expect(list.scanAndAddFile(bundle, false, found, format), "the scan adds nothing");
  if (!expect(found.size() == 1 && list.getNumTypes() == 1,
               "the scan finds " + juce::String(found.size()) + " plug-ins, expected 1"))
    return;
  const juce::PluginDescription& d = *found[0];
  expect(d.name == known::name, "name " + d.name.quoted());
  expect(d.descriptiveName == known::name, "descriptive name " + d.descriptiveName.quoted());
  expect(d.manufacturerName == known::vendor, "vendor " + d.manufacturerName.quoted());
  expect(d.version == known::version, "version " + d.version.quoted());
  expect(d.category == known::category, "category " + d.category.quoted());
  expect(d.pluginFormatName == "VST3", "format " + d.pluginFormatName.quoted());
  expect(!d.isInstrument, "taken for an instrument");
  expect(d.numInputChannels == 1, "input channels " + juce::String(d.numInputChannels));
  expect(d.numOutputChannels == 1, "output channels " + juce::String(d.numOutputChannels));
  expect(juce::File(d.fileOrIdentifier) == bundleFile, "file " + d.fileOrIdentifier);

  Host host(bundle);
  auto instance = host.create(48000.0, 512);
  if (!instance) return;
  expect(instance->getName() == known::name, "instance name " + instance->getName().quoted());
  expect(instance->getPluginDescription().uniqueId == d.uniqueId,
         "the instance describes another class than the scan");
  expect(instance->getLatencySamples() == 0, "latency " + juce::String(instance->getLatencySamples()));
  expect(instance->getTailLengthSeconds() == 0.0, "a tail");
  expect(!instance->acceptsMidi() && !instance->producesMidi(), "MIDI buses");
  expect(!instance->supportsDoublePrecisionProcessing(), "64-bit processing offered");
  expect(!instance->hasEditor(), "an editor view offered");
}

Layout layoutOf(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) {
  Layout layout;
  layout.inputBuses.add(in);
  layout.outputBuses.add(out);
  return layout;
}

namespace {

juce::String describe(const Layout& layout) {
  auto name = [](const juce::AudioChannelSet& set) {
    return set.isDisabled() ? juce::String("disabled") : set.getDescription();
  };
  return name(layout.getMainInputChannelSet()) + " in, " + name(layout.getMainOutputChannelSet()) +
         " out";
}

// A short run at the current layout; the output must match the reference from a fresh start.
void expectLimits(juce::AudioPluginInstance& instance, double sampleRate, const juce::String& what) {
  auto x = makeSignal(Signal::square, sampleRate, 2048);
  std::vector<float> expected(x.size());
  Reference reference(sampleRate);
  for (size_t at = 0; at < x.size(); at += 512) {
    reference.run(x.data() + at, expected.data() + at, 512);
    processBlock(instance, x.data() + at, 512);
  }
  sameBits(x.data(), expected.data(), static_cast<int>(x.size()), what);
}

}  // namespace

// The bus layouts JUCE asks about: mono in and out is the only one the module takes; stereo is
// refused; a disabled bus is JUCE's own business (it keeps the mono arrangement and switches the
// bus off), and processing with it must neither crash nor produce anything but silence.
void checkBuses(const juce::String& bundle) {
  Host host(bundle);
  auto instance = host.create(48000.0, 512);
  if (!instance) return;

  expect(instance->getBusCount(true) == 1 && instance->getBusCount(false) == 1,
         "bus counts " + juce::String(instance->getBusCount(true)) + " and " +
             juce::String(instance->getBusCount(false)));
  if (auto* in = instance->getBus(true, 0)) {
    expect(in->getName() == "Input", "input bus name " + in->getName().quoted());
    expect(in->getCurrentLayout() == juce::AudioChannelSet::mono(), "input bus not mono");
    expect(in->isEnabledByDefault(), "input bus not active by default");
  }
  if (auto* out = instance->getBus(false, 0)) {
    expect(out->getName() == "Output", "output bus name " + out->getName().quoted());
    expect(out->getCurrentLayout() == juce::AudioChannelSet::mono(), "output bus not mono");
  }
  expect(instance->getTotalNumInputChannels() == 1 && instance->getTotalNumOutputChannels() == 1,
         "channel totals");

  instance->releaseResources();
  const auto mono = juce::AudioChannelSet::mono();
  const auto stereo = juce::AudioChannelSet::stereo();
  const auto off = juce::AudioChannelSet::disabled();
  for (const auto& layout : {layoutOf(stereo, stereo), layoutOf(mono, stereo), layoutOf(stereo, mono),
                             layoutOf(juce::AudioChannelSet::create5point1(), mono)}) {
    expect(!instance->checkBusesLayoutSupported(layout), describe(layout) + " accepted");
    expect(!instance->setBusesLayout(layout), describe(layout) + " applied");
  }
  expect(instance->checkBusesLayoutSupported(layoutOf(mono, mono)), "mono in, mono out refused");
  expect(instance->getBusesLayout() == layoutOf(mono, mono), "a refused layout changed the buses");

  for (const auto& layout : {layoutOf(off, mono), layoutOf(mono, off), layoutOf(off, off)}) {
    const bool supported = instance->checkBusesLayoutSupported(layout);
    std::printf("JUCE reports %s as %s\n", describe(layout).toRawUTF8(),
                supported ? "supported" : "not supported");
    if (supported && instance->setBusesLayout(layout)) {
      instance->prepareToPlay(48000.0, 512);
      auto x = makeSignal(Signal::square, 48000.0, 512);
      processBlock(*instance, x.data(), 512);
      // With the input off the module has no audio to limit; with the output off JUCE's buffer
      // holds what it held. Either way nothing may come out that was not silence or the input.
      if (layout.getMainInputChannelSet().isDisabled() && !layout.getMainOutputChannelSet().isDisabled()) {
        const std::vector<float> zeros(512, 0.0f);
        sameBits(x.data(), zeros.data(), 512, describe(layout) + ": not silent");
      }
      instance->releaseResources();
    }
  }

  if (expect(instance->setBusesLayout(layoutOf(mono, mono)), "mono in, mono out not applied again")) {
    instance->prepareToPlay(48000.0, 512);
    expectLimits(*instance, 48000.0, "mono in, mono out after the other layouts");
  }
}

// The parameter as JUCE's generic views and automation lanes show it.
void checkParameter(const juce::String& bundle) {
  Host host(bundle);
  auto instance = host.create(48000.0, 512);
  if (!instance) return;
  auto* p = theParameter(*instance);
  if (!p) return;

  expect(p->getName(1024) == known::parameterTitle, "name " + p->getName(1024).quoted());
  expect(p->getLabel().isEmpty(), "units " + p->getLabel().quoted());
  if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(p))
    expect(hosted->getParameterID() == juce::String(known::parameterId),
           "parameter ID " + hosted->getParameterID());
  else
    fail("not a hosted parameter");
  expect(p->isAutomatable(), "not automatable");
  expect(!p->isDiscrete() && !p->isBoolean(), "discrete or boolean");
  expect(p->getNumSteps() == juce::AudioProcessor::getDefaultNumParameterSteps(),
         "steps " + juce::String(p->getNumSteps()));
  expect(p->getDefaultValue() == 1.0f, "default " + juce::String(p->getDefaultValue()));
  expect(p->getValue() == 1.0f, "initial value " + juce::String(p->getValue()));
  expect(p->getCurrentValueAsText() == "10000.00", "initial text " + p->getCurrentValueAsText().quoted());

  // The display texts: two decimals, truncated, so 0.3 shows 15.84 and not 15.85.
  const struct {
    float normalized;
    const char* text;
  } texts[] = {{0.0f, "1.00"}, {0.25f, "10.00"}, {0.5f, "100.00"}, {0.75f, "1000.00"},
               {1.0f, "10000.00"}, {0.3f, "15.84"}};
  for (const auto& t : texts)
    expect(p->getText(t.normalized, 1024) == t.text,
           "text at " + juce::String(t.normalized) + ": " + p->getText(t.normalized, 1024).quoted() +
               ", expected " + juce::String(t.text).quoted());

  // Typed texts: parsed by the module, handed over by JUCE as a float.
  const struct {
    const char* text;
    double normalized;
  } typed[] = {{"1", 0.0},
               {"100", 0.5},
               {"10000", 1.0},
               {"10000.00", 1.0},
               {"10", 0.25},
               {"5", 0.1747425010840047},
               {"123.456", 0.5228780504069429},
               {"12abc", 0.26979531151190617},
               {"1e5", 0.0},
               {".5", -0.07525749891599529}};
  for (const auto& t : typed) {
    const float value = p->getValueForText(t.text);
    expect(std::bit_cast<uint32_t>(value) == std::bit_cast<uint32_t>(static_cast<float>(t.normalized)),
           juce::String("value for ") + juce::String(t.text).quoted() + ": " + juce::String(value, 9) +
               ", expected " + juce::String(static_cast<float>(t.normalized), 9));
  }
  // Texts without a normalized value (they read as 0 or below) the module refuses, and JUCE then
  // falls back to its own reading: no infinity or NaN reaches the host.
  for (const char* text : {"abc", "", "0", "-5"})
    expect(std::isfinite(p->getValueForText(text)),
           juce::String("value for ") + juce::String(text).quoted() + ": " +
               juce::String(p->getValueForText(text)));

  // A value set through JUCE reaches the controller, whose text JUCE shows from then on.
  p->setValue(0.5f);
  expect(p->getValue() == 0.5f, "value after setValue(0.5) " + juce::String(p->getValue()));
  expect(p->getCurrentValueAsText() == "100.00", "text after setValue(0.5) " + p->getCurrentValueAsText().quoted());
}

}  // namespace jucehost

namespace {

struct Command {
  const char* name;
  void (*run)(const juce::String& bundle);
};

const Command commands[] = {
    {"scan", jucehost::checkScan},           {"buses", jucehost::checkBuses},
    {"parameter", jucehost::checkParameter}, {"process", jucehost::checkProcess},
    {"restart", jucehost::checkRestart},     {"state", jucehost::checkState},
    {"instances", jucehost::checkInstances}, {"cycles", jucehost::checkCycles},
    {"stereo", jucehost::checkStereo},
};

int usage() {
  std::fprintf(stderr, "usage: ratebound_juce_host CHECK BUNDLE\nchecks:");
  for (const auto& c : commands) std::fprintf(stderr, " %s", c.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const Command* command = nullptr;
  for (const auto& c : commands)
    if (std::strcmp(argv[1], c.name) == 0) command = &c;
  if (!command) return usage();

  // The message manager lives on this thread, so every VST3 call JUCE makes here happens on
  // what JUCE takes for the message thread, as in a DAW's main thread.
  juce::ScopedJuceInitialiser_GUI juceRunning;
  jucehost::AssertionLog log;
  juce::Logger::setCurrentLogger(&log);
  const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]).getFullPathName();
  command->run(bundle);
  juce::Logger::setCurrentLogger(nullptr);

  if (log.assertions > 0) jucehost::fail(juce::String(log.assertions) + " JUCE assertions failed");
  std::printf("%s: %s\n", command->name, jucehost::failures == 0 ? "passed" : "FAILED");
  return jucehost::failures == 0 ? 0 : 1;
}
