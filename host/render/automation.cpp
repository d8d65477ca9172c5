/*
 * Turns the automation text into points and later hands the resulting changes to the plug-in block
 * by block. parseAutomation keeps the points as written, in seconds and plain units; the schedule
 * takes them converted to samples and normalized values, and sorts them. Its cursor only moves
 * forward, so addBlock is called once per block, in order.
 */
#include "host/render/automation.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "host/render/exit_codes.h"

namespace render {

namespace {

// A whole piece must be a finite number: "1.5x", "" or "nan" is refused rather than read as far
// as it goes.
bool parseNumber(const std::string& text, double* value) {
  // Needed because strtod stops at the start of an empty text, which the end test below would
  // accept as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && isfinite(*value);
}

}  // namespace

std::vector<AutomationPoint> parseAutomation(const std::string& text) {
  std::vector<AutomationPoint> points;
  size_t start = 0;
  // The <= lets an empty text or a trailing comma yield one last empty piece, which is then
  // refused.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = text.substr(start, comma - start);
    const size_t colon = piece.find(':');
    AutomationPoint point{};
    if (colon == std::string::npos || !parseNumber(piece.substr(0, colon), &point.seconds) ||
        !parseNumber(piece.substr(colon + 1), &point.rate)) {
      throw RenderError(exitUsage,
                        "--automate: \"" + piece + "\" is not TIME:RATE (seconds:units)");
    }
    // The upper limit keeps the later conversion to a sample number within 64 bits.
    if (!(point.seconds >= 0.0) || point.seconds > 1e9) {
      throw RenderError(exitUsage,
                        "--automate: time in \"" + piece + "\" must be 0 or more seconds");
    }
    points.push_back(point);
    start = comma + 1;
  }
  return points;
}

AutomationSchedule::AutomationSchedule(vst3::ParamID id, std::vector<ScheduledChange> changes)
    : id_(id), changes_(std::move(changes)) {
  // Stable, so that of two points at the same time the one written later wins.
  std::stable_sort(
      changes_.begin(), changes_.end(),
      [](const ScheduledChange& a, const ScheduledChange& b) { return a.sample < b.sample; });
}

void AutomationSchedule::addBlock(int64_t blockStart, int32_t length, ParameterChanges& changes) {
  last_.clear();
  while (next_ < changes_.size() && changes_[next_].sample < blockStart) ++next_;
  // The queue is created at the first point found, so a block without changes adds none.
  ParamValueQueue* queue = nullptr;
  while (next_ < changes_.size() && changes_[next_].sample < blockStart + length) {
    const ScheduledChange& change = changes_[next_++];
    if (queue == nullptr) queue = changes.addQueue(id_);
    // In a block of 512 starting at 512, a change at sample 700 gets offset 188; one at 1024 waits
    // for the next block.
    queue->add(static_cast<int32_t>(change.sample - blockStart), change.normalized);
    last_.push_back(change);
  }
}

}  // namespace render
