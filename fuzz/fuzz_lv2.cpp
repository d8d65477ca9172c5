// Everything an LV2 host can do to the module through lv2_descriptor: any descriptor index;
// instantiate with hostile sample rates, bundle paths and feature lists; connect_port with any
// index and buffer, also out of range, null or one buffer on several ports; run with hostile
// control values, samples and lengths; activate, deactivate, run and cleanup in every order. The
// target knows no port layout, so it holds for every descriptor the module has. Checked: an
// instance exists exactly where the sample rate is one the limiter runs at; no run writes past its
// length; where every connected buffer held finite values at every run since the output last
// restarted from 0, every connected buffer is finite after it.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "core/limiter_control.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "lv2/abi.h"

namespace {

constexpr uint32_t kFrames = 4096;
constexpr uint32_t kGuard = 16;
constexpr int kBuffers = 3;
constexpr uint32_t kTrackedPorts = 16;
constexpr uint32_t kSentinel = 0x7fbadbadu;  // a NaN no run writes: its payload is ours

struct Buffers {
  float data[kBuffers][kFrames + kGuard];
};

Buffers buffers;

bool sameBits(float f, uint32_t bits) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b == bits;
}

double hostileSampleRate(fuzz::FuzzInput& in) {
  const double table[] = {48000.0, 44100.0, 1.0, 0.0, -0.0, -48000.0, NAN, INFINITY, -INFINITY,
                          1e-300, 1e300, 5e-324, DBL_MAX, 3.5e38, 1e-40, 8.5e37, 192000.0};
  const uint32_t pick = in.below(20);
  if (pick < sizeof table / sizeof table[0]) return table[pick];
  return in.f64();
}

// A path as hosts pass it, or not: null, empty, relative, very long, not UTF-8, no final slash.
const char* hostilePath(fuzz::FuzzInput& in, char* room, size_t size) {
  switch (in.below(6)) {
    case 0:
      return nullptr;
    case 1:
      return "";
    case 2:
      return "/usr/lib/lv2/ratebound.lv2/";
    case 3:
      return "relative/ratebound.lv2";
    case 4: {
      memset(room, 'a', size - 1);
      room[size - 1] = '\0';
      return room;
    }
    default: {
      const size_t n = in.take(room, size - 1);
      room[n] = '\0';
      return room;
    }
  }
}

// The features are never asked for, but a host may pass any list: null, empty, or features
// with odd URIs and data.
const LV2_Feature* const* hostileFeatures(fuzz::FuzzInput& in, LV2_Feature* features,
                                         const LV2_Feature** list, char* uri, size_t uriSize) {
  static int junk = 0;
  switch (in.below(4)) {
    case 0:
      return nullptr;
    case 1:
      list[0] = nullptr;
      return list;
    default: {
      const size_t n = in.take(uri, uriSize - 1);
      uri[n] = '\0';
      const char* uris[] = {"http://lv2plug.in/ns/ext/urid#map", "http://lv2plug.in/ns/lv2core#isLive",
                            "", uri};
      const uint32_t count = 1 + in.below(4);
      for (uint32_t i = 0; i < count; ++i) {
        features[i].URI = uris[in.below(4)];
        features[i].data = in.flag() ? nullptr : &junk;
        list[i] = &features[i];
      }
      list[count] = nullptr;
      return list;
    }
  }
}

void fill(fuzz::FuzzInput& in, float* b) {
  switch (in.below(4)) {
    case 0: {
      const float v = in.f32();
      for (uint32_t i = 0; i < kFrames; ++i) b[i] = v;
      break;
    }
    case 1: {
      // A finite ramp toward a far value, which the limiter slews.
      const float to = static_cast<float>(in.i32()) * 1e-3f;
      for (uint32_t i = 0; i < kFrames; ++i) b[i] = to * static_cast<float>(i) / kFrames;
      break;
    }
    case 2:
      in.take(b, kFrames * sizeof(float));
      break;
    default:
      b[0] = in.f32();  // a control value of any bits
      break;
  }
}

bool finite(const float* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (!isfinite(b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);

  // Every index answers a complete descriptor or null, and the first ones are contiguous.
  const LV2_Descriptor* found[8];
  uint32_t count = 0;
  while (count < 8 && (found[count] = lv2_descriptor(count)) != nullptr) {
    FUZZ_CHECK(found[count]->URI && found[count]->instantiate && found[count]->connect_port &&
               found[count]->run && found[count]->cleanup);
    ++count;
  }
  FUZZ_CHECK(count >= 1 && count < 8);
  const LV2_Descriptor* other = lv2_descriptor(in.u32());
  FUZZ_CHECK(!other || other->URI);
  const LV2_Descriptor* d = found[in.below(count)];
  if (d->extension_data) {
    char uri[32];
    const size_t n = in.take(uri, sizeof uri - 1);
    uri[n] = '\0';
    d->extension_data(uri);
  }

  const double hz = hostileSampleRate(in);
  char path[300], uri[64];
  LV2_Feature features[4];
  const LV2_Feature* list[5];
  const char* bundle = hostilePath(in, path, sizeof path);
  const LV2_Feature* const* featureList = hostileFeatures(in, features, list, uri, sizeof uri);
  LV2_Handle h = d->instantiate(d, hz, bundle, featureList);
  float narrowed;
  FUZZ_CHECK((h != nullptr) == ratebound::sampleRateFor(hz, &narrowed));
  if (!h) return 0;

  // What each tracked port holds: a buffer, or none (-1).
  int connected[kTrackedPorts];
  for (int& c : connected) c = -1;
  for (int b = 0; b < kBuffers; ++b)
    for (uint32_t i = 0; i < kFrames; ++i) buffers.data[b][i] = 0.0f;
  bool cleanFromZero = true;  // no non-finite value met since the output last restarted

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    switch (in.below(6)) {
      case 0: {
        const uint32_t port = in.flag() ? in.u32() : in.below(kTrackedPorts);
        const uint32_t which = in.below(kBuffers + 1);
        float* target = which < kBuffers ? buffers.data[which] : nullptr;
        d->connect_port(h, port, target);
        if (port < kTrackedPorts) connected[port] = target ? static_cast<int>(which) : -1;
        break;
      }
      case 1:
        fill(in, buffers.data[in.below(kBuffers)]);
        break;
      case 2:
        if (d->activate) d->activate(h);
        cleanFromZero = true;
        break;
      case 3:
        if (d->deactivate) d->deactivate(h);
        break;
      case 4: {
        bool any = false, clean = true;
        for (int c : connected) {
          if (c < 0) continue;
          any = true;
          clean = clean && finite(buffers.data[c], kFrames);
        }
        // Beyond the buffers' length only where nothing is connected that a run could reach.
        const uint32_t frames = any ? in.below(kFrames + 1) : (in.flag() ? in.u32() : in.below(64));
        const uint32_t guardFrom = any ? frames : kFrames;
        for (int b = 0; b < kBuffers; ++b)
          for (uint32_t i = guardFrom; i < kFrames + kGuard; ++i)
            memcpy(&buffers.data[b][i], &kSentinel, 4);
        cleanFromZero = cleanFromZero && clean;
        d->run(h, frames);
        for (int b = 0; b < kBuffers; ++b)
          for (uint32_t i = guardFrom; i < kFrames + kGuard; ++i)
            FUZZ_CHECK(sameBits(buffers.data[b][i], kSentinel));
        for (int b = 0; b < kBuffers; ++b)
          for (uint32_t i = guardFrom; i < kFrames; ++i) buffers.data[b][i] = 0.0f;
        if (cleanFromZero)
          for (int c : connected)
            if (c >= 0) FUZZ_CHECK(finite(buffers.data[c], any ? frames : 0));
        break;
      }
      default:
        // Cleanup ends the instance, whatever came before.
        d->cleanup(h);
        return 0;
    }
  }
  d->cleanup(h);
  return 0;
}
