/*
 * Draws a one-line progress bar over itself by returning to the line's start. The clock starts at
 * construction, update draws at limited intervals, and finish, also run by the destructor, erases
 * the line even when an exception ends the render.
 */
#include "host/render/progress_bar.h"

namespace render {

namespace {

constexpr auto showAfter = std::chrono::seconds(1);
constexpr auto redrawEvery = std::chrono::milliseconds(100);
constexpr int barWidth = 30;

}  // namespace

ProgressBar::ProgressBar(FILE* out, bool enabled, int64_t totalFrames, double sampleRate)
    : out_(out),
      enabled_(enabled && totalFrames > 0),
      total_(totalFrames),
      sampleRate_(sampleRate),
      start_(Clock::now()),
      lastDraw_(start_) {}

ProgressBar::~ProgressBar() { finish(); }

// Fractions are cut, not rounded. With width 30, 720000 of 1440000 frames at 48000 Hz gives 15
// marks, 50% and "15.0 s of 30.0 s". A total of zero counts as complete.
std::string ProgressBar::line(int64_t done, int64_t total, double sampleRate, int width) {
  if (done > total) done = total;
  const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const int filled = static_cast<int>(fraction * width);
  std::string text = "[" + std::string(filled, '#') + std::string(width - filled, ' ') + "]";
  char numbers[96];
  snprintf(numbers, sizeof numbers, " %3d%%  %.1f s of %.1f s", static_cast<int>(fraction * 100.0),
           static_cast<double>(done) / sampleRate, static_cast<double>(total) / sampleRate);
  return text + numbers;
}

void ProgressBar::update(int64_t doneFrames) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // The first draw waits only for showAfter; redrawEvery applies once something is drawn.
  if (now - start_ < showAfter || (drawn_ && now - lastDraw_ < redrawEvery)) return;
  fprintf(out_, "\r%s", line(doneFrames, total_, sampleRate_, barWidth).c_str());
  fflush(out_);
  drawn_ = true;
  lastDraw_ = now;
}

void ProgressBar::finish() {
  if (!drawn_) return;
  fputs("\r\x1b[K", out_);  // erase the bar: the terminal is left as it was
  fflush(out_);
  drawn_ = false;
}

}  // namespace render
