/*
 * Loads the built VST3 bundle and drives it through its raw vtables as a host would, so tests can
 * compare its texts, parsing, sample-rate refusals and audio with another format's. The
 * constructor opens the module and creates and initializes the component and controller; the other
 * methods call through those pointers, so check ok() first. Text and parsing go to the controller,
 * setup and audio to the processor interface queried from the component.
 */
#include "tests/clap/vst3_side.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/vst3/fake_host/parameter_changes.h"
#include "tests/vst3/fake_host/process_block.h"
#include "vst3/abi/uid.h"
#include "vst3/class_ids.h"

namespace claphost {

namespace {

constexpr vst3::ParamID maxRate = 0x409f3d73;

// The cast from void* is unchecked, so Interface must be the type iid names. The caller owns the
// returned reference; a refusal gives null.
template <typename Interface>
Interface* created(vst3::IPluginFactory3* factory, const vst3::Uid& cid, const vst3::Uid& iid) {
  void* obj = nullptr;
  if (factory->vtbl->createInstance(factory, cid.bytes, iid.bytes, &obj) != vst3::kResultOk)
    return nullptr;
  return static_cast<Interface*>(obj);
}

}  // namespace

std::string builtVst3Path() {
  // A variable set to an empty string counts as unset.
  const char* other = std::getenv("RATEBOUND_TEST_BUNDLE");
  return other && *other ? other : RATEBOUND_BUNDLE_DIR;
}

Vst3Side::Vst3Side() {
  module_ = loader::LoadedModule::open(builtVst3Path(), &error);
  if (!module_) return;
  vst3::IPluginFactory3* factory = module_->factory();
  component_ = created<vst3::IComponent>(factory, ratebound::dataPluginCID, vst3::iidIComponent);
  controller_ = created<vst3::IEditController>(factory, ratebound::dataControllerCID,
                                               vst3::iidIEditController);
  if (!component_ || !controller_) {
    error = "the VST3 factory made no processor or controller";
    return;
  }
  component_->vtbl->initialize(component_, nullptr);
  controller_->vtbl->initialize(controller_, nullptr);
  void* obj = nullptr;
  // The queried interface carries a reference of its own, released separately in the destructor.
  component_->vtbl->queryInterface(component_, vst3::iidIAudioProcessor.bytes, &obj);
  processor_ = static_cast<vst3::IAudioProcessor*>(obj);
}

// module_ is destroyed only after this body has run, so the plug-in's code is still loaded during
// these calls.
Vst3Side::~Vst3Side() {
  if (processor_) processor_->vtbl->release(processor_);
  if (component_) {
    component_->vtbl->terminate(component_);
    component_->vtbl->release(component_);
  }
  if (controller_) {
    controller_->vtbl->terminate(controller_);
    controller_->vtbl->release(controller_);
  }
}

std::string Vst3Side::vendor() {
  vst3::PFactoryInfo info{};
  module_->factory()->vtbl->getFactoryInfo(module_->factory(), &info);
  return info.vendor;
}

std::string Vst3Side::processorName() {
  vst3::PClassInfo2 info{};
  // Takes the class at index 0, so the result depends on the factory's class order.
  module_->factory()->vtbl->getClassInfo2(module_->factory(), 0, &info);
  return info.name;
}

std::u16string Vst3Side::text(double normalized) {
  vst3::String128 text{};
  if (controller_->vtbl->getParamStringByValue(controller_, maxRate, normalized, text) !=
      vst3::kResultOk)
    return u"(refused)";
  return text;
}

bool Vst3Side::parse(const std::u16string& text, double* normalized) {
  // The controller's call takes a mutable string, hence the copy.
  std::u16string copy = text;
  return controller_->vtbl->getParamValueByString(controller_, maxRate, copy.data(), normalized) ==
         vst3::kResultOk;
}

bool Vst3Side::setupAccepts(double sampleRate) {
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, sampleRate};
  return processor_->vtbl->setupProcessing(processor_, &setup) == vst3::kResultOk;
}

std::vector<float> Vst3Side::render(const std::vector<float>& input, int32_t blockSize,
                                    double sampleRate, const std::vector<double>& ratePerBlock) {
  // VST3 allows setupProcessing only while inactive, so it precedes setActive(1); the closing
  // setActive(0) lets a later call set up again.
  vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, blockSize, sampleRate};
  processor_->vtbl->setupProcessing(processor_, &setup);
  component_->vtbl->activateBus(component_, vst3::kAudio, vst3::kInput, 0, 1);
  component_->vtbl->activateBus(component_, vst3::kAudio, vst3::kOutput, 0, 1);
  component_->vtbl->setActive(component_, 1);
  std::vector<float> output;
  // The last block may be short: 1000 samples at blockSize 512 run as 512 and 488. blockSize must
  // be positive, or start would never advance.
  for (size_t start = 0, b = 0; start < input.size(); start += blockSize, ++b) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(blockSize, input.size() - start));
    fakehost::ProcessBlock block({n, {1}, {1}, false});
    block.setInput(std::vector<float>(input.begin() + start, input.begin() + start + n));
    fakehost::ParameterChanges changes;
    // Blocks past the end of ratePerBlock get no point either, just like NaN ones.
    if (b < ratePerBlock.size() && !std::isnan(ratePerBlock[b]))
      changes.add(maxRate, {{0, ratePerBlock[b]}}).onGetPoint = onGetPoint;
    block.setChanges(changes.changes());
    processor_->vtbl->process(processor_, block.data());
    output.insert(output.end(), block.output().begin(), block.output().begin() + n);
  }
  component_->vtbl->setActive(component_, 0);
  return output;
}

}  // namespace claphost
