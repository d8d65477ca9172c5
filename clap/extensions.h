// The extension tables an instance answers get_extension with, and the processing entry points.
#pragma once

#include "clap/abi/audio_ports.h"
#include "clap/abi/events.h"
#include "clap/abi/params.h"
#include "clap/abi/plugin.h"
#include "clap/abi/process.h"
#include "clap/abi/state.h"

namespace ratebound {

extern const clap::PluginAudioPorts clapAudioPorts;
extern const clap::PluginParams clapParams;
extern const clap::PluginState clapState;

int32_t clapProcess(const clap::Plugin* self, const clap::Process* process);
void clapParamsFlush(const clap::Plugin* self, const clap::InputEvents* in,
                     const clap::OutputEvents* out);

}  // namespace ratebound
