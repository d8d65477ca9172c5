// The module's one factory: a static record that describes the vendor and the two classes and
// creates their instances. It is never allocated, counted or freed.
#pragma once

#include "vst3/abi/factory.h"

namespace ratebound {

// One table for IPluginFactory, IPluginFactory2 and IPluginFactory3, in IPluginFactory3 order.
extern const vst3::IPluginFactory3Vtbl factoryVtbl;

// The host's factory pointer is the address of one of these records, whose only member is
// &factoryVtbl: factory in ratebound.vst3, stereoFactory in ratebound-stereo.vst3. Which record
// a call comes through decides the module's classes (module_variant.h).
extern vst3::IPluginFactory3 factory;
extern vst3::IPluginFactory3 stereoFactory;

// Class texts in UTF-16, each a whole 64-unit field zero-padded to its end.
extern const vst3::char16 dataProductNameW[64];
extern const vst3::char16 dataVST3ControllerNameW[64];
extern const vst3::char16 dataStereoProductNameW[64];
extern const vst3::char16 dataStereoControllerNameW[64];
extern const vst3::char16 dataProductVersionW[64];
extern const vst3::char16 dataVST3SDKVersionW[64];

}  // namespace ratebound
