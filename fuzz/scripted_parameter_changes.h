// The parameter changes of one block, scripted by the fuzzer: queue counts and point counts that
// may overstate what is there, null queues, any parameter ID, offsets and values of every kind,
// and getPoint calls that fail or succeed without writing. Indexes the processor asks for are
// checked against what it was told.
#pragma once

#include <math.h>
#include <stdint.h>

#include "fuzz/fuzz_input.h"
#include "vst3/abi/host.h"
#include "vst3/parameters.h"

namespace fuzz {

struct ScriptedQueue {
  enum class PointAnswer : uint8_t { normal, fail, okWithoutWriting };

  const vst3::IParamValueQueueVtbl* vtbl;  // first member: the address is the IParamValueQueue
  vst3::ParamID id = 0;
  int32_t reportedPoints = 0;  // what getPointCount says
  int32_t pointCount = 0;      // what is there
  int32_t offsets[6] = {};
  double values[6] = {};
  PointAnswer answer = PointAnswer::normal;
  vst3::tresult failure = vst3::kResultFalse;
  bool badIndex = false;  // asked for a point the count did not announce

  ScriptedQueue();
  vst3::IParamValueQueue* queue() { return reinterpret_cast<vst3::IParamValueQueue*>(this); }
};

struct ScriptedChanges {
  const vst3::IParameterChangesVtbl* vtbl;  // first member: the address is the IParameterChanges
  int32_t reportedCount = 0;                // what getParameterCount says
  int32_t queueCount = 0;  // slots that exist; a null slot answers with a null queue
  ScriptedQueue storage[4];
  ScriptedQueue* slots[4] = {};
  bool badIndex = false;

  ScriptedChanges();
  vst3::IParameterChanges* changes() { return reinterpret_cast<vst3::IParameterChanges*>(this); }

  // Normalized values a host may send, the hostile ones well represented.
  static double value(FuzzInput& in) {
    switch (in.below(12)) {
      case 0:
        return NAN;
      case 1:
        return INFINITY;
      case 2:
        return -INFINITY;
      case 3:
        return 0.0;
      case 4:
        return 1.0;
      case 5:
        return -0.0;
      case 6:
        return 5e-324;
      case 7:
        return in.f64();
      default:
        return static_cast<double>(in.byte()) / 255.0 * 1.2 - 0.1;
    }
  }

  static int32_t offset(FuzzInput& in) {
    switch (in.below(6)) {
      case 0:
        return 0;
      case 1:
        return -1;
      case 2:
        return in.i32();
      default:
        return static_cast<int32_t>(in.below(9000));
    }
  }

  // A point count may be anything: the processor asks for one point only. A queue count is kept
  // small when it overstates, since every announced queue is fetched.
  static int32_t count(FuzzInput& in, int32_t real, bool small) {
    switch (in.below(8)) {
      case 0: {
        const int32_t any = in.i32();
        return small && any > 0 ? any % 64 : any;
      }
      case 1:
        return real + 1 + static_cast<int32_t>(in.below(3));
      case 2:
        return -static_cast<int32_t>(in.below(3));
      default:
        return real;
    }
  }

  void script(FuzzInput& in) {
    queueCount = static_cast<int32_t>(in.below(5));
    for (int32_t i = 0; i < queueCount; ++i) {
      ScriptedQueue& q = storage[i];
      q = ScriptedQueue();
      slots[i] = in.below(8) == 0 ? nullptr : &q;
      q.id = in.below(4) == 0 ? in.u32() : ratebound::paramIdMaxRate;
      q.pointCount = static_cast<int32_t>(in.below(7));
      for (int32_t k = 0; k < q.pointCount; ++k) {
        q.offsets[k] = offset(in);
        q.values[k] = value(in);
      }
      q.reportedPoints = count(in, q.pointCount, false);
      const uint8_t a = in.byte();
      q.answer = a < 200   ? ScriptedQueue::PointAnswer::normal
                 : a < 230 ? ScriptedQueue::PointAnswer::fail
                           : ScriptedQueue::PointAnswer::okWithoutWriting;
      if (q.answer == ScriptedQueue::PointAnswer::fail && in.flag()) q.failure = in.i32();
    }
    reportedCount = count(in, queueCount, true);
  }

  bool anyBadIndex() const {
    if (badIndex) return true;
    for (int32_t i = 0; i < queueCount; ++i)
      if (storage[i].badIndex) return true;
    return false;
  }
};

namespace scriptedchanges {

inline ScriptedQueue* self(vst3::IParamValueQueue* q) {
  return reinterpret_cast<ScriptedQueue*>(q);
}
inline ScriptedChanges* self(vst3::IParameterChanges* c) {
  return reinterpret_cast<ScriptedChanges*>(c);
}

inline vst3::tresult queueQueryInterface(vst3::IParamValueQueue*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
inline uint32_t queueAddRef(vst3::IParamValueQueue*) { return 1; }
inline uint32_t queueRelease(vst3::IParamValueQueue*) { return 1; }
inline vst3::ParamID getParameterId(vst3::IParamValueQueue* q) { return self(q)->id; }
inline int32_t getPointCount(vst3::IParamValueQueue* q) { return self(q)->reportedPoints; }

inline vst3::tresult getPoint(vst3::IParamValueQueue* q, int32_t index, int32_t* sampleOffset,
                              vst3::ParamValue* value) {
  ScriptedQueue& m = *self(q);
  if (index < 0 || index >= m.reportedPoints) m.badIndex = true;
  if (m.answer == ScriptedQueue::PointAnswer::fail) return m.failure;
  if (m.answer == ScriptedQueue::PointAnswer::okWithoutWriting) return vst3::kResultOk;
  if (index < 0 || index >= m.pointCount) return vst3::kResultFalse;
  *sampleOffset = m.offsets[index];
  *value = m.values[index];
  return vst3::kResultOk;
}

inline vst3::tresult addPoint(vst3::IParamValueQueue*, int32_t, vst3::ParamValue, int32_t*) {
  return vst3::kResultFalse;
}

inline constexpr vst3::IParamValueQueueVtbl queueVtbl = {
    queueQueryInterface, queueAddRef, queueRelease, getParameterId,
    getPointCount,       getPoint,    addPoint};

inline vst3::tresult changesQueryInterface(vst3::IParameterChanges*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
inline uint32_t changesAddRef(vst3::IParameterChanges*) { return 1; }
inline uint32_t changesRelease(vst3::IParameterChanges*) { return 1; }
inline int32_t getParameterCount(vst3::IParameterChanges* c) { return self(c)->reportedCount; }

inline vst3::IParamValueQueue* getParameterData(vst3::IParameterChanges* c, int32_t index) {
  ScriptedChanges& m = *self(c);
  if (index < 0 || index >= m.reportedCount) m.badIndex = true;
  if (index < 0 || index >= m.queueCount || !m.slots[index]) return nullptr;
  return m.slots[index]->queue();
}

inline vst3::IParamValueQueue* addParameterData(vst3::IParameterChanges*, const vst3::ParamID*,
                                                int32_t*) {
  return nullptr;
}

inline constexpr vst3::IParameterChangesVtbl changesVtbl = {
    changesQueryInterface, changesAddRef,    changesRelease,
    getParameterCount,     getParameterData, addParameterData};

}  // namespace scriptedchanges

inline ScriptedQueue::ScriptedQueue() : vtbl(&scriptedchanges::queueVtbl) {}
inline ScriptedChanges::ScriptedChanges() : vtbl(&scriptedchanges::changesVtbl) {}

}  // namespace fuzz
