// Numbers as the tool shows them to people.
#pragma once

#include <string>

namespace render {

// A number the way a person writes it: no exponent for everyday values, no trailing zeros.
std::string formatNumber(double value);

}  // namespace render
