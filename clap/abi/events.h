// Events: the common header, the parameter events, and the lists that carry them.
#pragma once

#include "clap/abi/base.h"

namespace clap {

// Types are defined per space; only the core space's are interpreted here.
inline constexpr uint16_t kCoreEventSpaceId = 0;

inline constexpr uint16_t kEventNoteOn = 0;
inline constexpr uint16_t kEventNoteOff = 1;
inline constexpr uint16_t kEventNoteChoke = 2;
inline constexpr uint16_t kEventNoteEnd = 3;
inline constexpr uint16_t kEventNoteExpression = 4;
inline constexpr uint16_t kEventParamValue = 5;
inline constexpr uint16_t kEventParamMod = 6;
inline constexpr uint16_t kEventParamGestureBegin = 7;
inline constexpr uint16_t kEventParamGestureEnd = 8;
inline constexpr uint16_t kEventTransport = 9;
inline constexpr uint16_t kEventMidi = 10;
inline constexpr uint16_t kEventMidiSysex = 11;
inline constexpr uint16_t kEventMidi2 = 12;

inline constexpr uint32_t kEventIsLive = 1;      // a user action, such as a knob being turned
inline constexpr uint32_t kEventDontRecord = 2;  // not to be recorded, such as a MIDI CC change

// The start of every event. size covers the whole event; time is the sample offset in the block.
struct EventHeader {
  uint32_t size;
  uint32_t time;
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

// A new plain value for a parameter (kEventParamValue). The address fields are -1 for "any".
struct EventParamValue {
  EventHeader header;
  Id param_id;
  void* cookie;  // the parameter's cookie from get_info, or null
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

// A modulation added on top of the value (kEventParamMod); the same layout.
struct EventParamMod {
  EventHeader header;
  Id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double amount;
};

// The begin or end of a user's adjustment (kEventParamGestureBegin/End).
struct EventParamGesture {
  EventHeader header;
  Id param_id;
};

// The host's events for one process or flush call, sorted by time; the list owns them, and both
// are valid only during that call.
struct InputEvents {
  void* ctx;
  uint32_t (*size)(const InputEvents* list);
  const EventHeader* (*get)(const InputEvents* list, uint32_t index);
};

// Where a plug-in pushes its own events, in time order; the host copies each one.
struct OutputEvents {
  void* ctx;
  bool (*try_push)(const OutputEvents* list, const EventHeader* event);
};

static_assert(sizeof(EventHeader) == 16 && alignof(EventHeader) == 4);
static_assert(offsetof(EventHeader, time) == 4 && offsetof(EventHeader, space_id) == 8 &&
              offsetof(EventHeader, type) == 10 && offsetof(EventHeader, flags) == 12);
static_assert(sizeof(EventParamValue) == abi(56, 48) && alignof(EventParamValue) == 8);
static_assert(offsetof(EventParamValue, param_id) == 16 &&
              offsetof(EventParamValue, cookie) == abi(24, 20) &&
              offsetof(EventParamValue, note_id) == abi(32, 24) &&
              offsetof(EventParamValue, port_index) == abi(36, 28) &&
              offsetof(EventParamValue, channel) == abi(38, 30) &&
              offsetof(EventParamValue, key) == abi(40, 32) &&
              offsetof(EventParamValue, value) == abi(48, 40));
static_assert(sizeof(EventParamMod) == abi(56, 48) && alignof(EventParamMod) == 8);
static_assert(offsetof(EventParamMod, param_id) == 16 &&
              offsetof(EventParamMod, cookie) == abi(24, 20) &&
              offsetof(EventParamMod, note_id) == abi(32, 24) &&
              offsetof(EventParamMod, port_index) == abi(36, 28) &&
              offsetof(EventParamMod, channel) == abi(38, 30) &&
              offsetof(EventParamMod, key) == abi(40, 32) &&
              offsetof(EventParamMod, amount) == abi(48, 40));
static_assert(sizeof(EventParamGesture) == 20 && alignof(EventParamGesture) == 4);
static_assert(offsetof(EventParamGesture, param_id) == 16);
static_assert(sizeof(InputEvents) == abi(24, 12) && offsetof(InputEvents, size) == abi(8, 4) &&
              offsetof(InputEvents, get) == abi(16, 8));
static_assert(sizeof(OutputEvents) == abi(16, 8) && offsetof(OutputEvents, try_push) == abi(8, 4));

}  // namespace clap
