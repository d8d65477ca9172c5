// Automation of the plug-in's parameter: points given as TIME:RATE, and their delivery through
// the parameter change queues of the blocks that contain them.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/render/parameter_changes.h"

namespace render {

struct AutomationPoint {
  double seconds;
  double rate;  // plain value, in the parameter's own units
};

// Reads "TIME:RATE[,TIME:RATE...]" (seconds, plain units). Throws RenderError (usage) with the
// offending piece named.
std::vector<AutomationPoint> parseAutomation(const std::string& text);

// One change as the host delivers it: the sample it belongs to and its normalized value.
struct ScheduledChange {
  int64_t sample;
  double normalized;
};

// The changes of one parameter sorted by sample, handed out block by block. A change lands in the
// block that contains its sample, at its offset within that block; what the plug-in then does
// with the points of a block (which ones it applies, and when) is its own business.
class AutomationSchedule {
 public:
  AutomationSchedule(vst3::ParamID id, std::vector<ScheduledChange> changes);

  // Adds the points with blockStart <= sample < blockStart + length to a queue of `changes`.
  // Blocks must be asked for in order.
  void addBlock(int64_t blockStart, int32_t length, ParameterChanges& changes);

  // The points handed out by the last addBlock, for mirroring them in the controller.
  const std::vector<ScheduledChange>& lastBlock() const { return last_; }

  const std::vector<ScheduledChange>& changes() const { return changes_; }
  vst3::ParamID id() const { return id_; }

 private:
  vst3::ParamID id_;
  std::vector<ScheduledChange> changes_;
  std::vector<ScheduledChange> last_;
  size_t next_ = 0;
};

}  // namespace render
