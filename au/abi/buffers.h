// The audio a render call moves: the stream format, buffer lists, time stamps, render flags and
// the callback through which the unit pulls its input and tells render observers.
#pragma once

#include "au/abi/base.h"

namespace au {

// A bus's format. This effect reports 32-bit float, packed, non-interleaved: one buffer per
// channel, so the per-packet and per-frame sizes are of one channel's sample.
struct AudioStreamBasicDescription {
  double mSampleRate;
  uint32_t mFormatID;  // kFormatLinearPCM
  uint32_t mFormatFlags;
  uint32_t mBytesPerPacket;
  uint32_t mFramesPerPacket;
  uint32_t mBytesPerFrame;
  uint32_t mChannelsPerFrame;
  uint32_t mBitsPerChannel;
  uint32_t mReserved;  // 0
};

inline constexpr uint32_t kFormatLinearPCM = fourCharCode("lpcm");

inline constexpr uint32_t kFormatFlagIsFloat = 0x1;
inline constexpr uint32_t kFormatFlagIsBigEndian = 0x2;
inline constexpr uint32_t kFormatFlagIsSignedInteger = 0x4;
inline constexpr uint32_t kFormatFlagIsPacked = 0x8;
inline constexpr uint32_t kFormatFlagIsAlignedHigh = 0x10;
inline constexpr uint32_t kFormatFlagIsNonInterleaved = 0x20;
inline constexpr uint32_t kFormatFlagIsNonMixable = 0x40;
inline constexpr uint32_t kFormatFlagsAreAllClear = 0x80000000u;
inline constexpr uint32_t kFormatFlagsNativeEndian = 0;  // both slices are little-endian
inline constexpr uint32_t kFormatFlagsNativeFloatPacked = 0x9;

// One channel's samples. mDataByteSize is the valid bytes (frames * 4); mData may arrive null,
// asking the unit to supply the memory.
struct AudioBuffer {
  uint32_t mNumberChannels;  // 1 in a non-interleaved list
  uint32_t mDataByteSize;
  void* mData;
};

// Declared with one buffer; a list of n buffers is 8 + 16 * n bytes (a stereo list is 40).
struct AudioBufferList {
  uint32_t mNumberBuffers;
  AudioBuffer mBuffers[1];
};

inline constexpr size_t audioBufferListSize(uint32_t buffers) {
  return offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * buffers;
}

struct SMPTETime {
  int16_t mSubframes;
  int16_t mSubframeDivisor;
  uint32_t mCounter;
  uint32_t mType;
  uint32_t mFlags;
  int16_t mHours;
  int16_t mMinutes;
  int16_t mSeconds;
  int16_t mFrames;
};

// When a render's first frame plays; only the fields whose bit mFlags sets are valid.
// mSampleTime advances by the frame count per render; a jump is a discontinuity, which the host
// follows with Reset when it means one.
struct AudioTimeStamp {
  double mSampleTime;
  uint64_t mHostTime;
  double mRateScalar;
  uint64_t mWordClockTime;
  SMPTETime mSMPTETime;
  uint32_t mFlags;
  uint32_t mReserved;
};

inline constexpr uint32_t kTimeStampSampleTimeValid = 0x1;
inline constexpr uint32_t kTimeStampHostTimeValid = 0x2;
inline constexpr uint32_t kTimeStampRateScalarValid = 0x4;
inline constexpr uint32_t kTimeStampWordClockTimeValid = 0x8;
inline constexpr uint32_t kTimeStampSMPTETimeValid = 0x10;

// Render action flags, in and out of *ioActionFlags.
inline constexpr uint32_t kRenderPreRender = 0x4;        // to render observers, before
inline constexpr uint32_t kRenderPostRender = 0x8;       // to render observers, after
inline constexpr uint32_t kRenderOutputIsSilence = 0x10;  // every sample of the buffers is 0
inline constexpr uint32_t kRenderOfflinePreflight = 0x20;
inline constexpr uint32_t kRenderOfflineRender = 0x40;
inline constexpr uint32_t kRenderOfflineComplete = 0x80;
inline constexpr uint32_t kRenderPostRenderError = 0x100;  // with PostRender, after a failure
inline constexpr uint32_t kRenderDoNotCheckRenderArgs = 0x200;

// The host's input callback (the unit calls it to pull its input, bus 0) and the render
// observers' notification (called before and after each render with the flags above). Render
// thread; a non-zero result from the input ends the render with it.
using AURenderCallback = OSStatus (*)(void* inRefCon, uint32_t* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList* ioData);

static_assert(sizeof(AudioStreamBasicDescription) == 40 &&
              alignof(AudioStreamBasicDescription) == 8);
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8 &&
              offsetof(AudioStreamBasicDescription, mFormatFlags) == 12 &&
              offsetof(AudioStreamBasicDescription, mBytesPerPacket) == 16 &&
              offsetof(AudioStreamBasicDescription, mFramesPerPacket) == 20 &&
              offsetof(AudioStreamBasicDescription, mBytesPerFrame) == 24 &&
              offsetof(AudioStreamBasicDescription, mChannelsPerFrame) == 28 &&
              offsetof(AudioStreamBasicDescription, mBitsPerChannel) == 32 &&
              offsetof(AudioStreamBasicDescription, mReserved) == 36);
static_assert(sizeof(AudioBuffer) == 16 && alignof(AudioBuffer) == 8);
static_assert(offsetof(AudioBuffer, mDataByteSize) == 4 && offsetof(AudioBuffer, mData) == 8);
static_assert(sizeof(AudioBufferList) == 24 && alignof(AudioBufferList) == 8);
static_assert(offsetof(AudioBufferList, mBuffers) == 8 && audioBufferListSize(2) == 40);
static_assert(sizeof(SMPTETime) == 24 && alignof(SMPTETime) == 4);
static_assert(offsetof(SMPTETime, mSubframeDivisor) == 2 && offsetof(SMPTETime, mCounter) == 4 &&
              offsetof(SMPTETime, mType) == 8 && offsetof(SMPTETime, mFlags) == 12 &&
              offsetof(SMPTETime, mHours) == 16 && offsetof(SMPTETime, mMinutes) == 18 &&
              offsetof(SMPTETime, mSeconds) == 20 && offsetof(SMPTETime, mFrames) == 22);
static_assert(sizeof(AudioTimeStamp) == 64 && alignof(AudioTimeStamp) == 8);
static_assert(offsetof(AudioTimeStamp, mHostTime) == 8 &&
              offsetof(AudioTimeStamp, mRateScalar) == 16 &&
              offsetof(AudioTimeStamp, mWordClockTime) == 24 &&
              offsetof(AudioTimeStamp, mSMPTETime) == 32 && offsetof(AudioTimeStamp, mFlags) == 56 &&
              offsetof(AudioTimeStamp, mReserved) == 60);

}  // namespace au
