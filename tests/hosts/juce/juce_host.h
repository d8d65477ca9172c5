// A test host built on JUCE's VST3 hosting: it loads the bundle from disk as a JUCE-based DAW
// does and compares what JUCE reports with expectations written down without JUCE (the known
// catalogue and parameter tables, and the limiter's reference loop).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/slew_limiter.h"

namespace jucehost {

// Prints a failure and counts it; the program's exit status is the count's verdict.
void fail(const juce::String& what);
bool expect(bool ok, const juce::String& what);

// What the module promises, independent of any host.
namespace known {
inline constexpr const char* name = "Quillstone slew-rate limiter example";
inline constexpr const char* vendor = "Kelvaris";
inline constexpr const char* version = "1.1.0.1";
inline constexpr const char* category = "Fx";
inline constexpr const char* parameterTitle = "Maximumm rate";
inline constexpr uint32_t parameterId = 0x409f3d73;
inline constexpr float defaultRate = 10000.0f;
// ln(10000 / 1): plain = exp(normalized * mapK), held between 1 and 10000.
inline constexpr double mapK = 9.210340371976184;

// The 32-bit rate the processor stores for a normalized value that JUCE hands over as a float.
float rateFor(float normalized);
// The normalized value JUCE reads back from the controller after a state with this rate.
float normalizedFor(float rate);
// The 4 bytes of the processor's state for a rate: the float, little-endian.
juce::MemoryBlock stateBytes(float rate);
}  // namespace known

// The bundle as JUCE scans it, and instances created from that scan.
class Host {
 public:
  explicit Host(const juce::String& bundle);
  bool loaded() const { return loaded_; }
  const juce::PluginDescription& description() const { return description_; }
  juce::VST3PluginFormat& format() { return format_; }
  const juce::String& bundle() const { return bundle_; }
  // A new instance, prepared for this rate and block size; null (and a failure) if JUCE refuses.
  std::unique_ptr<juce::AudioPluginInstance> create(double sampleRate, int blockSize);

 private:
  juce::String bundle_;
  juce::VST3PluginFormat format_;
  juce::PluginDescription description_;
  bool loaded_ = false;
};

// One main input bus and one main output bus of these channel sets.
using Layout = juce::AudioProcessor::BusesLayout;
Layout layoutOf(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out);

// The one parameter as JUCE exposes it (null, and a failure, if there is not exactly one).
juce::AudioProcessorParameter* theParameter(juce::AudioPluginInstance& instance);

// The two ways a JUCE host changes a parameter between blocks: a plain setValue (automation
// playback), and a gesture with setValueNotifyingHost (what JUCE's own editors and automation
// recording use, with the listeners told).
enum class Route { setValue, gesture };
void setParameter(juce::AudioProcessorParameter& parameter, float normalized, Route route);

// The processor's arithmetic, modelled on the reference loop: the sample period and the steps in
// 32-bit floats, the state reset at activation, the steps refreshed at the start of every block.
class Reference {
 public:
  explicit Reference(double sampleRate) { activate(sampleRate); }
  void activate(double sampleRate);
  void setRate(float rate);
  float maxInc() const { return coeffs_.maxRateUp * coeffs_.samplePeriod; }
  void run(const float* x, float* out, int n);

 private:
  slewLimCoeffs coeffs_{0.0f, 0.0f, 0.0f, known::defaultRate, known::defaultRate};
  slewLimState state_{0.0f};
};

enum class Signal { square, sineNoise, silence, nanInfBurst };
inline constexpr Signal allSignals[] = {Signal::square, Signal::sineNoise, Signal::silence,
                                        Signal::nanInfBurst};
const char* signalName(Signal signal);
std::vector<float> makeSignal(Signal signal, double sampleRate, int n);

// One block through JUCE's processBlock, in place, as a mono buffer.
void processBlock(juce::AudioPluginInstance& instance, float* samples, int n);

// Compares bit patterns (so NaNs and signed zeros count) and reports the first difference.
bool sameBits(const float* actual, const float* expected, int n, const juce::String& what);

// Resident set and heap in use, for the lifetime check.
struct Memory {
  long rssKiB = -1;
  size_t heapBytes = 0;
};
Memory memoryNow();

// The checks, one per CTest test.
void checkScan(const juce::String& bundle);
void checkBuses(const juce::String& bundle);
void checkParameter(const juce::String& bundle);
void checkProcess(const juce::String& bundle);
void checkRestart(const juce::String& bundle);
void checkState(const juce::String& bundle);
void checkInstances(const juce::String& bundle);
void checkCycles(const juce::String& bundle);
void checkStereo(const juce::String& bundle);  // ratebound-stereo.vst3

}  // namespace jucehost
