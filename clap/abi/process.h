// One block of processing: the audio buffers of each port and the events of the block.
#pragma once

#include "clap/abi/base.h"
#include "clap/abi/events.h"

namespace clap {

// One port's channels. Exactly one of data32 and data64 is set; bit c of constant_mask says that
// every sample of channel c equals its first (a hint: the buffer is filled all the same).
struct AudioBuffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;
};

// Everything one process call works on, owned by the host and valid only during the call. The
// buffers come one per port in the ports' index order; transport may be null.
struct Process {
  int64_t steady_time;  // sample counter, -1 when unknown
  uint32_t frames_count;
  const void* transport;  // not read by an effect that ignores tempo
  const AudioBuffer* audio_inputs;
  AudioBuffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const InputEvents* in_events;
  const OutputEvents* out_events;
};

static_assert(sizeof(AudioBuffer) == abi(32, 24) && alignof(AudioBuffer) == 8);
static_assert(offsetof(AudioBuffer, data64) == abi(8, 4) &&
              offsetof(AudioBuffer, channel_count) == abi(16, 8) &&
              offsetof(AudioBuffer, latency) == abi(20, 12) &&
              offsetof(AudioBuffer, constant_mask) == abi(24, 16));
static_assert(sizeof(Process) == abi(64, 40) && alignof(Process) == 8);
static_assert(offsetof(Process, frames_count) == 8 && offsetof(Process, transport) == abi(16, 12) &&
              offsetof(Process, audio_inputs) == abi(24, 16) &&
              offsetof(Process, audio_outputs) == abi(32, 20) &&
              offsetof(Process, audio_inputs_count) == abi(40, 24) &&
              offsetof(Process, audio_outputs_count) == abi(44, 28) &&
              offsetof(Process, in_events) == abi(48, 32) &&
              offsetof(Process, out_events) == abi(56, 36));

}  // namespace clap
