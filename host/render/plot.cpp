/*
 * Draws the input and output traces into one picture with cairo and writes it as PNG or SVG.
 * writePlot picks the surface from the file name and calls draw, which fits a Frame to the data
 * and then paints from back to front: panel and grid, automation markers, signals, and finally the
 * text around them. All positions inside the panel go through Frame's px and py. Drawing calls are
 * not checked one by one; cairo remembers the first error and writePlot raises it at the end.
 */
#include "host/render/plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <math.h>
#include <stdio.h>
#include <strings.h>

#include <algorithm>

#include "host/render/exit_codes.h"
#include "host/render/paths.h"

namespace render {

namespace {

// Picture size and margins in pixels. The panel between them is 1200 - 90 - 36 = 1074 wide and 640
// - 86 - 70 = 484 high; changing the horizontal values also changes plotColumns.
constexpr double width = 1200;
constexpr double height = 640;
constexpr double left = 90;
constexpr double right = 36;
constexpr double top = 86;
constexpr double bottom = 70;
constexpr const char* font = "DejaVu Sans";

struct Colour {
  double r, g, b;
};
constexpr Colour ink{0.16, 0.18, 0.22};
constexpr Colour muted{0.42, 0.45, 0.50};
constexpr Colour grid{0.87, 0.89, 0.92};
constexpr Colour panel{0.985, 0.988, 0.992};
constexpr Colour inputColour{0.27, 0.47, 0.76};
constexpr Colour outputColour{0.91, 0.42, 0.09};
constexpr Colour markerColour{0.50, 0.30, 0.65};

void setColour(cairo_t* cr, Colour c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Ignores case, so "PLOT.PNG" counts as png.
bool hasExtension(const std::string& path, const char* extension) {
  return strcasecmp(extensionOf(path).c_str(), extension) == 0;
}

// Ticks at 1, 2 or 5 times a power of ten, about `target` of them over the range.
double tickStep(double range, int target) {
  // A range of 1.16 with target 8 gives raw 0.145, magnitude 0.1 and f 1.45, so the step is 0.1.
  // The range must be above zero, or the logarithm has no finite value.
  const double raw = range / target;
  const double magnitude = pow(10.0, floor(log10(raw)));
  const double f = raw / magnitude;
  return (f < 1.5 ? 1.0 : f < 3.5 ? 2.0 : f < 7.5 ? 5.0 : 10.0) * magnitude;
}

std::string tickLabel(double value, double step) {
  // As many decimals as the step needs: 0.2 gives one, 5 gives none. The small addition guards
  // exact powers of ten, where a logarithm a hair below -1 would be floored to -2 and show a digit
  // too many.
  const int decimals = std::max(0, static_cast<int>(-floor(log10(step) + 1e-9)));
  if (fabs(value) < step * 1e-6) value = 0.0;  // no "-0"
  char text[32];
  snprintf(text, sizeof text, "%.*f", decimals, fabs(value));
  return (value < 0.0 ? "\u2212" : "") + std::string(text);  // a true minus sign, as in print
}

// Text on the baseline y; alignX 0 starts it at x, 0.5 centres it there, 1 ends it there.
void text(cairo_t* cr, const std::string& s, double x, double y, double size, bool bold, Colour c,
          double alignX = 0.0) {
  cairo_select_font_face(cr, font, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  setColour(cr, c);
  // Shifts by the advance width, so alignment counts the spacing around the letters and not just
  // their ink.
  cairo_move_to(cr, x - alignX * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

struct Frame {
  double x0, y0, x1, y1;  // plot area in pixels
  double t0, t1;          // time range in seconds
  double v0, v1;          // value range
  double px(double t) const { return x0 + (t - t0) / (t1 - t0) * (x1 - x0); }
  // Flipped, because cairo's y grows downwards: v0 lands on the bottom edge y1 and v1 on the top
  // edge y0.
  double py(double v) const { return y1 - (v - v0) / (v1 - v0) * (y1 - y0); }
};

// Few samples per pixel: a line through every sample. Many: per pixel column the span from the
// lowest to the highest sample, so that nothing a pixel holds is dropped.
void drawSignal(cairo_t* cr, const Frame& f, const PlotData& data, const PlotTrace& trace,
                Colour colour, double lineWidth) {
  if (trace.frames() == 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, f.x0, f.y0, f.x1 - f.x0, f.y1 - f.y0);
  // Keeps wide strokes and round caps inside the panel. The save and restore around it lift the
  // clip again for whatever is drawn next.
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  setColour(cr, colour);
  cairo_set_line_width(cr, lineWidth);
  if (trace.perSample()) {
    const std::vector<float>& samples = trace.samples();
    for (size_t i = 0; i < samples.size(); ++i) {
      const double x = f.px(data.startSeconds + static_cast<double>(i) / data.sampleRate);
      const double y = f.py(samples[i]);
      if (i == 0) {
        cairo_move_to(cr, x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
    }
  } else {
    for (size_t column = 0; column < trace.lows().size(); ++column) {
      // Column i covers pixel i of the panel, so the trace must have been gathered for plotColumns
      // columns; the half puts the line in the pixel's centre. Each column runs from low to high
      // and then on to the next low, which makes one unbroken path.
      const double x = f.x0 + static_cast<double>(column) + 0.5;
      if (column == 0) {
        cairo_move_to(cr, x, f.py(trace.lows()[column]));
      } else {
        cairo_line_to(cr, x, f.py(trace.lows()[column]));
      }
      cairo_line_to(cr, x, f.py(trace.highs()[column]));
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void draw(cairo_t* cr, const PlotData& data) {
  setColour(cr, {1, 1, 1});
  cairo_paint(cr);

  // The longer trace sets the time range. At least one sample is assumed below, so two empty
  // traces still give a range above zero to divide by.
  const int64_t count = std::max(data.input.frames(), data.output.frames());
  Frame f{left,
          top,
          width - right,
          height - bottom,
          data.startSeconds,
          data.startSeconds + std::max<double>(static_cast<double>(count), 1.0) / data.sampleRate,
          -1.0,
          1.0};
  // Starting at zero keeps the zero line in view even for a signal that stays on one side of it.
  float lo = 0.0f, hi = 0.0f;
  for (const PlotTrace* trace : {&data.input, &data.output}) {
    // Looks at samples as well as column extremes, so it works for both forms of trace. Values
    // that are not finite are skipped, as they would ruin the scale.
    for (const std::vector<float>* s : {&trace->samples(), &trace->lows(), &trace->highs()}) {
      for (float v : *s) {
        if (isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
      }
    }
  }
  // Silence keeps the range -1 to 1, since a span of nothing cannot be scaled. Otherwise 8 % is
  // added at each end: -0.5 to 0.5 becomes -0.58 to 0.58.
  if (hi - lo > 1e-6f) {
    const double pad = 0.08 * (hi - lo);
    f.v0 = lo - pad;
    f.v1 = hi + pad;
  }

  // Panel, grid and ticks.
  setColour(cr, panel);
  cairo_rectangle(cr, f.x0, f.y0, f.x1 - f.x0, f.y1 - f.y0);
  cairo_fill(cr);

  const double span = f.t1 - f.t0;
  // Below two seconds the axis counts in milliseconds. The tick loop runs in those label units and
  // divides by scale to get back to seconds.
  const bool milliseconds = span < 2.0;
  const double scale = milliseconds ? 1000.0 : 1.0;
  const double xStep = tickStep(span * scale, 10);
  const double yStep = tickStep(f.v1 - f.v0, 8);
  cairo_set_line_width(cr, 1.0);
  // Starts at the first multiple of the step inside the range. The tiny tolerances keep a tick
  // that rounding pushed just past either end: for 0 to 20 ms the step is 2 and both 0 and 20 are
  // labelled.
  for (double t = ceil(f.t0 * scale / xStep - 1e-9) * xStep; t <= f.t1 * scale + xStep * 1e-9;
       t += xStep) {
    // A line one pixel wide is sharp only when centred on a pixel, hence the half.
    const double x = round(f.px(t / scale)) + 0.5;
    setColour(cr, grid);
    cairo_move_to(cr, x, f.y0);
    cairo_line_to(cr, x, f.y1);
    cairo_stroke(cr);
    setColour(cr, muted);
    cairo_move_to(cr, x, f.y1);
    cairo_line_to(cr, x, f.y1 + 6);
    cairo_stroke(cr);
    text(cr, tickLabel(t, xStep), x, f.y1 + 22, 13, false, ink, 0.5);
  }
  for (double v = ceil(f.v0 / yStep - 1e-9) * yStep; v <= f.v1 + yStep * 1e-9; v += yStep) {
    const double y = round(f.py(v)) + 0.5;
    // The zero line is darker. Repeated adding may miss zero slightly, so it is recognised by
    // closeness and not by equality.
    setColour(cr, fabs(v) < yStep * 1e-6 ? Colour{0.70, 0.72, 0.76} : grid);
    cairo_move_to(cr, f.x0, y);
    cairo_line_to(cr, f.x1, y);
    cairo_stroke(cr);
    setColour(cr, muted);
    cairo_move_to(cr, f.x0 - 6, y);
    cairo_line_to(cr, f.x0, y);
    cairo_stroke(cr);
    text(cr, tickLabel(v, yStep), f.x0 - 10, y + 4.5, 13, false, ink, 1.0);
  }
  setColour(cr, muted);
  // Drawn after the grid so that the border covers the ends of its lines.
  cairo_rectangle(cr, f.x0 + 0.5, f.y0 + 0.5, f.x1 - f.x0 - 1, f.y1 - f.y0 - 1);
  cairo_stroke(cr);

  // Automation markers under the signals.
  for (const PlotMarker& m : data.markers) {
    if (m.seconds < f.t0 || m.seconds > f.t1) continue;
    const double x = round(f.px(m.seconds)) + 0.5;
    const double dash[] = {5.0, 4.0};
    // Confines the dash pattern to this marker; the signals after it need solid lines.
    cairo_save(cr);
    cairo_set_dash(cr, dash, 2, 0);
    setColour(cr, markerColour, 0.8);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, x, f.y0);
    cairo_line_to(cr, x, f.y1);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Near the right edge the label goes to the left of its line, inside the panel.
    if (x > f.x1 - 80) {
      text(cr, m.label, x - 5, f.y1 - 10, 12, false, markerColour, 1.0);
    } else {
      text(cr, m.label, x + 5, f.y1 - 10, 12, false, markerColour);
    }
  }

  // The output comes second and thicker, so it lies on top where both traces coincide.
  drawSignal(cr, f, data, data.input, inputColour, 1.6);
  drawSignal(cr, f, data, data.output, outputColour, 2.4);

  // Titles and axis labels.
  text(cr, data.title, left, 36, 22, true, ink);
  text(cr, data.subtitle, left, 62, 14, false, muted);
  text(cr, milliseconds ? "Time (ms)" : "Time (s)", (f.x0 + f.x1) / 2, height - 22, 14, false, ink,
       0.5);
  cairo_save(cr);
  // Moves the origin to the middle of the panel's height before turning it, so the label can be
  // centred at 0, 0 and reads upwards.
  cairo_translate(cr, 28, (f.y0 + f.y1) / 2);
  cairo_rotate(cr, -M_PI / 2);
  text(cr, "Amplitude", 0, 0, 14, false, ink, 0.5);
  cairo_restore(cr);

  // Legend at the right of the header, clear of the traces whatever they do.
  const struct {
    const char* name;
    Colour colour;
    double lineWidth;
  } entries[] = {{"Input", inputColour, 1.6}, {"Output", outputColour, 2.4}};
  const double lx = f.x1 - 100;
  for (int i = 0; i < 2; ++i) {
    const double y = 30 + i * 24;
    setColour(cr, entries[i].colour);
    cairo_set_line_width(cr, entries[i].lineWidth + 0.6);
    cairo_move_to(cr, lx, y);
    cairo_line_to(cr, lx + 34, y);
    cairo_stroke(cr);
    text(cr, entries[i].name, lx + 44, y + 5, 14, false, ink);
  }
}

}  // namespace

// One column per pixel of panel width, 1074, as drawSignal expects of a trace holding lows and
// highs.
int plotColumns() { return static_cast<int>(width - left - right); }

bool isPlotName(const std::string& path) {
  return hasExtension(path, "png") || hasExtension(path, "svg");
}

// The format follows nameForType because path may be a temporary name, such as a PendingFile's,
// that does not end in the extension. Error messages use nameForType too.
void writePlot(const std::string& path, const std::string& nameForType, const PlotData& data) {
  const bool svg = hasExtension(nameForType, "svg");
  cairo_surface_t* surface =
      svg ? cairo_svg_surface_create(path.c_str(), width, height)
          : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                       static_cast<int>(height));
  cairo_t* cr = cairo_create(surface);
  draw(cr, data);
  // Read before the context is destroyed, as the error is stored in it.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) {
    // An SVG is completed only when its surface is finished, so write errors show up in the status
    // after that. The image surface lives in memory and is written out in a separate call.
    if (svg) {
      cairo_surface_finish(surface);
      status = cairo_surface_status(surface);
    } else {
      status = cairo_surface_write_to_png(surface, path.c_str());
    }
  }
  // Comes before the reset below, which requires that no cairo object is still alive.
  cairo_surface_destroy(surface);
  // A render draws one plot: hand back the font caches, which would otherwise live until exit
  // and be reported as leaks by the sanitizer build.
  cairo_debug_reset_static_data();
  FcFini();
  // Thrown only after everything is released, so a failed plot leaves no surface or cache behind.
  if (status != CAIRO_STATUS_SUCCESS) {
    throw RenderError(exitOutput, "cannot write the plot '" + nameForType +
                                      "': " + cairo_status_to_string(status));
  }
}

}  // namespace render
