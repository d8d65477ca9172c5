// The VST3 module of the same build, loaded from its bundle, as the yardstick of the CLAP
// module: its texts, its parsing, its sample-rate refusals and its output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/module_loader.h"
#include "vst3/abi/component.h"
#include "vst3/abi/controller.h"
#include "vst3/abi/processing.h"

namespace claphost {

class Vst3Side {
 public:
  Vst3Side();
  ~Vst3Side();
  Vst3Side(const Vst3Side&) = delete;
  Vst3Side& operator=(const Vst3Side&) = delete;
  bool ok() const { return controller_ && component_; }
  std::string error;

  std::string vendor();
  std::string processorName();
  std::u16string text(double normalized);
  bool parse(const std::u16string& text, double* normalized);
  bool setupAccepts(double sampleRate);
  // The input in blocks of blockSize, after setupProcessing at sampleRate and activation; each
  // block's point at offset 0 sets the rate for it (normalized, none where NaN).
  std::vector<float> render(const std::vector<float>& input, int32_t blockSize, double sampleRate,
                            const std::vector<double>& ratePerBlock);
  // Run by the rate's queue whenever the processor asks it for a point, inside process.
  std::function<void()> onGetPoint;

 private:
  std::unique_ptr<loader::LoadedModule> module_;
  vst3::IComponent* component_ = nullptr;
  vst3::IAudioProcessor* processor_ = nullptr;
  vst3::IEditController* controller_ = nullptr;
};

// The VST3 bundle of this build, or the one RATEBOUND_TEST_BUNDLE names.
std::string builtVst3Path();

}  // namespace claphost
