/*
 * Answers the host's audio-port queries from two constant port pairs, mono and stereo, picked by
 * the channel count the instance was created with.
 */
#include "clap/extensions.h"
#include "clap/instance.h"

namespace ratebound {

namespace {

// One main port each way, 32-bit only, as many channels as the instance limits; the two may
// share one buffer.
constexpr clap::AudioPortInfo portInfo(const char* name, uint32_t channels, const char* type) {
  clap::AudioPortInfo info{};
  info.id = 0;
  // The terminator is not copied: it comes from the zeroed record. A name too long for the array
  // would fail to compile, since constinit forces this loop to run in the compiler.
  for (int i = 0; name[i]; ++i) info.name[i] = name[i];
  info.flags = clap::kAudioPortIsMain;
  info.channel_count = channels;
  info.port_type = type;
  // The id of the opposite port, which is 0 in both directions.
  info.in_place_pair = 0;
  return info;
}

struct PortPair {
  clap::AudioPortInfo input;
  clap::AudioPortInfo output;
};

constinit const PortPair monoPorts = {portInfo("Input", 1, clap::kPortMono),
                                      portInfo("Output", 1, clap::kPortMono)};
constinit const PortPair stereoPorts = {portInfo("Input", 2, clap::kPortStereo),
                                        portInfo("Output", 2, clap::kPortStereo)};

const PortPair& portsOf(const clap::Plugin* self) {
  return instanceOf(self)->channels == 2 ? stereoPorts : monoPorts;
}

// Input and output alike have one port, so portsGet accepts only index 0.
uint32_t portsCount(const clap::Plugin*, bool) { return 1; }

bool portsGet(const clap::Plugin* self, uint32_t index, bool isInput, clap::AudioPortInfo* info) {
  if (index != 0 || !info) return false;
  const PortPair& ports = portsOf(self);
  *info = isInput ? ports.input : ports.output;
  return true;
}

}  // namespace

const clap::PluginAudioPorts clapAudioPorts = {portsCount, portsGet};

}  // namespace ratebound
