/*
 * Prints up to ten significant digits: 0.5 becomes "0.5", 1e10 becomes "1e+10".
 */
#include "host/render/number_format.h"

#include <stdio.h>

namespace render {

std::string formatNumber(double value) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.10g", value);
  return buffer;
}

}  // namespace render
