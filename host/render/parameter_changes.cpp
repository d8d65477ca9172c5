/*
 * Gives a plug-in access to the host's parameter changes through two constant function tables. The
 * host fills a ParameterChanges with addQueue and add; the plug-in calls through the tables, whose
 * entries recover the record from the interface pointer and work on the same data. Queues are
 * pooled: clear only resets the used count, so queues from that count onward hold leftovers of
 * earlier blocks and must stay out of reach.
 */
#include "host/render/parameter_changes.h"

#include "vst3/abi/uid.h"
#include "vst3/interface_object.h"

namespace render {

namespace {

// The host owns these objects for longer than any process call, so counting is not needed: a
// plug-in that counts still gets consistent answers, and nothing is freed behind the host's back.
template <typename Interface>
vst3::tresult hostObjectQueryInterface(Interface* self, const char* iid, const vst3::Uid& own,
                                       void** obj) {
  // Answers for the base interface and the object's own one. For others *obj is set to null, so
  // the caller never keeps a stale pointer.
  if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, own)) {
    *obj = self;
    return vst3::kResultOk;
  }
  *obj = nullptr;
  return vst3::kNoInterface;
}

template <typename Interface>
uint32_t hostObjectCount(Interface*) {
  return 1;
}

ParamValueQueue* queueOf(vst3::IParamValueQueue* self) {
  return ratebound::recordOf<ParamValueQueue, 0>(self);
}
ParameterChanges* changesOf(vst3::IParameterChanges* self) {
  return ratebound::recordOf<ParameterChanges, 0>(self);
}

// Entries are matched to IParamValueQueueVtbl by position, so their order must follow that struct.
const vst3::IParamValueQueueVtbl queueVtbl = {
    [](vst3::IParamValueQueue* self, const char* iid, void** obj) {
      return hostObjectQueryInterface(self, iid, vst3::iidIParamValueQueue, obj);
    },
    hostObjectCount<vst3::IParamValueQueue>,
    hostObjectCount<vst3::IParamValueQueue>,
    [](vst3::IParamValueQueue* self) { return queueOf(self)->id; },
    [](vst3::IParamValueQueue* self) { return static_cast<int32_t>(queueOf(self)->points.size()); },
    [](vst3::IParamValueQueue* self, int32_t index, int32_t* sampleOffset,
       vst3::ParamValue* value) {
      const ParamValueQueue* q = queueOf(self);
      // The sign is tested before the cast, which would turn -1 into a huge index.
      if (index < 0 || static_cast<size_t>(index) >= q->points.size())
        return vst3::kInvalidArgument;
      // Either output may be null when the caller wants just the other.
      if (sampleOffset != nullptr) *sampleOffset = q->points[index].offset;
      if (value != nullptr) *value = q->points[index].value;
      return vst3::kResultOk;
    },
    [](vst3::IParamValueQueue* self, int32_t sampleOffset, vst3::ParamValue value, int32_t* index) {
      const int32_t at = queueOf(self)->add(sampleOffset, value);
      if (index != nullptr) *index = at;
      return vst3::kResultOk;
    },
};

const vst3::IParameterChangesVtbl changesVtbl = {
    [](vst3::IParameterChanges* self, const char* iid, void** obj) {
      return hostObjectQueryInterface(self, iid, vst3::iidIParameterChanges, obj);
    },
    hostObjectCount<vst3::IParameterChanges>,
    hostObjectCount<vst3::IParameterChanges>,
    [](vst3::IParameterChanges* self) { return changesOf(self)->used; },
    [](vst3::IParameterChanges* self, int32_t index) -> vst3::IParamValueQueue* {
      ParameterChanges* c = changesOf(self);
      // Bounded by used, not by queues.size(), to hide the pooled queues this block has not taken.
      if (index < 0 || index >= c->used) return nullptr;
      return c->queues[index]->queue();
    },
    [](vst3::IParameterChanges* self, const vst3::ParamID* id,
       int32_t* index) -> vst3::IParamValueQueue* {
      if (id == nullptr) return nullptr;
      return changesOf(self)->addQueue(*id, index)->queue();
    },
};

}  // namespace

ParamValueQueue::ParamValueQueue() : vtbl(&queueVtbl) {}

// Searches from the end, so points arriving in order are appended without moving others. With
// offsets 0, 64 and 128, adding 64 overwrites index 1 and returns 1; adding 100 inserts at index 2
// and returns 2.
int32_t ParamValueQueue::add(int32_t offset, double value) {
  size_t at = points.size();
  while (at > 0 && points[at - 1].offset > offset) --at;
  if (at > 0 && points[at - 1].offset == offset) {
    points[at - 1].value = value;
    return static_cast<int32_t>(at - 1);
  }
  points.insert(points.begin() + static_cast<ptrdiff_t>(at), Point{offset, value});
  return static_cast<int32_t>(at);
}

ParameterChanges::ParameterChanges() : vtbl(&changesVtbl) {}

// Returns the parameter's queue for this block, with its earlier points kept, or takes the next
// pooled one. The pointer survives later growth because the vector holds unique_ptrs.
ParamValueQueue* ParameterChanges::addQueue(vst3::ParamID id, int32_t* index) {
  for (int32_t i = 0; i < used; ++i) {
    if (queues[i]->id == id) {
      if (index != nullptr) *index = i;
      return queues[i].get();
    }
  }
  // Allocates only when every pooled queue is taken, so later blocks with no more parameters reuse
  // what exists.
  if (static_cast<size_t>(used) == queues.size())
    queues.push_back(std::make_unique<ParamValueQueue>());
  ParamValueQueue* queue = queues[used].get();
  queue->id = id;
  // clear() on the owner leaves old points in place, so they must be dropped here.
  queue->points.clear();
  if (index != nullptr) *index = used;
  ++used;
  return queue;
}

}  // namespace render
