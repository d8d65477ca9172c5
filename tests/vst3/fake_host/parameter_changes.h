// The host's parameter changes of one block, built from lists of (offset, value) points. Queues
// can be made to fail getPoint or to run a callback in it, slots can return a null queue, and
// every call is logged so that tests can check what the processor asked for and in which order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vst3/abi/host.h"
#include "core/fp_mode.h"

namespace fakehost {

struct ParamPoint {
  int32_t offset;
  double value;  // normalized
};

struct ParameterChanges;

struct ParamQueue {
  const vst3::IParamValueQueueVtbl* vtbl;  // first member: the address is the IParamValueQueue
  ParameterChanges* owner;
  int32_t slot;
  vst3::ParamID id;
  std::vector<ParamPoint> points;
  vst3::tresult pointResult = vst3::kResultOk;  // anything else: getPoint writes nothing
  std::function<void()> onGetPoint;             // run by every getPoint, as a host's code might

  vst3::IParamValueQueue* queue() { return reinterpret_cast<vst3::IParamValueQueue*>(this); }
};

struct ParameterChanges {
  const vst3::IParameterChangesVtbl* vtbl;  // first member: the address is the IParameterChanges
  std::vector<std::unique_ptr<ParamQueue>>
      slots;                       // a null entry answers getParameterData with null
  int32_t countOverride = 0;       // reported instead of the slot count if nonzero
  std::vector<std::string> calls;  // "count", "data 0", "points 0", "point 0 1", "id 0"
  // The caller's floating-point control register at each getParameterCount.
  std::vector<ratebound::fpControl> fpControlAtCount;

  ParameterChanges();
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  ParamQueue& add(vst3::ParamID id, std::vector<ParamPoint> points);
  void addNull();
  vst3::IParameterChanges* changes() { return reinterpret_cast<vst3::IParameterChanges*>(this); }
};

}  // namespace fakehost
