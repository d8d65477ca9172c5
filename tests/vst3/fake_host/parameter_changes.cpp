/*
 * Plays the host's side of parameter changes: the processor asks for the count, fetches a queue by
 * index, then asks that queue for its id and points. Queues write their log entries into the
 * owning ParameterChanges, so one list shows the order of calls across all queues. The
 * ParameterChanges owns its queues and must outlive their use.
 */
#include "tests/vst3/fake_host/parameter_changes.h"

namespace fakehost {

namespace {

ParamQueue* self(vst3::IParamValueQueue* q) { return reinterpret_cast<ParamQueue*>(q); }
ParameterChanges* self(vst3::IParameterChanges* c) {
  return reinterpret_cast<ParameterChanges*>(c);
}

// The slot number tells the queues apart in the shared list, as in "points 0".
void log(ParamQueue* q, const std::string& what) {
  q->owner->calls.push_back(what + " " + std::to_string(q->slot));
}

vst3::tresult queueQueryInterface(vst3::IParamValueQueue*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
uint32_t queueAddRef(vst3::IParamValueQueue*) { return 1; }
uint32_t queueRelease(vst3::IParamValueQueue*) { return 1; }

vst3::ParamID getParameterId(vst3::IParamValueQueue* q) {
  log(self(q), "id");
  return self(q)->id;
}

int32_t getPointCount(vst3::IParamValueQueue* q) {
  log(self(q), "points");
  return static_cast<int32_t>(self(q)->points.size());
}

vst3::tresult getPoint(vst3::IParamValueQueue* q, int32_t index, int32_t* sampleOffset,
                       vst3::ParamValue* value) {
  ParamQueue& m = *self(q);
  m.owner->calls.push_back("point " + std::to_string(m.slot) + " " + std::to_string(index));
  // Runs before the failure and range checks, so the callback also happens for a call that is then
  // refused, and a change it makes to pointResult or points affects this very call.
  if (m.onGetPoint) m.onGetPoint();
  if (m.pointResult != vst3::kResultOk) return m.pointResult;
  if (index < 0 || index >= static_cast<int32_t>(m.points.size())) return vst3::kResultFalse;
  *sampleOffset = m.points[static_cast<size_t>(index)].offset;
  *value = m.points[static_cast<size_t>(index)].value;
  return vst3::kResultOk;
}

vst3::tresult addPoint(vst3::IParamValueQueue*, int32_t, vst3::ParamValue, int32_t*) {
  return vst3::kResultFalse;  // input changes are read-only for the processor
}

const vst3::IParamValueQueueVtbl paramQueueVtbl = {
    queueQueryInterface, queueAddRef, queueRelease, getParameterId,
    getPointCount,       getPoint,    addPoint};

vst3::tresult changesQueryInterface(vst3::IParameterChanges*, const char*, void** obj) {
  *obj = nullptr;
  return vst3::kNoInterface;
}
uint32_t changesAddRef(vst3::IParameterChanges*) { return 1; }
uint32_t changesRelease(vst3::IParameterChanges*) { return 1; }

int32_t getParameterCount(vst3::IParameterChanges* c) {
  ParameterChanges& m = *self(c);
  m.calls.push_back("count");
  // Recorded inside the call, because the caller may have restored its floating-point mode by the
  // time a test could look.
  m.fpControlAtCount.push_back(ratebound::fpControlRead());
  // An override may exceed the slots: with 3 reported and one slot filled, indexes 1 and 2 get
  // null below. Zero means no override.
  return m.countOverride ? m.countOverride : static_cast<int32_t>(m.slots.size());
}

vst3::IParamValueQueue* getParameterData(vst3::IParameterChanges* c, int32_t index) {
  ParameterChanges& m = *self(c);
  m.calls.push_back("data " + std::to_string(index));
  if (index < 0 || index >= static_cast<int32_t>(m.slots.size())) return nullptr;
  ParamQueue* q = m.slots[static_cast<size_t>(index)].get();
  return q ? q->queue() : nullptr;
}

vst3::IParamValueQueue* addParameterData(vst3::IParameterChanges*, const vst3::ParamID*, int32_t*) {
  return nullptr;
}

const vst3::IParameterChangesVtbl parameterChangesVtbl = {changesQueryInterface, changesAddRef,
                                                          changesRelease,        getParameterCount,
                                                          getParameterData,      addParameterData};

}  // namespace

ParameterChanges::ParameterChanges() : vtbl(&parameterChangesVtbl) {}

ParamQueue& ParameterChanges::add(vst3::ParamID id, std::vector<ParamPoint> points) {
  auto q = std::make_unique<ParamQueue>();
  q->vtbl = &paramQueueVtbl;
  q->owner = this;
  // Taken before the push, so it equals the index under which getParameterData finds this queue.
  q->slot = static_cast<int32_t>(slots.size());
  q->id = id;
  q->points = std::move(points);
  slots.push_back(std::move(q));
  // The reference stays valid when more queues are added, since the vector moves the owning
  // pointers and not the queues.
  return *slots.back();
}

// The empty slot uses up an index: a queue added after it gets the next number.
void ParameterChanges::addNull() { slots.push_back(nullptr); }

}  // namespace fakehost
