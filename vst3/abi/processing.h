// IAudioProcessor, IProcessContextRequirements and the records of a processed block.
#pragma once

#include <stddef.h>

#include "vst3/abi/funknown.h"
#include "vst3/abi/host.h"

namespace vst3 {

// The first two are values of symbolicSampleSize, the next three of processMode.
inline constexpr int32_t kSample32 = 0;
inline constexpr int32_t kSample64 = 1;
inline constexpr int32_t kRealtime = 0;
inline constexpr int32_t kPrefetch = 1;
inline constexpr int32_t kOffline = 2;
// An arrangement is a mask with one bit per speaker, so its set bits give the channel count:
// kArrStereo is 3, binary 11, for left and right, and mono has a single bit of its own.
inline constexpr SpeakerArrangement kSpeakerM = 0x80000;
inline constexpr SpeakerArrangement kArrMono = kSpeakerM;
inline constexpr SpeakerArrangement kArrStereo = 3;

// Given to setupProcessing before activation.
struct ProcessSetup {
  int32_t processMode;
  int32_t symbolicSampleSize;
  // Upper limit for ProcessData::numSamples; blocks may be shorter, so buffers can be sized from
  // it before processing starts.
  int32_t maxSamplesPerBlock;
  SampleRate sampleRate;
};

// One bus of a block: numChannels pointers to the channels' samples.
struct AudioBusBuffers {
  int32_t numChannels;
  // Bit n set marks channel n as silent, so bits 0 and 1 together (3) mark a silent stereo bus.
  uint64_t silenceFlags;
  // Nothing in this record says which member is valid. ProcessData::symbolicSampleSize decides:
  // kSample32 means channelBuffers32, kSample64 means channelBuffers64.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct IEventList;
struct ProcessContext;

// Everything one process call works on. The host owns all of it; the pointers may be null.
struct ProcessData {
  int32_t processMode;
  int32_t symbolicSampleSize;
  // Samples per channel. It may be 0 when a host only wants to deliver parameter changes, so the
  // sample buffers must not be relied on then.
  int32_t numSamples;
  // Counts buses, not channels: a stereo main input with a stereo side-chain gives 2 here, and
  // each entry of inputs has its own numChannels of 2.
  int32_t numInputs;
  int32_t numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct IAudioProcessor;

// The audio side of a component. process runs on the host's audio thread.
struct IAudioProcessorVtbl {
  // Extends FUnknown directly: slot 3 is setBusArrangements, not initialize. The pointer cannot
  // stand in for an IComponent, so hosts reach it through queryInterface.
  tresult (*queryInterface)(IAudioProcessor* self, const char* iid, void** obj);
  uint32_t (*addRef)(IAudioProcessor* self);
  uint32_t (*release)(IAudioProcessor* self);
  // Each array holds one arrangement per bus, with the counts giving its length.
  tresult (*setBusArrangements)(IAudioProcessor* self, SpeakerArrangement* inputs, int32_t numIns,
                                SpeakerArrangement* outputs, int32_t numOuts);
  tresult (*getBusArrangement)(IAudioProcessor* self, BusDirection dir, int32_t index,
                               SpeakerArrangement* arr);
  // Answers with a tresult, not a bool: kResultTrue is 0 and kResultFalse is 1, so the result must
  // be compared with kResultTrue and not tested for truth.
  tresult (*canProcessSampleSize)(IAudioProcessor* self, int32_t symbolicSampleSize);
  uint32_t (*getLatencySamples)(IAudioProcessor* self);
  // Called while the component is inactive. IComponent's setActive(1) follows, then
  // setProcessing(1), and then the process calls.
  tresult (*setupProcessing)(IAudioProcessor* self, ProcessSetup* setup);
  tresult (*setProcessing)(IAudioProcessor* self, TBool state);
  tresult (*process)(IAudioProcessor* self, ProcessData* data);
  // Samples of sound still to come after the input falls silent: 0 for no tail, the largest
  // uint32_t for an endless one.
  uint32_t (*getTailSamples)(IAudioProcessor* self);
};

struct IAudioProcessor {
  const IAudioProcessorVtbl* vtbl;
};

struct IProcessContextRequirements;

// Tells the host which process-context fields the processor reads (a bit set).
struct IProcessContextRequirementsVtbl {
  // An optional interface of its own, asked for with iidIProcessContextRequirements.
  tresult (*queryInterface)(IProcessContextRequirements* self, const char* iid, void** obj);
  uint32_t (*addRef)(IProcessContextRequirements* self);
  uint32_t (*release)(IProcessContextRequirements* self);
  uint32_t (*getProcessContextRequirements)(IProcessContextRequirements* self);
};

struct IProcessContextRequirements {
  const IProcessContextRequirementsVtbl* vtbl;
};

// Three 4-byte fields end at 12, and the double's alignment moves sampleRate to 16.
static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, symbolicSampleSize) == 4 &&
              offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16);
// Five 4-byte integers end at 20, four bytes of padding bring the first pointer to 24, and seven
// 8-byte pointers make 80. The figures hold only for 64-bit builds.
static_assert(sizeof(ProcessData) == 80 && alignof(ProcessData) == 8);
static_assert(offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numInputs) == 12 &&
              offsetof(ProcessData, numOutputs) == 16 && offsetof(ProcessData, inputs) == 24 &&
              offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);
// Checks the slots hosts call by position; an entry inserted before process would shift it and
// stop the build here.
static_assert(offsetof(IAudioProcessorVtbl, process) == 9 * sizeof(void*));
static_assert(offsetof(IAudioProcessorVtbl, getTailSamples) == 10 * sizeof(void*));
static_assert(offsetof(IProcessContextRequirementsVtbl, getProcessContextRequirements) ==
              3 * sizeof(void*));

}  // namespace vst3
