// What hosts store of the LV2 plug-ins in saved sessions: their URIs and port symbols. Declared
// here once, read by the module and by the generator of the bundle's .ttl files; none of them may
// change after a release. The control port's name, range and default come from the parameter row.
#pragma once

#include <stdint.h>

#include "core/parameters.h"
#include "core/product.h"

namespace ratebound::lv2 {

// Below the vendor's own domain, which no other party can hold (.example is reserved).
inline constexpr const char* pluginUri = "https://kelvaris.example/plugins/ratebound";
inline constexpr const char* stereoPluginUri = "https://kelvaris.example/plugins/ratebound-stereo";

// The module's file inside the bundle, as the manifest names it.
inline constexpr const char* binaryName = "ratebound.so";

inline constexpr uint32_t portKindAudioInput = 0;
inline constexpr uint32_t portKindAudioOutput = 1;
inline constexpr uint32_t portKindControlInput = 2;

// One port: its index (what connect_port receives), symbol (what sessions store), name (what
// hosts show), the parameter row of a control port, and an audio port's channel (0 for mono, 0
// left and 1 right in stereo).
struct PortDeclaration {
  uint32_t index;
  uint32_t kind;
  const char* symbol;
  const char* name;
  int32_t parameter;  // paramIndexNone for an audio port
  uint32_t channel;
};

inline constexpr uint32_t portIn = 0;
inline constexpr uint32_t portOut = 1;
inline constexpr uint32_t portMaxRate = 2;
inline constexpr uint32_t portCount = 3;

inline constexpr PortDeclaration ports[portCount] = {
    {portIn, portKindAudioInput, "in", "Input", paramIndexNone, 0},
    {portOut, portKindAudioOutput, "out", "Output", paramIndexNone, 0},
    {portMaxRate, portKindControlInput, "max_rate", parameterNames[paramIndexMaxRate].shortTitle,
     paramIndexMaxRate, 0},
};

// The stereo plug-in: both inputs, both outputs, then the same control as the mono one.
inline constexpr uint32_t stereoPortCount = 5;
inline constexpr PortDeclaration stereoPorts[stereoPortCount] = {
    {0, portKindAudioInput, "in_l", "Left input", paramIndexNone, 0},
    {1, portKindAudioInput, "in_r", "Right input", paramIndexNone, 1},
    {2, portKindAudioOutput, "out_l", "Left output", paramIndexNone, 0},
    {3, portKindAudioOutput, "out_r", "Right output", paramIndexNone, 1},
    {4, portKindControlInput, "max_rate", parameterNames[paramIndexMaxRate].shortTitle,
     paramIndexMaxRate, 0},
};

// One plug-in of the bundle: its URI, the name hosts show, its description's file, how many
// channels it limits and its ports, each at its own index.
struct PluginDeclaration {
  const char* uri;
  const char* name;
  const char* ttlFile;
  uint32_t channels;
  const PortDeclaration* ports;
  uint32_t portCount;
};

// In the order lv2_descriptor answers them.
inline constexpr uint32_t pluginCount = 2;
inline constexpr PluginDeclaration plugins[pluginCount] = {
    {pluginUri, RATEBOUND_PRODUCT_NAME, "ratebound.ttl", 1, ports, portCount},
    {stereoPluginUri, RATEBOUND_STEREO_PRODUCT_NAME, "ratebound-stereo.ttl", 2, stereoPorts,
     stereoPortCount},
};

constexpr bool eachPortAtItsIndex() {
  for (const PluginDeclaration& plugin : plugins)
    for (uint32_t i = 0; i < plugin.portCount; ++i)
      if (plugin.ports[i].index != i) return false;
  return true;
}
static_assert(eachPortAtItsIndex(), "each port sits at its own index");

}  // namespace ratebound::lv2
