#include "clap/extensions.h"

namespace ratebound {

namespace {

// One mono main port each way, 32-bit only; the two may share one buffer.
constexpr clap::AudioPortInfo portInfo(const char* name) {
  clap::AudioPortInfo info{};
  info.id = 0;
  for (int i = 0; name[i]; ++i) info.name[i] = name[i];
  info.flags = clap::kAudioPortIsMain;
  info.channel_count = 1;
  info.port_type = clap::kPortMono;
  info.in_place_pair = 0;
  return info;
}

constinit const clap::AudioPortInfo inputPort = portInfo("Input");
constinit const clap::AudioPortInfo outputPort = portInfo("Output");

uint32_t portsCount(const clap::Plugin*, bool) { return 1; }

bool portsGet(const clap::Plugin*, uint32_t index, bool isInput, clap::AudioPortInfo* info) {
  if (index != 0 || !info) return false;
  *info = isInput ? inputPort : outputPort;
  return true;
}

}  // namespace

const clap::PluginAudioPorts clapAudioPorts = {portsCount, portsGet};

}  // namespace ratebound
