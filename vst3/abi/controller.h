// IEditController, IMidiMapping and the parameter description a controller hands the host.
#pragma once

#include <stddef.h>

#include "vst3/abi/funknown.h"
#include "vst3/abi/host.h"

namespace vst3 {

// Bits to be combined in ParameterInfo::flags.
inline constexpr int32_t kParamCanAutomate = 1;
inline constexpr int32_t kParamIsReadOnly = 2;
inline constexpr UnitID kRootUnitId = 0;

// Filled by getParameterInfo: one parameter as the host lists and automates it.
struct ParameterInfo {
  // The parameter's lasting identity. Only getParameterInfo takes an index, from 0 to
  // getParameterCount - 1; the other parameter methods take this ID, which need not equal the
  // index.
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Counts the steps between values, not the values: 1 is a switch with 0 and 1, and 3 gives the
  // four normalized values 0, 1/3, 2/3 and 1.
  int32_t stepCount;  // 0: continuous
  // Normalized like every ParamValue that crosses the interface, except the plain values of the
  // two conversion methods.
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32_t flags;
};

// Only pointers to a view pass through here, so a declaration is enough.
struct IPlugView;
struct IEditController;

// The host's view of the parameters. Runs on the host's UI or main thread.
struct IEditControllerVtbl {
  // Hosts call by slot, so the order and signatures are the binary contract. Slots 0 to 4 match
  // IPluginBaseVtbl, which lets the same pointer serve as an IPluginBase.
  tresult (*queryInterface)(IEditController* self, const char* iid, void** obj);
  uint32_t (*addRef)(IEditController* self);
  uint32_t (*release)(IEditController* self);
  tresult (*initialize)(IEditController* self, FUnknown* context);
  tresult (*terminate)(IEditController* self);
  // Receives the state the component wrote with its own getState, so that the controller can show
  // the same values. The next two methods carry the controller's private state instead.
  tresult (*setComponentState)(IEditController* self, IBStream* state);
  tresult (*setState)(IEditController* self, IBStream* state);
  tresult (*getState)(IEditController* self, IBStream* state);
  int32_t (*getParameterCount)(IEditController* self);
  tresult (*getParameterInfo)(IEditController* self, int32_t paramIndex, ParameterInfo* info);
  tresult (*getParamStringByValue)(IEditController* self, ParamID id, ParamValue valueNormalized,
                                   char16* string);  // out: 128 units
  tresult (*getParamValueByString)(IEditController* self, ParamID id, TChar* string,
                                   ParamValue* valueNormalized);
  // This and the next two return the value itself, not a tresult, so they have no way to report an
  // unknown ID.
  ParamValue (*normalizedParamToPlain)(IEditController* self, ParamID id,
                                       ParamValue valueNormalized);
  ParamValue (*plainParamToNormalized)(IEditController* self, ParamID id, ParamValue plainValue);
  ParamValue (*getParamNormalized)(IEditController* self, ParamID id);
  tresult (*setParamNormalized)(IEditController* self, ParamID id, ParamValue value);
  tresult (*setComponentHandler)(IEditController* self, IComponentHandler* handler);
  // Returns a view the caller owns, or null if there is none for that name.
  IPlugView* (*createView)(IEditController* self, FIDString name);
};

struct IEditController {
  const IEditControllerVtbl* vtbl;
};

struct IMidiMapping;

// Lets a host bind MIDI controllers to parameters.
struct IMidiMappingVtbl {
  // Slots 0 to 2 only are shared with IEditControllerVtbl. Slot 3 differs, so a host must get this
  // interface through queryInterface and not by casting a controller.
  tresult (*queryInterface)(IMidiMapping* self, const char* iid, void** obj);
  uint32_t (*addRef)(IMidiMapping* self);
  uint32_t (*release)(IMidiMapping* self);
  // kResultTrue means that id was filled with the assigned parameter, kResultFalse that the
  // controller is not mapped.
  tresult (*getMidiControllerAssignment)(IMidiMapping* self, int32_t busIndex, int16_t channel,
                                         CtrlNumber midiControllerNumber, ParamID* id);
};

struct IMidiMapping {
  const IMidiMappingVtbl* vtbl;
};

// The ID and three 256-byte texts end at 772, and stepCount brings that to 776, a multiple of 8,
// so the double needs no padding before it.
static_assert(sizeof(ParameterInfo) == 792 && alignof(ParameterInfo) == 8);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260 &&
              offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772 &&
              offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
              offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
// Adding or removing a slot before a checked one fails the build. Swapping two unchecked
// neighbours does not, so their order has to be kept by hand.
static_assert(offsetof(IEditControllerVtbl, getParameterInfo) == 9 * sizeof(void*));
static_assert(offsetof(IEditControllerVtbl, createView) == 17 * sizeof(void*));
static_assert(offsetof(IMidiMappingVtbl, getMidiControllerAssignment) == 3 * sizeof(void*));

}  // namespace vst3
