// State streams: any bytes, short reads, lying and missing byte counts and any result code, fed to
// the processor's setState and the controller's setComponentState between getState calls. A
// refused stream leaves the value exactly as it was, an accepted one stores the clamped value and
// round-trips through getState, and the stream is asked for 4 bytes once.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scripted_stream.h"
#include "tests/vst3/fake_host/component_handler.h"
#include "vst3/controller.h"
#include "vst3/parameters.h"
#include "vst3/plugin.h"

namespace {

using namespace ratebound;
using fuzz::ScriptedStream;

uint32_t bitsOf(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}
uint64_t bitsOf(double d) {
  uint64_t b;
  memcpy(&b, &d, 8);
  return b;
}

float clampRate(float f) { return f < 1.0f ? 1.0f : f > 10000.0f ? 10000.0f : f; }

// What a stream must make of a 4-byte state read: the count it reports once the object has set it
// to 0, and whether the 4 bytes the object then holds are known to the script.
struct ReadOutcome {
  int32_t reported;
  bool bytesKnown;
  float value;
};

ReadOutcome readOutcome(const ScriptedStream& s) {
  const int32_t delivered = s.contentSize < 4 ? s.contentSize : 4;
  ReadOutcome o{0, delivered == 4, 0.0f};
  if (s.count == ScriptedStream::Count::truthful) o.reported = delivered;
  if (s.count == ScriptedStream::Count::lie) o.reported = s.reportedCount;
  if (o.bytesKnown) memcpy(&o.value, s.content, 4);
  return o;
}

struct Pair {
  fakehost::ComponentHandler context;
  plugin* p = pluginCreate();
  controller* c = controllerCreate();
  vst3::IComponent* component = pluginAsComponent(p);
  vst3::IEditController* edit = controllerAsEditController(c);
  float processorRate = 10000.0f;     // the value each object must hold
  double controllerNormalized = 1.0;  // what getParamNormalized must answer, bit for bit

  uint32_t processorState() {
    ScriptedStream s;
    FUZZ_CHECK(component->vtbl->getState(component, s.stream()) == vst3::kResultOk);
    FUZZ_CHECK(s.writes == 1 && !s.oddCall && s.writtenSize == 4);
    uint32_t bits;
    memcpy(&bits, s.written, 4);
    return bits;
  }

  void verify() {
    FUZZ_CHECK(processorState() == bitsOf(processorRate));
    const double normalized = edit->vtbl->getParamNormalized(edit, paramIdMaxRate);
    FUZZ_CHECK(bitsOf(normalized) == bitsOf(controllerNormalized));
  }

  // How a state reader answered a scripted stream, the two readers judged alike: a null stream,
  // a count other than 4 or a NaN is refused; 4 delivered bytes are taken, clamped, into *rate;
  // a stream that claimed bytes it never delivered may be refused or taken with some rate.
  enum class Taken { no, known, unknown };

  template <typename Reader>
  Taken feedState(fuzz::FuzzInput& in, Reader read, float* rate) {
    if (in.below(16) == 0) {
      FUZZ_CHECK(read(nullptr) == vst3::kResultFalse);
      return Taken::no;
    }
    ScriptedStream s;
    s.script(in);
    const vst3::tresult r = read(s.stream());
    FUZZ_CHECK(s.reads == 1 && s.writes == 0 && !s.oddCall);
    const ReadOutcome o = readOutcome(s);
    if (o.reported != 4 || (o.bytesKnown && isnan(o.value))) {
      FUZZ_CHECK(r == vst3::kResultFalse);
      return Taken::no;
    }
    if (o.bytesKnown) {
      FUZZ_CHECK(r == vst3::kResultOk);
      *rate = clampRate(o.value);
      return Taken::known;
    }
    FUZZ_CHECK(r == vst3::kResultOk || r == vst3::kResultFalse);
    return r == vst3::kResultOk ? Taken::unknown : Taken::no;
  }

  void setProcessorState(fuzz::FuzzInput& in) {
    float rate;
    switch (feedState(
        in, [this](vst3::IBStream* s) { return component->vtbl->setState(component, s); }, &rate)) {
      case Taken::known:
        processorRate = rate;
        break;
      case Taken::unknown: {
        const uint32_t bits = processorState();
        memcpy(&processorRate, &bits, 4);
        FUZZ_CHECK(processorRate >= 1.0f && processorRate <= 10000.0f);
        break;
      }
      case Taken::no:
        break;
    }
  }

  void setControllerState(fuzz::FuzzInput& in) {
    float rate;
    switch (feedState(
        in, [this](vst3::IBStream* s) { return edit->vtbl->setComponentState(edit, s); }, &rate)) {
      case Taken::known:
        // The controller keeps the clamped float widened to 64 bits.
        controllerNormalized = paramToNormalized(paramIndexMaxRate, rate);
        break;
      case Taken::unknown: {
        const double normalized = edit->vtbl->getParamNormalized(edit, paramIdMaxRate);
        FUZZ_CHECK(normalized >= 0.0 && normalized <= 1.0);
        controllerNormalized = normalized;
        break;
      }
      case Taken::no:
        break;
    }
  }

  // getState into a stream that may take fewer bytes or lie about them: the result follows the
  // reported count alone, and the value stays.
  void getProcessorState(fuzz::FuzzInput& in) {
    if (in.below(16) == 0) {
      FUZZ_CHECK(component->vtbl->getState(component, nullptr) == vst3::kResultFalse);
      return;
    }
    ScriptedStream s;
    s.script(in);
    const vst3::tresult r = component->vtbl->getState(component, s.stream());
    FUZZ_CHECK(s.writes == 1 && s.reads == 0 && !s.oddCall);
    const int32_t accepted = s.capacity < 4 ? s.capacity : 4;
    int32_t reported = 0;
    if (s.count == ScriptedStream::Count::truthful) reported = accepted;
    if (s.count == ScriptedStream::Count::lie) reported = s.reportedCount;
    FUZZ_CHECK(r == (reported == 4 ? vst3::kResultOk : vst3::kResultFalse));
    const uint32_t expected = bitsOf(processorRate);
    FUZZ_CHECK(memcmp(s.written, &expected, static_cast<size_t>(s.writtenSize)) == 0);
  }

  void restart(fuzz::FuzzInput& in) {
    if (in.flag()) {
      FUZZ_CHECK(component->vtbl->terminate(component) == vst3::kResultOk);
      FUZZ_CHECK(component->vtbl->initialize(component, context.unknown()) == vst3::kResultOk);
      processorRate = 10000.0f;
    } else {
      FUZZ_CHECK(edit->vtbl->terminate(edit) == vst3::kResultOk);
      FUZZ_CHECK(edit->vtbl->initialize(edit, context.unknown()) == vst3::kResultOk);
      controllerNormalized = paramToNormalized(paramIndexMaxRate, 10000.0);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  Pair pair;
  FUZZ_CHECK(pair.p && pair.c);
  FUZZ_CHECK(pair.component->vtbl->initialize(pair.component, pair.context.unknown()) ==
             vst3::kResultOk);
  FUZZ_CHECK(pair.edit->vtbl->initialize(pair.edit, pair.context.unknown()) == vst3::kResultOk);
  pair.verify();

  for (int op = 0; op < 64 && !in.empty(); ++op) {
    switch (in.below(7)) {
      case 0:
      case 1:
        pair.setProcessorState(in);
        break;
      case 2:
      case 3:
        pair.setControllerState(in);
        break;
      case 4:
      case 5:
        pair.getProcessorState(in);
        break;
      default:
        pair.restart(in);
        break;
    }
    pair.verify();
  }

  FUZZ_CHECK(pair.context.calls() == 0);  // the context is borrowed, never called
  FUZZ_CHECK(pair.component->vtbl->release(pair.component) == 0);
  FUZZ_CHECK(pair.edit->vtbl->release(pair.edit) == 0);
  return 0;
}
