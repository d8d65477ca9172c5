// ratebound-stereo.vst3 in JUCE: the scan, the layouts JUCE asks about, and stereo blocks with
// the rate automated between them, each channel the reference loop of its own input.
#include <algorithm>
#include <vector>

#include "tests/hosts/juce/juce_host.h"

namespace jucehost {

namespace {

// Blocks of every channel in place through processBlock, the rate changed every few blocks,
// against one reference per channel.
void expectChannelsLimited(juce::AudioPluginInstance& instance, double sampleRate,
                           const std::vector<Signal>& signals, const juce::String& what) {
  auto* p = theParameter(instance);
  if (!p) return;
  constexpr int length = 4 * 2048 + 321;
  constexpr int block = 512;
  const float automation[] = {0.3f, 0.8f, 0.05f, 0.6f};
  const auto channels = static_cast<int>(signals.size());
  std::vector<std::vector<float>> x, expected;
  std::vector<Reference> references;
  for (const Signal signal : signals) {
    x.push_back(makeSignal(signal, sampleRate, length));
    expected.emplace_back(static_cast<size_t>(length));
    references.emplace_back(sampleRate);
  }
  // Each run starts from a known rate: the instance keeps the last one of the run before.
  setParameter(*p, 0.9f, Route::setValue);
  for (auto& r : references) r.setRate(known::rateFor(0.9f));
  int changes = 0;
  for (int at = 0; at < length; at += block) {
    if (at % (3 * block) == block) {
      const float v = automation[changes++ % 4];
      setParameter(*p, v, changes % 2 ? Route::setValue : Route::gesture);
      for (auto& r : references) r.setRate(known::rateFor(v));
    }
    const int n = std::min(block, length - at);
    std::vector<float*> pointers;
    for (int k = 0; k < channels; ++k) {
      const auto c = static_cast<size_t>(k);
      references[c].run(x[c].data() + at, expected[c].data() + at, n);
      pointers.push_back(x[c].data() + at);
    }
    juce::AudioBuffer<float> buffer(pointers.data(), channels, n);
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
  }
  for (int k = 0; k < channels; ++k) {
    const auto c = static_cast<size_t>(k);
    sameBits(x[c].data(), expected[c].data(), length, what + ", channel " + juce::String(k));
  }
}

}  // namespace

void checkStereo(const juce::String& bundle) {
  juce::VST3PluginFormat format;
  juce::KnownPluginList list;
  juce::OwnedArray<juce::PluginDescription> found;
  expect(list.scanAndAddFile(bundle, false, found, format), "the scan adds nothing");
  if (!expect(found.size() == 1, "the scan finds " + juce::String(found.size()) + " plug-ins"))
    return;
  const juce::PluginDescription& d = *found[0];
  const juce::String name = juce::String(known::name) + " (stereo)";
  expect(d.name == name, "name " + d.name.quoted());
  expect(d.manufacturerName == known::vendor, "vendor " + d.manufacturerName.quoted());
  expect(d.version == known::version, "version " + d.version.quoted());
  expect(d.category == "Fx|Stereo", "category " + d.category.quoted());
  expect(d.numInputChannels == 2 && d.numOutputChannels == 2,
         "channels " + juce::String(d.numInputChannels) + " in, " +
             juce::String(d.numOutputChannels) + " out");

  Host host(bundle);
  auto instance = host.create(48000.0, 512);
  if (!instance) return;
  const auto mono = juce::AudioChannelSet::mono();
  const auto stereo = juce::AudioChannelSet::stereo();
  expect(instance->getBusesLayout() == layoutOf(stereo, stereo), "not stereo by default");
  if (auto* p = theParameter(*instance))
    expect(p->getName(128) == "Maximum rate", "parameter title " + p->getName(128).quoted());
  // Asked while stopped, JUCE asks the module; while it runs, JUCE answers for it.
  instance->releaseResources();
  expect(instance->checkBusesLayoutSupported(layoutOf(stereo, stereo)), "stereo refused");
  expect(instance->checkBusesLayoutSupported(layoutOf(mono, mono)), "mono refused");
  for (const auto& layout :
       {layoutOf(mono, stereo), layoutOf(stereo, mono),
        layoutOf(juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1())})
    expect(!instance->checkBusesLayoutSupported(layout), "a layout of other channels accepted");
  expect(instance->getBusesLayout() == layoutOf(stereo, stereo),
         "a refused layout changed the buses");

  // A host asks for stereo to stereo before it starts; then mono, then stereo again.
  const std::vector<Signal> pair = {Signal::square, Signal::sineNoise};
  const struct {
    Layout layout;
    std::vector<Signal> signals;
    const char* what;
  } runs[] = {{layoutOf(stereo, stereo), pair, "stereo"},
              {layoutOf(mono, mono), {Signal::nanInfBurst}, "mono"},
              {layoutOf(stereo, stereo), {Signal::sineNoise, Signal::nanInfBurst}, "stereo again"}};
  for (const auto& run : runs) {
    instance->releaseResources();
    if (!expect(instance->setBusesLayout(run.layout), juce::String(run.what) + " not applied"))
      continue;
    instance->prepareToPlay(48000.0, 512);
    expect(instance->getTotalNumInputChannels() == static_cast<int>(run.signals.size()) &&
               instance->getTotalNumOutputChannels() == static_cast<int>(run.signals.size()),
           juce::String(run.what) + ": channel totals");
    expectChannelsLimited(*instance, 48000.0, run.signals, run.what);
  }
}

}  // namespace jucehost
