// The checks that run audio through JUCE: automated processing against the reference loop,
// restarts, state, two instances at once, and many lifetimes in one process.
#include <bit>
#include <cmath>
#include <cstdio>

#include "tests/hosts/juce/juce_host.h"

namespace jucehost {

namespace {

// What JUCE tells the listeners of a parameter.
struct ParameterEvents : juce::AudioProcessorParameter::Listener {
  int values = 0;
  int gestureStarts = 0;
  int gestureEnds = 0;
  void parameterValueChanged(int, float) override { ++values; }
  void parameterGestureChanged(int, bool starting) override {
    ++(starting ? gestureStarts : gestureEnds);
  }
};

// JUCE's state container (what getStateInformation writes) holding these processor bytes.
juce::MemoryBlock stateHolding(const juce::MemoryBlock& processorBytes) {
  juce::XmlElement state("VST3PluginState");
  state.createNewChildElement("IComponent")->addTextElement(processorBytes.toBase64Encoding());
  juce::MemoryBlock blob;
  juce::AudioProcessor::copyXmlToBinary(state, blob);
  return blob;
}

juce::MemoryBlock randomBytes(size_t n, uint32_t seed) {
  juce::MemoryBlock bytes(n);
  juce::Random random(seed);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(random.nextInt(256));
  return bytes;
}

juce::String hex(const juce::MemoryBlock& bytes) {
  return juce::String::toHexString(bytes.getData(), static_cast<int>(bytes.getSize()));
}

bool sameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Runs x in blocks through the instance, in place, and through the reference; false (with the
// first difference reported) if they differ.
bool runBoth(juce::AudioPluginInstance& instance, Reference& reference, std::vector<float>& x,
             int block, const juce::String& what) {
  const int n = static_cast<int>(x.size());
  std::vector<float> expected(x.size());
  for (int at = 0; at < n; at += block) {
    const int m = std::min(block, n - at);
    reference.run(x.data() + at, expected.data() + at, m);
    processBlock(instance, x.data() + at, m);
  }
  return sameBits(x.data(), expected.data(), n, what);
}

}  // namespace

// Every signal at every sample rate and block size, with the rate moved between blocks through
// both of JUCE's routes. JUCE delivers such a change at offset 0 of the next block, so it governs
// that whole block.
void checkProcess(const juce::String& bundle) {
  Host host(bundle);
  if (!host.loaded()) return;
  const float automation[] = {0.9f, 0.0f, 0.3f, 1.0f, 0.55f, 0.25f, 0.75f, 0.1f, 0.6f};
  constexpr int automationSize = sizeof automation / sizeof automation[0];
  constexpr int length = 3 * 4096 + 1234;  // no block size divides it: the last block is short
  constexpr int changeEvery = 1500;
  int cases = 0;
  for (const double sampleRate : {44100.0, 48000.0, 96000.0}) {
    for (const int block : {1, 32, 441, 512, 4096}) {
      for (const Signal signal : allSignals) {
        const juce::String what = juce::String(signalName(signal)) + " at " +
                                  juce::String(sampleRate, 0) + " Hz in blocks of " +
                                  juce::String(block);
        auto instance = host.create(sampleRate, block);
        if (!instance) return;
        auto* p = theParameter(*instance);
        if (!p) return;
        ParameterEvents events;
        p->addListener(&events);

        auto x = makeSignal(signal, sampleRate, length);
        std::vector<float> expected(x.size());
        Reference reference(sampleRate);
        int changes = 0;
        int gestures = 0;
        for (int at = 0; at < length; at += block) {
          if (at >= (changes + 1) * changeEvery) {
            const float v = automation[changes % automationSize];
            const Route route = changes % 2 == 0 ? Route::setValue : Route::gesture;
            setParameter(*p, v, route);
            if (route == Route::gesture) ++gestures;
            reference.setRate(known::rateFor(v));
            ++changes;
          }
          const int n = std::min(block, length - at);
          reference.run(x.data() + at, expected.data() + at, n);
          processBlock(*instance, x.data() + at, n);
        }
        p->removeListener(&events);

        sameBits(x.data(), expected.data(), length, what);
        if (signal == Signal::nanInfBurst)
          expect(std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); }),
                 what + ": a sample that is not a number came out");
        expect(changes >= 3, what + ": only " + juce::String(changes) + " rate changes");
        expect(events.values == gestures && events.gestureStarts == gestures &&
                   events.gestureEnds == gestures,
               what + ": JUCE told its listeners of " + juce::String(events.values) + " of " +
                   juce::String(gestures) + " automated changes");
        ++cases;
      }
    }
  }
  std::printf("%d cases of %d samples matched the reference loop bit for bit\n", cases, length);
}

// releaseResources and prepareToPlay again, and prepareToPlay with other settings while active
// (JUCE deactivates first): each activation starts the output from 0 again and keeps the rate.
void checkRestart(const juce::String& bundle) {
  Host host(bundle);
  auto instance = host.create(48000.0, 512);
  if (!instance) return;
  auto* p = theParameter(*instance);
  if (!p) return;
  setParameter(*p, 0.4f, Route::setValue);
  Reference reference(48000.0);
  reference.setRate(known::rateFor(0.4f));

  // The square starts high, so a fresh start shows exactly one step up from 0 first.
  auto segment = [&](double sampleRate, int block, bool fromZero, const juce::String& what) {
    auto x = makeSignal(Signal::square, sampleRate, 8 * block);
    const float firstStep = reference.maxInc();
    if (runBoth(*instance, reference, x, block, what) && fromZero)
      expect(sameFloat(x[0], firstStep), what + ": the output did not start from 0");
  };
  segment(48000.0, 512, false, "before any restart");
  instance->releaseResources();
  instance->prepareToPlay(48000.0, 512);
  reference.activate(48000.0);
  segment(48000.0, 512, true, "after releaseResources and prepareToPlay");
  instance->prepareToPlay(96000.0, 256);
  reference.activate(96000.0);
  segment(96000.0, 256, true, "after prepareToPlay at 96000 Hz while active");
  instance->releaseResources();
  setParameter(*p, 0.8f, Route::gesture);
  reference.setRate(known::rateFor(0.8f));
  instance->prepareToPlay(44100.0, 441);
  reference.activate(44100.0);
  segment(44100.0, 441, true, "after a rate change while released");
}

// getStateInformation and setStateInformation: the processor's 4 bytes inside JUCE's container,
// carried into a fresh instance with the same parameter and output; broken states refused with
// the value and the output unchanged; a good state between blocks taking over without a reset.
void checkState(const juce::String& bundle) {
  Host host(bundle);
  auto a = host.create(48000.0, 512);
  if (!a) return;
  auto* pa = theParameter(*a);
  if (!pa) return;
  const float rate = known::rateFor(0.3f);
  setParameter(*pa, 0.3f, Route::setValue);
  std::vector<float> scratch(512, 0.0f);
  processBlock(*a, scratch.data(), 512);  // JUCE hands the processor its changes with audio
  juce::MemoryBlock saved;
  a->getStateInformation(saved);

  // The controller keeps no state of its own, so the container holds the processor's alone.
  auto xml = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
  if (expect(xml && xml->hasTagName("VST3PluginState"), "no JUCE state container")) {
    expect(xml->getNumChildElements() == 1, "the state has " +
                                                juce::String(xml->getNumChildElements()) + " parts");
    juce::MemoryBlock bytes;
    const auto* component = xml->getChildByName("IComponent");
    const bool decoded = component && bytes.fromBase64Encoding(component->getAllSubText());
    expect(decoded && bytes == known::stateBytes(rate),
           "processor state " + hex(bytes) + ", expected " + hex(known::stateBytes(rate)));
  }

  auto b = host.create(48000.0, 512);
  if (!b) return;
  auto* pb = theParameter(*b);
  if (!pb) return;
  b->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
  expect(sameFloat(pb->getValue(), known::normalizedFor(rate)),
         "value after the state " + juce::String(pb->getValue(), 9) + ", expected " +
             juce::String(known::normalizedFor(rate), 9));
  expect(pb->getCurrentValueAsText() == pa->getCurrentValueAsText(),
         "text after the state " + pb->getCurrentValueAsText().quoted() + ", the saved instance's " +
             pa->getCurrentValueAsText().quoted());
  a->releaseResources();
  a->prepareToPlay(48000.0, 512);
  {
    auto xa = makeSignal(Signal::sineNoise, 48000.0, 4096);
    auto xb = xa;
    Reference ra(48000.0), rb(48000.0);
    ra.setRate(rate);
    rb.setRate(rate);
    runBoth(*a, ra, xa, 512, "the saved instance");
    runBoth(*b, rb, xb, 512, "the instance loaded from its state");
    sameBits(xb.data(), xa.data(), 4096, "the two instances' outputs");
  }

  // A state written by hand: 250 as a little-endian float.
  auto c = host.create(48000.0, 512);
  if (!c) return;
  auto* pc = theParameter(*c);
  if (!pc) return;
  const auto of250 = stateHolding(known::stateBytes(250.0f));
  c->setStateInformation(of250.getData(), static_cast<int>(of250.getSize()));
  expect(sameFloat(pc->getValue(), known::normalizedFor(250.0f)),
         "value after a state of 250: " + juce::String(pc->getValue(), 9));
  {
    Reference reference(48000.0);
    reference.setRate(250.0f);
    auto x = makeSignal(Signal::square, 48000.0, 4096);
    runBoth(*c, reference, x, 512, "after a state of 250");
  }

  // Broken states, into an instance that has been running at 1000 units per second. Some JUCE
  // refuses itself, the others reach the module as a short or empty stream.
  auto d = host.create(48000.0, 512);
  if (!d) return;
  auto* pd = theParameter(*d);
  if (!pd) return;
  setParameter(*pd, 0.75f, Route::setValue);
  Reference reference(48000.0);
  reference.setRate(1000.0f);
  auto x = makeSignal(Signal::sineNoise, 48000.0, 20 * 512);
  int at = 0;
  auto nextBlocks = [&](int blocks, const juce::String& what) {
    std::vector<float> part(x.begin() + at, x.begin() + at + blocks * 512);
    at += blocks * 512;
    runBoth(*d, reference, part, 512, what);
  };
  nextBlocks(2, "before the broken states");
  const float valueBefore = pd->getValue();
  const juce::String textBefore = pd->getCurrentValueAsText();

  juce::MemoryBlock truncated(saved.getData(), saved.getSize() / 2);
  juce::MemoryBlock garbageAfterHeader = saved;
  garbageAfterHeader.copyFrom(randomBytes(saved.getSize() - 8, 2).getData(), 8, saved.getSize() - 8);
  juce::XmlElement notBase64("VST3PluginState");
  notBase64.createNewChildElement("IComponent")->addTextElement("this is not base64!");
  juce::MemoryBlock notBase64Blob;
  juce::AudioProcessor::copyXmlToBinary(notBase64, notBase64Blob);
  const struct {
    const char* name;
    juce::MemoryBlock blob;
  } broken[] = {
      {"the saved state cut in half", truncated},
      {"random bytes", randomBytes(256, 1)},
      {"random bytes after JUCE's header", garbageAfterHeader},
      {"a processor state that is not base64", notBase64Blob},
      {"a processor state of 3 bytes", stateHolding(juce::MemoryBlock(known::stateBytes(250.0f).getData(), 3))},
      {"an empty processor state", stateHolding(juce::MemoryBlock())},
  };
  for (const auto& s : broken) {
    d->setStateInformation(s.blob.getData(), static_cast<int>(s.blob.getSize()));
    const juce::String what = juce::String("after ") + s.name;
    expect(sameFloat(pd->getValue(), valueBefore), what + ": value " + juce::String(pd->getValue(), 9));
    expect(pd->getCurrentValueAsText() == textBefore, what + ": text " + pd->getCurrentValueAsText().quoted());
    nextBlocks(2, what);
  }

  // A good state between blocks: the next block limits with it, continuing from the last output.
  d->setStateInformation(of250.getData(), static_cast<int>(of250.getSize()));
  reference.setRate(250.0f);
  nextBlocks(4, "after a good state between blocks");
}

// Two instances processing side by side, each with its own rate, sample rate, block size and
// signal; changes, a state and the end of one of them leave the other as it was.
void checkInstances(const juce::String& bundle) {
  Host host(bundle);
  auto a = host.create(48000.0, 256);
  auto b = host.create(44100.0, 441);
  if (!a || !b) return;
  auto* pa = theParameter(*a);
  auto* pb = theParameter(*b);
  if (!pa || !pb) return;
  setParameter(*pa, 0.2f, Route::setValue);
  setParameter(*pb, 0.9f, Route::gesture);
  Reference ra(48000.0), rb(44100.0);
  ra.setRate(known::rateFor(0.2f));
  rb.setRate(known::rateFor(0.9f));

  constexpr int blocks = 40;
  auto xa = makeSignal(Signal::square, 48000.0, blocks * 256);
  auto xb = makeSignal(Signal::sineNoise, 44100.0, blocks * 441);
  std::vector<float> ea(xa.size()), eb(xb.size());
  const auto of250 = stateHolding(known::stateBytes(250.0f));
  int aBlocks = 0;
  for (int k = 0; k < blocks; ++k) {
    if (k == 12) {
      setParameter(*pa, 0.6f, Route::gesture);
      ra.setRate(known::rateFor(0.6f));
    } else if (k == 20) {
      a->setStateInformation(of250.getData(), static_cast<int>(of250.getSize()));
      ra.setRate(250.0f);
    } else if (k == 30) {
      a.reset();
    }
    if (k == 12 || k == 20)
      expect(pb->getValue() == 0.9f, "the other instance's value moved at block " + juce::String(k));
    if (a) {
      ra.run(xa.data() + k * 256, ea.data() + k * 256, 256);
      processBlock(*a, xa.data() + k * 256, 256);
      ++aBlocks;
    }
    rb.run(xb.data() + k * 441, eb.data() + k * 441, 441);
    processBlock(*b, xb.data() + k * 441, 441);
  }
  sameBits(xa.data(), ea.data(), aBlocks * 256, "the first instance");
  sameBits(xb.data(), eb.data(), blocks * 441, "the second instance, also after the first ended");
}

// 100 complete lifetimes in one process: create, prepare, set the rate, process, destroy. Memory
// must stay flat once the first lifetimes have loaded the module and warmed JUCE's caches.
void checkCycles(const juce::String& bundle) {
  Host host(bundle);
  if (!host.loaded()) return;
  constexpr int cycles = 100;
  constexpr int warmUp = 10;
  constexpr long rssBoundKiB = 2048;
  constexpr long heapBoundBytes = 32 * 1024;
  const auto input = makeSignal(Signal::sineNoise, 48000.0, 4 * 512);
  Memory warm;
  for (int i = 0; i < cycles; ++i) {
    if (i == warmUp) warm = memoryNow();
    auto instance = host.create(48000.0, 512);
    if (!instance) return;
    auto* p = theParameter(*instance);
    if (!p) return;
    const float v = static_cast<float>(i % 10) / 9.0f;
    setParameter(*p, v, i % 2 == 0 ? Route::setValue : Route::gesture);
    Reference reference(48000.0);
    reference.setRate(known::rateFor(v));
    auto x = input;
    if (!runBoth(*instance, reference, x, 512, "lifetime " + juce::String(i))) return;
  }
  const Memory end = memoryNow();
  std::printf("after %d of %d lifetimes: VmRSS %ld -> %ld KiB, heap in use %zu -> %zu bytes\n",
              cycles - warmUp, cycles, warm.rssKiB, end.rssKiB, warm.heapBytes, end.heapBytes);
  expect(end.rssKiB - warm.rssKiB < rssBoundKiB,
         "resident memory grew by " + juce::String(end.rssKiB - warm.rssKiB) + " KiB");
  expect(static_cast<long>(end.heapBytes) - static_cast<long>(warm.heapBytes) < heapBoundBytes,
         "heap in use grew by " +
             juce::String(static_cast<long>(end.heapBytes) - static_cast<long>(warm.heapBytes)) + " bytes");
}

}  // namespace jucehost
