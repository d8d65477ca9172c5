// What hosts store of the LV2 plug-in in saved sessions: its URI and its port symbols. Declared
// here once, read by the module and by the generator of the bundle's .ttl files; none of them may
// change after a release. The control port's name, range and default come from the parameter row.
#pragma once

#include <stdint.h>

#include "core/parameters.h"

namespace ratebound::lv2 {

// Below the vendor's own domain, which no other party can hold (.example is reserved).
inline constexpr const char* pluginUri = "https://kelvaris.example/plugins/ratebound";

// The module's file inside the bundle, as the manifest names it.
inline constexpr const char* binaryName = "ratebound.so";

inline constexpr uint32_t portKindAudioInput = 0;
inline constexpr uint32_t portKindAudioOutput = 1;
inline constexpr uint32_t portKindControlInput = 2;

// One port: its index (what connect_port receives), symbol (what sessions store), name (what
// hosts show) and the parameter row of a control port.
struct PortDeclaration {
  uint32_t index;
  uint32_t kind;
  const char* symbol;
  const char* name;
  int32_t parameter;  // paramIndexNone for an audio port
};

inline constexpr uint32_t portIn = 0;
inline constexpr uint32_t portOut = 1;
inline constexpr uint32_t portMaxRate = 2;
inline constexpr uint32_t portCount = 3;

inline constexpr PortDeclaration ports[portCount] = {
    {portIn, portKindAudioInput, "in", "Input", paramIndexNone},
    {portOut, portKindAudioOutput, "out", "Output", paramIndexNone},
    {portMaxRate, portKindControlInput, "max_rate", parameterNames[paramIndexMaxRate].shortTitle,
     paramIndexMaxRate},
};

static_assert(ports[portIn].index == portIn && ports[portOut].index == portOut &&
                  ports[portMaxRate].index == portMaxRate,
              "each port sits at its own index");

}  // namespace ratebound::lv2
