// One plug-in instance driven through its VST3 interfaces, as a host does: the processor and its
// edit controller created through the factory, configured for one mono bus each way, run block by
// block, and torn down in reverse.
#pragma once

#include <string>

#include "host/render/host_application.h"
#include "host/render/parameter_changes.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/processing.h"

namespace render {

// The class a host instantiates for audio: the first one of category "Audio Module Class".
struct ProcessorClass {
  vst3::Uid cid;
  std::string name;
};

// Throws RenderError (plug-in) when the factory lists no audio effect class.
ProcessorClass findProcessorClass(vst3::IPluginFactory3* factory);

// A parameter as the controller describes it, texts in UTF-8.
struct ParameterDescription {
  vst3::ParamID id = 0;
  std::string title;
  std::string shortTitle;
  std::string units;
  int32_t stepCount = 0;
  double defaultNormalized = 0;
  int32_t flags = 0;
};

class PluginInstance {
 public:
  // Creates and initializes the processor and its controller and hands the processor's state to
  // the controller. Throws RenderError (plug-in) on any refusal.
  PluginInstance(vst3::IPluginFactory3* factory, const ProcessorClass& processorClass,
                 HostApplication& host);
  ~PluginInstance();  // stops if running, then terminates and releases everything
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // Mono in, mono out, 32-bit samples, offline. Throws RenderError (plug-in) on a refusal.
  void start(double sampleRate, int32_t maxSamplesPerBlock);
  void stop();

  // One block of n samples from in to out (distinct buffers). `changes` may be null.
  void process(const float* in, float* out, int32_t n, ParameterChanges* changes);

  vst3::IComponent* component() const { return component_; }
  vst3::IAudioProcessor* processor() const { return processor_; }
  vst3::IEditController* controller() const { return controller_; }

  // The parameter the tool sets and automates: the first automatable, writable one. False when
  // the plug-in has none.
  bool automatableParameter(ParameterDescription* out) const;
  ParameterDescription parameterAt(int32_t index) const;

  double toNormalized(vst3::ParamID id, double plain) const;
  double toPlain(vst3::ParamID id, double normalized) const;
  std::string valueText(vst3::ParamID id, double normalized) const;  // the controller's own text
  double currentNormalized(vst3::ParamID id) const;
  void mirrorToController(vst3::ParamID id, double normalized);

 private:
  void teardown();

  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
  bool componentInitialized_ = false;
  bool controllerInitialized_ = false;
  bool active_ = false;
  ParameterChanges outputChanges_;
};

}  // namespace render
