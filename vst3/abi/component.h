// IComponent and the bus records through which a host learns and switches a component's buses.
#pragma once

#include <stddef.h>

#include "vst3/abi/funknown.h"
#include "vst3/abi/host.h"

namespace vst3 {

inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr uint32_t kBusDefaultActive = 1;

// Filled by getBusInfo: one bus as the host shows and routes it.
struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32_t channelCount;
  String128 name;
  BusType busType;
  uint32_t flags;
};

// Passed to getRoutingInfo: which input channel feeds which output channel.
struct RoutingInfo {
  MediaType mediaType;
  int32_t busIndex;
  int32_t channel;
};

struct IComponent;

// The processing side of a plug-in instance: buses, activation and state.
struct IComponentVtbl {
  tresult (*queryInterface)(IComponent* self, const char* iid, void** obj);
  uint32_t (*addRef)(IComponent* self);
  uint32_t (*release)(IComponent* self);
  tresult (*initialize)(IComponent* self, FUnknown* context);
  tresult (*terminate)(IComponent* self);
  tresult (*getControllerClassId)(IComponent* self, char* classId);  // out: 16 bytes
  tresult (*setIoMode)(IComponent* self, IoMode mode);
  int32_t (*getBusCount)(IComponent* self, MediaType type, BusDirection dir);
  tresult (*getBusInfo)(IComponent* self, MediaType type, BusDirection dir, int32_t index,
                        BusInfo* bus);
  tresult (*getRoutingInfo)(IComponent* self, RoutingInfo* inInfo, RoutingInfo* outInfo);
  tresult (*activateBus)(IComponent* self, MediaType type, BusDirection dir, int32_t index,
                         TBool state);
  tresult (*setActive)(IComponent* self, TBool state);
  tresult (*setState)(IComponent* self, IBStream* state);
  tresult (*getState)(IComponent* self, IBStream* state);
};

struct IComponent {
  const IComponentVtbl* vtbl;
};

static_assert(sizeof(BusInfo) == 276 && alignof(BusInfo) == 4);
static_assert(offsetof(BusInfo, direction) == 4 && offsetof(BusInfo, channelCount) == 8 &&
              offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
              offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12 && offsetof(RoutingInfo, busIndex) == 4 &&
              offsetof(RoutingInfo, channel) == 8);
static_assert(offsetof(IComponentVtbl, getControllerClassId) == 5 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, activateBus) == 10 * sizeof(void*));
static_assert(offsetof(IComponentVtbl, getState) == 13 * sizeof(void*));

}  // namespace vst3
