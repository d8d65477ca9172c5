/*
 * Takes a VST3 plug-in from class lookup to processed audio and back down again, through raw
 * reference-counted interface pointers. findProcessorClass picks the class, the constructor
 * creates the processor and its controller, start configures and activates them, process runs one
 * block at a time, and stop and teardown undo the set-up. The initialized and active flags record
 * how far set-up got, so that teardown makes only the matching calls. A refused call that the
 * render depends on becomes a RenderError through refuse.
 */
#include "host/render/plugin_instance.h"

#include <string.h>

#include "host/class_catalogue.h"
#include "host/render/exit_codes.h"
#include "host/render/number_format.h"
#include "host/render/state_stream.h"

namespace render {

namespace {

constexpr char audioEffectCategory[] = "Audio Module Class";

// The message carries the raw result code, the only detail a tresult gives. Because this never
// returns, callers can use the pointer they have just checked without an else branch.
[[noreturn]] void refuse(const std::string& what, vst3::tresult result) {
  throw RenderError(exitPlugin,
                    "the plug-in refused " + what + " (result " + std::to_string(result) + ")");
}

}  // namespace

// The factory's order decides: when a module holds several audio effects, the one with the lowest
// index wins. Entries that can't be read are skipped like those of another category.
ProcessorClass findProcessorClass(vst3::IPluginFactory3* factory) {
  const int32_t count = factory->vtbl->countClasses(factory);
  for (int32_t i = 0; i < count; ++i) {
    vst3::PClassInfo info;
    memset(&info, 0, sizeof info);
    if (factory->vtbl->getClassInfo(factory, i, &info) != vst3::kResultOk) continue;
    if (loader::textFromFixed(info.category, sizeof info.category) != audioEffectCategory) continue;
    ProcessorClass found;
    // A class ID is 16 raw bytes, not text, so it is copied by size and may contain zero bytes.
    memcpy(found.cid.bytes, info.cid, 16);
    found.name = loader::textFromFixed(info.name, sizeof info.name);
    return found;
  }
  throw RenderError(exitPlugin, "the module offers no audio effect class (\"Audio Module Class\")");
}

PluginInstance::PluginInstance(vst3::IPluginFactory3* factory, const ProcessorClass& processorClass,
                               HostApplication& host) {
  // A half-built instance never reaches the destructor: undo what was done so far on a throw.
  struct Undo {
    // Non-null until the constructor's last statement. A throw before that runs teardown while the
    // members still exist.
    PluginInstance* self;
    ~Undo() {
      if (self != nullptr) self->teardown();
    }
  } undo{this};

  void* object = nullptr;
  vst3::tresult result = factory->vtbl->createInstance(factory, processorClass.cid.bytes,
                                                       vst3::iidIComponent.bytes, &object);
  // A null object counts as a refusal even with a success code, since the next step calls through
  // the pointer.
  if (result != vst3::kResultOk || object == nullptr) refuse("to create its processor", result);
  component_ = static_cast<vst3::IComponent*>(object);

  result = component_->vtbl->initialize(component_, host.context());
  if (result != vst3::kResultOk) refuse("to initialize its processor", result);
  // Set only after success: a component that failed to initialize is released by teardown but not
  // terminated.
  componentInitialized_ = true;

  object = nullptr;
  // queryInterface hands out a reference of its own, so processor_ needs its own release even when
  // it is the same object as component_.
  result = component_->vtbl->queryInterface(component_, vst3::iidIAudioProcessor.bytes, &object);
  if (result != vst3::kResultOk || object == nullptr) refuse("to hand out IAudioProcessor", result);
  processor_ = static_cast<vst3::IAudioProcessor*>(object);

  // A separate controller class is the usual case; a processor may also be its own controller.
  vst3::Uid controllerCid{};
  object = nullptr;
  if (component_->vtbl->getControllerClassId(component_, controllerCid.bytes) == vst3::kResultOk) {
    result = factory->vtbl->createInstance(factory, controllerCid.bytes,
                                           vst3::iidIEditController.bytes, &object);
    if (result != vst3::kResultOk || object == nullptr)
      refuse("to create its edit controller", result);
    controller_ = static_cast<vst3::IEditController*>(object);
    result = controller_->vtbl->initialize(controller_, host.context());
    if (result != vst3::kResultOk) refuse("to initialize its edit controller", result);
    controllerInitialized_ = true;
  } else if (component_->vtbl->queryInterface(component_, vst3::iidIEditController.bytes,
                                              &object) == vst3::kResultOk &&
             object != nullptr) {
    // Here the controller belongs to the component, which is already initialized.
    // controllerInitialized_ stays false so that teardown terminates it once, through component_,
    // and only releases this extra reference.
    controller_ = static_cast<vst3::IEditController*>(object);
  } else {
    throw RenderError(exitPlugin, "the plug-in has no edit controller");
  }

  // The controller learns the processor's settings only from its state, as after loading a project.
  StateStream state;
  if (component_->vtbl->getState(component_, state.stream()) == vst3::kResultOk) {
    // Writing left the stream's position at the end; without the rewind the controller would find
    // nothing to read.
    state.rewind();
    controller_->vtbl->setComponentState(controller_, state.stream());
  }
  undo.self = nullptr;
}

PluginInstance::~PluginInstance() { teardown(); }

// Works from any stage of set-up, because null pointers and false flags skip what never happened.
// Clearing the pointers makes a second call do nothing. Each terminate must come before the
// release, which may destroy the object.
void PluginInstance::teardown() {
  stop();
  if (processor_ != nullptr) processor_->vtbl->release(processor_);
  processor_ = nullptr;
  if (controller_ != nullptr) {
    if (controllerInitialized_) controller_->vtbl->terminate(controller_);
    controller_->vtbl->release(controller_);
  }
  controller_ = nullptr;
  if (component_ != nullptr) {
    if (componentInitialized_) component_->vtbl->terminate(component_);
    component_->vtbl->release(component_);
  }
  component_ = nullptr;
}

// Call it on an inactive instance: VST3 expects bus arrangements and the processing setup to be
// settled before setActive, which is why activation comes last.
void PluginInstance::start(double sampleRate, int32_t maxSamplesPerBlock) {
  if (component_->vtbl->getBusCount(component_, vst3::kAudio, vst3::kInput) < 1 ||
      component_->vtbl->getBusCount(component_, vst3::kAudio, vst3::kOutput) < 1) {
    throw RenderError(exitPlugin, "the plug-in has no audio input and output bus");
  }
  vst3::SpeakerArrangement in = vst3::kArrMono;
  vst3::SpeakerArrangement out = vst3::kArrMono;
  vst3::tresult result = processor_->vtbl->setBusArrangements(processor_, &in, 1, &out, 1);
  if (result != vst3::kResultOk) refuse("a mono input and output", result);
  result = processor_->vtbl->canProcessSampleSize(processor_, vst3::kSample32);
  if (result != vst3::kResultOk) refuse("32-bit samples", result);

  vst3::ProcessSetup setup{vst3::kOffline, vst3::kSample32, maxSamplesPerBlock, sampleRate};
  result = processor_->vtbl->setupProcessing(processor_, &setup);
  if (result != vst3::kResultOk)
    refuse("the sample rate " + formatNumber(sampleRate) + " Hz", result);
  // Only bus 0 in each direction is switched on; further buses, such as a side chain, are left as
  // they are.
  for (vst3::BusDirection dir : {vst3::kInput, vst3::kOutput}) {
    result = component_->vtbl->activateBus(component_, vst3::kAudio, dir, 0, 1);
    if (result != vst3::kResultOk) refuse("to activate its audio buses", result);
  }
  result = component_->vtbl->setActive(component_, 1);
  if (result != vst3::kResultOk) refuse("to become active", result);
  // From here on stop() has something to undo. A refusal further up leaves the flag false, so
  // teardown doesn't deactivate what never became active.
  active_ = true;
  // Optional in VST3: kNotImplemented is a normal answer.
  processor_->vtbl->setProcessing(processor_, 1);
}

// Mirrors the end of start in reverse, processing off before the component goes inactive. Does
// nothing when not running.
void PluginInstance::stop() {
  if (!active_) return;
  processor_->vtbl->setProcessing(processor_, 0);
  component_->vtbl->setActive(component_, 0);
  active_ = false;
}

// Needs a successful start first, and n must not exceed the maxSamplesPerBlock given there, since
// the plug-in may have sized its buffers by it.
void PluginInstance::process(const float* in, float* out, int32_t n, ParameterChanges* changes) {
  float* inChannel =
      const_cast<float*>(in);  // the interface has no const; the plug-in only reads it
  float* outChannel = out;
  vst3::AudioBusBuffers inBus{};
  inBus.numChannels = 1;
  inBus.channelBuffers32 = &inChannel;
  vst3::AudioBusBuffers outBus{};
  outBus.numChannels = 1;
  outBus.channelBuffers32 = &outChannel;
  // Emptied for each block, so that values the plug-in reports don't pile up over a long render.
  outputChanges_.clear();

  // Value-initialized, so the fields not set below reach the plug-in as zero or null.
  vst3::ProcessData data{};
  data.processMode = vst3::kOffline;
  data.symbolicSampleSize = vst3::kSample32;
  data.numSamples = n;
  data.numInputs = 1;
  data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = changes != nullptr ? changes->changes() : nullptr;
  data.outputParameterChanges = outputChanges_.changes();
  const vst3::tresult result = processor_->vtbl->process(processor_, &data);
  if (result != vst3::kResultOk) refuse("to process a block", result);
}

ParameterDescription PluginInstance::parameterAt(int32_t index) const {
  vst3::ParameterInfo info;
  memset(&info, 0, sizeof info);
  const vst3::tresult result = controller_->vtbl->getParameterInfo(controller_, index, &info);
  if (result != vst3::kResultOk) refuse("to describe parameter " + std::to_string(index), result);
  ParameterDescription d;
  d.id = info.id;
  d.title = loader::textFromUtf16(info.title, 128);
  d.shortTitle = loader::textFromUtf16(info.shortTitle, 128);
  d.units = loader::textFromUtf16(info.units, 128);
  d.stepCount = info.stepCount;
  d.defaultNormalized = info.defaultNormalizedValue;
  d.flags = info.flags;
  return d;
}

// Read-only parameters are passed over even if flagged automatable, because the host is not meant
// to set them. When the result is false, *out is untouched.
bool PluginInstance::automatableParameter(ParameterDescription* out) const {
  const int32_t count = controller_->vtbl->getParameterCount(controller_);
  for (int32_t i = 0; i < count; ++i) {
    const ParameterDescription d = parameterAt(i);
    if ((d.flags & vst3::kParamCanAutomate) != 0 && (d.flags & vst3::kParamIsReadOnly) == 0) {
      *out = d;
      return true;
    }
  }
  return false;
}

// The controller does the conversion because the mapping is its own and need not be linear.
double PluginInstance::toNormalized(vst3::ParamID id, double plain) const {
  return controller_->vtbl->plainParamToNormalized(controller_, id, plain);
}

double PluginInstance::toPlain(vst3::ParamID id, double normalized) const {
  return controller_->vtbl->normalizedParamToPlain(controller_, id, normalized);
}

// When the controller has no text for the value, the plain value is formatted as a number instead,
// so callers still get something to show.
std::string PluginInstance::valueText(vst3::ParamID id, double normalized) const {
  vst3::String128 text;
  memset(text, 0, sizeof text);
  if (controller_->vtbl->getParamStringByValue(controller_, id, normalized, text) !=
      vst3::kResultOk) {
    return formatNumber(toPlain(id, normalized));
  }
  return loader::textFromUtf16(text, 128);
}

double PluginInstance::currentNormalized(vst3::ParamID id) const {
  return controller_->vtbl->getParamNormalized(controller_, id);
}

// Changes only the controller's copy; the processor gets its values through the changes passed to
// process.
void PluginInstance::mirrorToController(vst3::ParamID id, double normalized) {
  controller_->vtbl->setParamNormalized(controller_, id, normalized);
}

}  // namespace render
