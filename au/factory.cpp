#include "au/factory.h"

#include <stdlib.h>

#include "au/abi/class_info.h"
#include "au/abi/dispatch.h"
#include "au/unit.h"
#include "core/parameters.h"

namespace ratebound {

namespace {

// The strings the instance compares keys with and hands out, made once in Open: none is made on
// the render thread, and every one is released in Close.
constexpr const char* stringTexts[auStringCount] = {
    parameterNames[paramIndexMaxRate].shortTitle,
    "Untitled",
    au::kClassInfoVersionKey,
    au::kClassInfoTypeKey,
    au::kClassInfoSubtypeKey,
    au::kClassInfoManufacturerKey,
    au::kClassInfoDataKey,
    au::kClassInfoNameKey,
    au::kClassInfoPartKey,
};

void releaseStrings(auUnit* u) {
  for (au::CFStringRef& s : u->strings) {
    if (s) au::CFRelease(s);
    s = nullptr;
  }
  if (u->presetName) au::CFRelease(u->presetName);
  u->presetName = nullptr;
}

// The default formats: stereo at 44.1 kHz, 32-bit float, one buffer per channel.
au::AudioStreamBasicDescription defaultFormat() {
  au::AudioStreamBasicDescription f = {};
  f.mSampleRate = 44100.0;
  f.mFormatID = au::kFormatLinearPCM;
  f.mFormatFlags = au::kFormatFlagIsFloat | au::kFormatFlagIsPacked |
                   au::kFormatFlagIsNonInterleaved;
  f.mBytesPerPacket = 4;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = 4;
  f.mChannelsPerFrame = 2;
  f.mBitsPerChannel = 32;
  return f;
}

// Cheap, as the validator times it: the strings and the defaults; buffers wait for Initialize.
// A failed Open frees the record: the host calls no Close then.
au::OSStatus unitOpen(void* self, au::AudioComponentInstance instance) {
  auUnit* u = unitOf(self);
  u->instance = instance;
  for (uint32_t i = 0; i < auStringCount; ++i) {
    u->strings[i] = au::CFStringCreateWithCString(au::kCFAllocatorDefault, stringTexts[i],
                                                  au::kCFStringEncodingUTF8);
    if (!u->strings[i]) {
      releaseStrings(u);
      free(u);
      return au::kErrFailedInitialization;
    }
  }
  auSetPresetName(u, nullptr);
  u->inputFormat = defaultFormat();
  u->outputFormat = defaultFormat();
  u->maxFrames = auDefaultMaxFrames;
  storeSharedFloat(&u->rate, rateDefault());
  storeWord(&u->inPlace, 1);
  return au::noErr;
}

au::OSStatus unitClose(void* self) {
  auUnit* u = unitOf(self);
  auUninitialize(u);
  releaseStrings(u);
  free(u);
  return au::noErr;
}

template <typename Function>
au::AudioComponentMethod method(Function f) {
  return reinterpret_cast<au::AudioComponentMethod>(f);
}

// The same functions for every instance. Each is checked against the signature the host casts
// it to. Process, the instrument calls and everything else answer null.
au::AudioComponentMethod unitLookup(int16_t selector) {
  switch (selector) {
    case au::kSelectInitialize: return method<au::InitializeProc>(auInitialize);
    case au::kSelectUninitialize: return method<au::UninitializeProc>(auUninitialize);
    case au::kSelectGetPropertyInfo: return method<au::GetPropertyInfoProc>(auGetPropertyInfo);
    case au::kSelectGetProperty: return method<au::GetPropertyProc>(auGetProperty);
    case au::kSelectSetProperty: return method<au::SetPropertyProc>(auSetProperty);
    case au::kSelectGetParameter: return method<au::GetParameterProc>(auGetParameter);
    case au::kSelectSetParameter: return method<au::SetParameterProc>(auSetParameter);
    case au::kSelectReset: return method<au::ResetProc>(auReset);
    case au::kSelectAddPropertyListener:
      return method<au::AddPropertyListenerProc>(auAddPropertyListener);
    case au::kSelectRemovePropertyListener:
      return method<au::RemovePropertyListenerProc>(auRemovePropertyListener);
    case au::kSelectRemovePropertyListenerWithUserData:
      return method<au::RemovePropertyListenerWithUserDataProc>(
          auRemovePropertyListenerWithUserData);
    case au::kSelectRender: return method<au::RenderProc>(auRender);
    case au::kSelectAddRenderNotify: return method<au::AddRenderNotifyProc>(auAddRenderNotify);
    case au::kSelectRemoveRenderNotify:
      return method<au::RemoveRenderNotifyProc>(auRemoveRenderNotify);
    case au::kSelectScheduleParameters:
      return method<au::ScheduleParametersProc>(auScheduleParameters);
    default: return nullptr;
  }
}

}  // namespace

au::AudioComponentPlugInInterface* auCreateInstance() {
  auto* u = static_cast<auUnit*>(calloc(1, sizeof(auUnit)));
  if (!u) return nullptr;
  u->plugin = {unitOpen, unitClose, unitLookup, nullptr};
  return &u->plugin;
}

}  // namespace ratebound
