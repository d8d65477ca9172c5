// The host's parameter change objects: one IParameterChanges per block holding one
// IParamValueQueue per changed parameter. Owned by the host and reused from block to block.
#pragma once

#include <memory>
#include <vector>

#include "vst3/abi/host.h"
#include "vst3/interface_object.h"

namespace render {

struct ParamValueQueue {
  const vst3::IParamValueQueueVtbl* vtbl;  // first member: the object's address is the interface
  vst3::ParamID id = 0;
  struct Point {
    int32_t offset;
    double value;
  };
  std::vector<Point> points;

  ParamValueQueue();
  vst3::IParamValueQueue* queue() { return ratebound::interfaceOf<vst3::IParamValueQueue>(&vtbl); }

  // Keeps the points ordered by offset; a second point at the same offset replaces the first.
  int32_t add(int32_t offset, double value);
};

struct ParameterChanges {
  const vst3::IParameterChangesVtbl* vtbl;               // first member, as above
  std::vector<std::unique_ptr<ParamValueQueue>> queues;  // stable addresses across blocks
  int32_t used = 0;

  ParameterChanges();
  vst3::IParameterChanges* changes() {
    return ratebound::interfaceOf<vst3::IParameterChanges>(&vtbl);
  }

  void clear() { used = 0; }
  ParamValueQueue* addQueue(vst3::ParamID id, int32_t* index = nullptr);  // or the existing one
};

}  // namespace render
