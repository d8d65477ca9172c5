// The processor's table entries, by interface, for the three function tables.
#pragma once

#include <stdint.h>

#include "vst3/abi/component.h"
#include "vst3/abi/processing.h"

namespace ratebound {

// IComponent
vst3::tresult pluginInitialize(vst3::IComponent* self, vst3::FUnknown* context);
// Forgets the context, since pluginInitialize refuses to run while one is stored; the rate and the
// limiter stay as they are.
vst3::tresult pluginTerminate(vst3::IComponent* self);
vst3::tresult pluginGetControllerClassId(vst3::IComponent* self, char* classId);
vst3::tresult pluginSetIoMode(vst3::IComponent* self, vst3::IoMode mode);
int32_t pluginGetBusCount(vst3::IComponent* self, vst3::MediaType type, vst3::BusDirection dir);
vst3::tresult pluginGetBusInfo(vst3::IComponent* self, vst3::MediaType type, vst3::BusDirection dir,
                               int32_t index, vst3::BusInfo* bus);
vst3::tresult pluginGetRoutingInfo(vst3::IComponent* self, vst3::RoutingInfo* inInfo,
                                   vst3::RoutingInfo* outInfo);
vst3::tresult pluginActivateBus(vst3::IComponent* self, vst3::MediaType type,
                                vst3::BusDirection dir, int32_t index, vst3::TBool state);
// Call it after pluginSetupProcessing and pluginActivateBus: activation computes the steps from
// the stored sample rate and sets ready from the bus flags. A false state changes nothing, so
// ready keeps its value.
vst3::tresult pluginSetActive(vst3::IComponent* self, vst3::TBool state);
vst3::tresult pluginSetState(vst3::IComponent* self, vst3::IBStream* stream);
vst3::tresult pluginGetState(vst3::IComponent* self, vst3::IBStream* stream);

// IAudioProcessor
vst3::tresult pluginSetBusArrangements(vst3::IAudioProcessor* self,
                                       vst3::SpeakerArrangement* inputs, int32_t numIns,
                                       vst3::SpeakerArrangement* outputs, int32_t numOuts);
vst3::tresult pluginGetBusArrangement(vst3::IAudioProcessor* self, vst3::BusDirection dir,
                                      int32_t index, vst3::SpeakerArrangement* arr);
// Accepts 32-bit samples alone, since pluginProcess reads and writes channelBuffers32.
vst3::tresult pluginCanProcessSampleSize(vst3::IAudioProcessor* self, int32_t symbolicSampleSize);
uint32_t pluginGetLatencySamples(vst3::IAudioProcessor* self);
// A refused rate leaves the earlier one in place; an accepted one reaches the limiter at the next
// pluginSetActive(true).
vst3::tresult pluginSetupProcessing(vst3::IAudioProcessor* self, vst3::ProcessSetup* setup);
vst3::tresult pluginSetProcessing(vst3::IAudioProcessor* self, vst3::TBool state);
// With points at offsets 0, 64 and 200 in one queue, the first governs this block, the last
// governs the next, and the one at 64 is never read.
vst3::tresult pluginProcess(vst3::IAudioProcessor* self, vst3::ProcessData* data);
uint32_t pluginGetTailSamples(vst3::IAudioProcessor* self);

// IProcessContextRequirements
uint32_t pluginGetProcessContextRequirements(vst3::IProcessContextRequirements* self);

}  // namespace ratebound
