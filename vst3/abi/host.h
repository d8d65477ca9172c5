// Objects the host owns and passes in: streams, parameter change queues, the component handler.
#pragma once

#include <stddef.h>

#include "vst3/abi/funknown.h"

namespace vst3 {

struct IBStream;

// A byte stream for state. The byte-count out pointers may be null.
struct IBStreamVtbl {
  tresult (*queryInterface)(IBStream* self, const char* iid, void** obj);
  uint32_t (*addRef)(IBStream* self);
  uint32_t (*release)(IBStream* self);
  tresult (*read)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesRead);
  tresult (*write)(IBStream* self, void* buffer, int32_t numBytes, int32_t* numBytesWritten);
  tresult (*seek)(IBStream* self, int64_t pos, int32_t mode, int64_t* result);
  tresult (*tell)(IBStream* self, int64_t* pos);
};

struct IBStream {
  const IBStreamVtbl* vtbl;
};

inline constexpr int32_t kIBSeekSet = 0;
inline constexpr int32_t kIBSeekCur = 1;
inline constexpr int32_t kIBSeekEnd = 2;

struct IParamValueQueue;

// The changes of one parameter within a block, as (sample offset, normalized value) points.
struct IParamValueQueueVtbl {
  tresult (*queryInterface)(IParamValueQueue* self, const char* iid, void** obj);
  uint32_t (*addRef)(IParamValueQueue* self);
  uint32_t (*release)(IParamValueQueue* self);
  ParamID (*getParameterId)(IParamValueQueue* self);
  int32_t (*getPointCount)(IParamValueQueue* self);
  tresult (*getPoint)(IParamValueQueue* self, int32_t index, int32_t* sampleOffset,
                      ParamValue* value);
  tresult (*addPoint)(IParamValueQueue* self, int32_t sampleOffset, ParamValue value,
                      int32_t* index);
};

struct IParamValueQueue {
  const IParamValueQueueVtbl* vtbl;
};

struct IParameterChanges;

// All parameter queues of one block. Valid only during the process call that carries it.
struct IParameterChangesVtbl {
  tresult (*queryInterface)(IParameterChanges* self, const char* iid, void** obj);
  uint32_t (*addRef)(IParameterChanges* self);
  uint32_t (*release)(IParameterChanges* self);
  int32_t (*getParameterCount)(IParameterChanges* self);
  IParamValueQueue* (*getParameterData)(IParameterChanges* self, int32_t index);
  IParamValueQueue* (*addParameterData)(IParameterChanges* self, const ParamID* id, int32_t* index);
};

struct IParameterChanges {
  const IParameterChangesVtbl* vtbl;
};

struct IComponentHandler;

// The host's end of the controller: edits and restart requests go to it.
struct IComponentHandlerVtbl {
  tresult (*queryInterface)(IComponentHandler* self, const char* iid, void** obj);
  uint32_t (*addRef)(IComponentHandler* self);
  uint32_t (*release)(IComponentHandler* self);
  tresult (*beginEdit)(IComponentHandler* self, ParamID id);
  tresult (*performEdit)(IComponentHandler* self, ParamID id, ParamValue valueNormalized);
  tresult (*endEdit)(IComponentHandler* self, ParamID id);
  tresult (*restartComponent)(IComponentHandler* self, int32_t flags);
};

struct IComponentHandler {
  const IComponentHandlerVtbl* vtbl;
};

static_assert(offsetof(IBStreamVtbl, read) == 3 * sizeof(void*));
static_assert(offsetof(IBStreamVtbl, tell) == 6 * sizeof(void*));
static_assert(offsetof(IParamValueQueueVtbl, getPoint) == 5 * sizeof(void*));
static_assert(offsetof(IParameterChangesVtbl, getParameterData) == 4 * sizeof(void*));
static_assert(offsetof(IComponentHandlerVtbl, restartComponent) == 6 * sizeof(void*));

}  // namespace vst3
