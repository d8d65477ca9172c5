// The ways a host may give two channels' ports the same memory, for the stereo plug-ins' host
// tests: each names, for both inputs and both outputs, which of three buffers the port gets.
#pragma once

namespace sharedbuffers {

struct Layout {
  const char* name;
  int in[2], out[2];
  int shows[2] = {0, 1};  // whose output each output buffer holds afterwards
};

// What a host can make of in-place processing with two channels: an output on the other
// channel's input, the outputs swapped onto the inputs, one buffer feeding both inputs with
// either output in place.
inline constexpr Layout layouts[] = {
    {"left output on the right input", {0, 1}, {1, 2}},
    {"right output on the left input", {0, 1}, {2, 0}},
    {"outputs swapped onto the inputs", {0, 1}, {1, 0}},
    {"one input buffer, left in place", {0, 0}, {0, 2}},
    {"one input buffer, right in place", {0, 0}, {2, 0}},
};

}  // namespace sharedbuffers
