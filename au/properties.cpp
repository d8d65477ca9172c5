#include <math.h>
#include <string.h>

#include "au/abi/audio_toolbox.h"
#include "au/unit.h"
#include "core/parameters.h"

namespace ratebound {

namespace {

// How long the output may keep moving once the input is silent: a full-scale output ramping
// back to 0 at the lowest rate. A host that stops rendering after the tail never cuts a ramp.
inline constexpr double tailSeconds = 1.0 / parameterData[paramIndexMaxRate].min;

inline constexpr au::AUChannelInfo channelPairs[] = {{1, 1}, {2, 2}};

// What a property is at this address: its size and whether a set may change it now. Properties
// carrying CoreFoundation objects need their whole size in a get: a cut-off pointer would leak.
struct Shape {
  uint32_t size;
  bool writable;
  bool whole;
};

bool connected(const auUnit* u) {
  uint64_t w[3];
  auRead(&u->input, w);
  return w[0] == auInputConnection;
}

bool initialized(const auUnit* u) { return loadWord(&u->initialized) != 0; }

// Global element 0 alone.
au::OSStatus globalOnly(uint32_t scope, uint32_t element) {
  if (scope != au::kScopeGlobal) return au::kErrInvalidScope;
  return element == 0 ? au::noErr : au::kErrInvalidElement;
}

// Input or Output element 0; Global stands for the output.
au::OSStatus busScope(uint32_t* scope, uint32_t element) {
  if (*scope == au::kScopeGlobal) *scope = au::kScopeOutput;
  if (*scope != au::kScopeInput && *scope != au::kScopeOutput) return au::kErrInvalidScope;
  return element == 0 ? au::noErr : au::kErrInvalidElement;
}

// The input's own element 0, also named through Global.
au::OSStatus inputOnly(uint32_t scope, uint32_t element) {
  if (scope != au::kScopeInput && scope != au::kScopeGlobal) return au::kErrInvalidScope;
  return element == 0 ? au::noErr : au::kErrInvalidElement;
}

au::OSStatus shapeOf(const auUnit* u, uint32_t id, uint32_t scope, uint32_t element,
                     Shape* shape) {
  au::OSStatus status = au::noErr;
  *shape = {0, false, false};
  // The parameter's records name their parameter, not an element, and answer in every scope.
  const bool valueRecord = id == au::kPropertyParameterInfo ||
                           id == au::kPropertyParameterStringFromValue ||
                           id == au::kPropertyParameterValueFromString;
  if (scope > au::kScopeGroup && !valueRecord) return au::kErrInvalidScope;
  switch (id) {
    case au::kPropertyClassInfo:
      *shape = {sizeof(au::CFDictionaryRef), true, true};
      return globalOnly(scope, element);
    case au::kPropertyMakeConnection:
      *shape = {sizeof(au::AudioUnitConnection), true, false};
      return inputOnly(scope, element);
    case au::kPropertySampleRate:
    case au::kPropertyStreamFormat:
      status = busScope(&scope, element);
      *shape = {id == au::kPropertySampleRate ? uint32_t{sizeof(double)}
                                              : uint32_t{sizeof(au::AudioStreamBasicDescription)},
                !initialized(u) && !(scope == au::kScopeInput && connected(u)), false};
      return status;
    case au::kPropertyParameterList:
      *shape = {scope == au::kScopeGlobal ? uint32_t{sizeof(uint32_t)} : 0u, false, false};
      return au::noErr;
    case au::kPropertyParameterInfo:
      *shape = {sizeof(au::AudioUnitParameterInfo), false, true};
      return au::noErr;
    case au::kPropertyElementCount:
      *shape = {sizeof(uint32_t), false, false};
      return au::noErr;
    case au::kPropertyLatency:
    case au::kPropertyTailTime:
      *shape = {sizeof(double), false, false};
      return globalOnly(scope, element);
    case au::kPropertySupportedNumChannels:
      *shape = {sizeof channelPairs, false, false};
      return globalOnly(scope, element);
    case au::kPropertyMaximumFramesPerSlice:
      *shape = {sizeof(uint32_t), !initialized(u), false};
      return globalOnly(scope, element);
    case au::kPropertyBypassEffect:
    case au::kPropertyInPlaceProcessing:
      *shape = {sizeof(uint32_t), true, false};
      return globalOnly(scope, element);
    case au::kPropertyLastRenderError:
      *shape = {sizeof(au::OSStatus), false, false};
      return globalOnly(scope, element);
    case au::kPropertySetRenderCallback:
      *shape = {sizeof(au::AURenderCallbackStruct), true, false};
      return inputOnly(scope, element);
    case au::kPropertyParameterStringFromValue:
      *shape = {sizeof(au::AudioUnitParameterStringFromValue), false, true};
      return au::noErr;
    case au::kPropertyParameterValueFromString:
      *shape = {sizeof(au::AudioUnitParameterValueFromString), false, true};
      return au::noErr;
    case au::kPropertyPresentPreset:
      *shape = {sizeof(au::AUPreset), true, true};
      return globalOnly(scope, element);
    default:
      return au::kErrInvalidProperty;
  }
}

au::AudioStreamBasicDescription* formatOf(auUnit* u, uint32_t scope) {
  return scope == au::kScopeInput ? &u->inputFormat : &u->outputFormat;
}

// Linear PCM as 32-bit native floats, one sample per packet; the packed and mixable bits are not
// looked at. Two or more channels come one buffer each. Any channel count from 1 to 1024 is
// taken here: the pairing is Initialize's to check. Rates the limiter cannot run at are also
// Initialize's to refuse.
bool formatSupported(const au::AudioStreamBasicDescription& f) {
  const bool nonInterleaved = (f.mFormatFlags & au::kFormatFlagIsNonInterleaved) != 0;
  if (f.mFormatID != au::kFormatLinearPCM || !(f.mFormatFlags & au::kFormatFlagIsFloat) ||
      (f.mFormatFlags & au::kFormatFlagIsBigEndian) || f.mBitsPerChannel != 32 ||
      f.mFramesPerPacket != 1 || f.mChannelsPerFrame < 1 || f.mChannelsPerFrame > 1024)
    return false;
  if (f.mChannelsPerFrame > 1 && !nonInterleaved) return false;
  const uint32_t bytes = 4 * (nonInterleaved ? 1 : f.mChannelsPerFrame);
  if (f.mBytesPerPacket != bytes || f.mBytesPerFrame != bytes) return false;
  return f.mSampleRate >= 0.0 && f.mSampleRate < 3000000.0;
}

bool sameFormat(const au::AudioStreamBasicDescription& a, const au::AudioStreamBasicDescription& b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

// The format of a bus: an equal one is accepted in every state, a different one only while the
// bus may change. Listeners hear of a change only.
au::OSStatus setFormat(auUnit* u, uint32_t scope, uint32_t element, uint32_t notifyScope,
                       const au::AudioStreamBasicDescription& f, bool writable) {
  au::AudioStreamBasicDescription* current = formatOf(u, scope);
  if (sameFormat(*current, f)) return au::noErr;
  if (!formatSupported(f)) return au::kErrFormatNotSupported;
  if (!writable) return au::kErrPropertyNotWritable;
  *current = f;
  auNotify(u, au::kPropertyStreamFormat, notifyScope, element);
  return au::noErr;
}

void publishInput(auUnit* u, uint64_t kind, uint64_t a, uint64_t b) {
  auPublish(&u->input, {kind, a, b});
}

// The source's output format becomes the input's before the source is used: a connection whose
// format the unit cannot take (or, initialized, a different one) is refused.
au::OSStatus setConnection(auUnit* u, uint32_t scope, const au::AudioUnitConnection& c) {
  if (c.destInputNumber != 0) return au::kErrInvalidElement;
  if (c.sourceAudioUnit) {
    au::AudioStreamBasicDescription f;
    uint32_t size = sizeof f;
    const au::OSStatus status = au::AudioUnitGetProperty(
        c.sourceAudioUnit, au::kPropertyStreamFormat, au::kScopeOutput, c.sourceOutputNumber, &f,
        &size);
    if (status != au::noErr) return status;
    if (size < sizeof f - sizeof f.mReserved) return au::kErrFormatNotSupported;
    if (size < sizeof f) f.mReserved = 0;
    const au::OSStatus set =
        setFormat(u, au::kScopeInput, 0, au::kScopeInput, f, !initialized(u));
    if (set != au::noErr) return set;
    publishInput(u, auInputConnection, reinterpret_cast<uintptr_t>(c.sourceAudioUnit),
                 c.sourceOutputNumber);
  } else {
    publishInput(u, auInputNone, 0, 0);
  }
  auNotify(u, au::kPropertyMakeConnection, scope, 0);
  return au::noErr;
}

au::OSStatus setProperty(auUnit* u, uint32_t id, uint32_t scope, uint32_t element,
                         const void* data, uint32_t size, const Shape& shape) {
  switch (id) {
    case au::kPropertyClassInfo: {
      if (size != sizeof(au::CFDictionaryRef)) return au::kErrInvalidPropertyValue;
      const void* dict;
      memcpy(&dict, data, sizeof dict);
      return auClassInfoSet(u, dict);
    }
    case au::kPropertyMakeConnection: {
      if (size < sizeof(au::AudioUnitConnection)) return au::kErrInvalidPropertyValue;
      au::AudioUnitConnection c;
      memcpy(&c, data, sizeof c);
      return setConnection(u, scope, c);
    }
    case au::kPropertySampleRate: {
      if (size != sizeof(double)) return au::kErrInvalidPropertyValue;
      uint32_t bus = scope;
      busScope(&bus, element);
      au::AudioStreamBasicDescription f = *formatOf(u, bus);
      memcpy(&f.mSampleRate, data, sizeof f.mSampleRate);
      return setFormat(u, bus, element, scope, f, shape.writable);
    }
    case au::kPropertyStreamFormat: {
      if (size < sizeof(au::AudioStreamBasicDescription) - sizeof(uint32_t))
        return au::kErrInvalidPropertyValue;
      au::AudioStreamBasicDescription f = {};
      memcpy(&f, data, size < sizeof f ? size : sizeof f);
      uint32_t bus = scope;
      busScope(&bus, element);
      return setFormat(u, bus, element, scope, f, shape.writable);
    }
    case au::kPropertyMaximumFramesPerSlice: {
      if (size != sizeof(uint32_t)) return au::kErrInvalidPropertyValue;
      uint32_t frames;
      memcpy(&frames, data, sizeof frames);
      if (frames == u->maxFrames) return au::noErr;
      if (initialized(u)) return au::kErrInitialized;
      u->maxFrames = frames;
      auNotify(u, id, scope, element);
      return au::noErr;
    }
    case au::kPropertyBypassEffect: {
      if (size < sizeof(uint32_t)) return au::kErrInvalidPropertyValue;
      uint32_t value;
      memcpy(&value, data, sizeof value);
      const uint32_t bypass = value != 0;
      // Back from bypass the limiter starts again from 0 rather than from a stale output.
      if (!bypass && loadWord(&u->bypass) && initialized(u)) storeWord(&u->resetRequested, 1);
      storeWord(&u->bypass, bypass);
      auNotify(u, id, scope, element);
      return au::noErr;
    }
    case au::kPropertyInPlaceProcessing: {
      if (size != sizeof(uint32_t)) return au::kErrInvalidPropertyValue;
      uint32_t value;
      memcpy(&value, data, sizeof value);
      storeWord(&u->inPlace, value != 0);
      auNotify(u, id, scope, element);
      return au::noErr;
    }
    case au::kPropertySetRenderCallback: {
      if (size < sizeof(au::AURenderCallbackStruct)) return au::kErrInvalidPropertyValue;
      au::AURenderCallbackStruct callback;
      memcpy(&callback, data, sizeof callback);
      if (callback.inputProc)
        publishInput(u, auInputCallback,
                     reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(callback.inputProc)),
                     reinterpret_cast<uintptr_t>(callback.inputProcRefCon));
      else
        publishInput(u, auInputNone, 0, 0);
      auNotify(u, id, scope, element);
      return au::noErr;
    }
    case au::kPropertyPresentPreset: {
      if (size != sizeof(au::AUPreset)) return au::kErrInvalidPropertyValue;
      au::AUPreset preset;
      memcpy(&preset, data, sizeof preset);
      return auPresentPresetSet(u, &preset);
    }
    case au::kPropertyElementCount:
      return size == sizeof(uint32_t) ? au::kErrPropertyNotWritable : au::kErrInvalidPropertyValue;
    default:
      return au::kErrPropertyNotWritable;
  }
}

uint32_t elementCount(uint32_t scope) { return scope == au::kScopeGroup ? 0 : 1; }

// Writes the property's value into value (at least 104 bytes, the largest here).
au::OSStatus getProperty(auUnit* u, uint32_t id, uint32_t scope, uint32_t element, void* value,
                         void* request) {
  switch (id) {
    case au::kPropertyClassInfo: {
      au::CFDictionaryRef dict;
      const au::OSStatus status = auClassInfoGet(u, &dict);
      if (status == au::noErr) memcpy(value, &dict, sizeof dict);
      return status;
    }
    case au::kPropertySampleRate:
    case au::kPropertyStreamFormat: {
      busScope(&scope, element);
      const au::AudioStreamBasicDescription* f = formatOf(u, scope);
      if (id == au::kPropertySampleRate)
        memcpy(value, &f->mSampleRate, sizeof f->mSampleRate);
      else
        memcpy(value, f, sizeof *f);
      return au::noErr;
    }
    case au::kPropertyParameterList: {
      const uint32_t ids[] = {paramIdMaxRate};
      if (scope == au::kScopeGlobal) memcpy(value, ids, sizeof ids);
      return au::noErr;
    }
    case au::kPropertyParameterInfo:
      return auParameterInfo(u, scope, element, static_cast<au::AudioUnitParameterInfo*>(value));
    case au::kPropertyElementCount: {
      const uint32_t count = elementCount(scope);
      memcpy(value, &count, sizeof count);
      return au::noErr;
    }
    case au::kPropertyLatency: {
      const double latency = 0.0;
      memcpy(value, &latency, sizeof latency);
      return au::noErr;
    }
    case au::kPropertyTailTime:
      memcpy(value, &tailSeconds, sizeof tailSeconds);
      return au::noErr;
    case au::kPropertySupportedNumChannels:
      memcpy(value, channelPairs, sizeof channelPairs);
      return au::noErr;
    case au::kPropertyMaximumFramesPerSlice:
      memcpy(value, &u->maxFrames, sizeof u->maxFrames);
      return au::noErr;
    case au::kPropertyBypassEffect:
    case au::kPropertyInPlaceProcessing: {
      const uint32_t on = loadWord(id == au::kPropertyBypassEffect ? &u->bypass : &u->inPlace);
      memcpy(value, &on, sizeof on);
      return au::noErr;
    }
    case au::kPropertyLastRenderError: {
      // Read and cleared in one exchange, so that an error a render records meanwhile is either
      // returned here or kept for the next read, never lost. Only this control-thread side
      // exchanges; the render thread still just loads and stores, and waits on nothing.
      const int32_t error = __atomic_exchange_n(&u->lastRenderError, 0, __ATOMIC_RELAXED);
      memcpy(value, &error, sizeof error);
      return au::noErr;
    }
    case au::kPropertyParameterStringFromValue: {
      au::AudioUnitParameterStringFromValue r;
      memcpy(&r, request, sizeof r);
      const au::OSStatus status = auParameterText(u, &r);
      if (status == au::noErr) memcpy(value, &r, sizeof r);
      return status;
    }
    case au::kPropertyParameterValueFromString: {
      au::AudioUnitParameterValueFromString r;
      memcpy(&r, request, sizeof r);
      const au::OSStatus status = auParameterValue(&r);
      if (status == au::noErr) memcpy(value, &r, sizeof r);
      return status;
    }
    case au::kPropertyPresentPreset: {
      au::AUPreset preset = {};
      const au::OSStatus status = auPresentPresetGet(u, &preset);
      memcpy(value, &preset, sizeof preset);
      return status;
    }
    default:
      // Known to shapeOf, but with nothing to read: the input's connection and callback.
      return au::kErrInvalidProperty;
  }
}

}  // namespace

// Both out values are written whenever they can be: 0 and false with an error.
au::OSStatus auGetPropertyInfo(void* self, uint32_t id, uint32_t scope, uint32_t element,
                               uint32_t* outDataSize, au::Boolean* outWritable) {
  Shape shape;
  const au::OSStatus status = shapeOf(unitOf(self), id, scope, element, &shape);
  if (status != au::noErr) shape = {0, false, false};
  if (outDataSize) *outDataSize = shape.size;
  if (outWritable) *outWritable = shape.writable;
  return status;
}

// A buffer shorter than the property gets its first bytes, except where the value holds objects
// the host must release (those need the whole size). The value-text properties take their
// request in the same buffer and write only their answer into it.
au::OSStatus auGetProperty(void* self, uint32_t id, uint32_t scope, uint32_t element,
                           void* outData, uint32_t* ioDataSize) {
  if (!ioDataSize) return au::kAudio_ParamError;
  auUnit* u = unitOf(self);
  Shape shape;
  au::OSStatus status = shapeOf(u, id, scope, element, &shape);
  if (status == au::noErr && !outData) {
    *ioDataSize = shape.size;
    return au::noErr;
  }
  if (status == au::noErr && shape.size > 0 &&
      (*ioDataSize == 0 || (shape.whole && *ioDataSize < shape.size)))
    status = au::kAudio_ParamError;
  alignas(8) unsigned char value[sizeof(au::AudioUnitParameterInfo)] = {};
  if (status == au::noErr) status = getProperty(u, id, scope, element, value, outData);
  if (status != au::noErr) {
    *ioDataSize = 0;
    return status;
  }
  const uint32_t size = *ioDataSize < shape.size ? *ioDataSize : shape.size;
  if (id == au::kPropertyParameterStringFromValue) {
    memcpy(static_cast<unsigned char*>(outData) +
               offsetof(au::AudioUnitParameterStringFromValue, outString),
           value + offsetof(au::AudioUnitParameterStringFromValue, outString),
           sizeof(au::CFStringRef));
  } else if (id == au::kPropertyParameterValueFromString) {
    memcpy(static_cast<unsigned char*>(outData) +
               offsetof(au::AudioUnitParameterValueFromString, outValue),
           value + offsetof(au::AudioUnitParameterValueFromString, outValue), sizeof(float));
  } else {
    memcpy(outData, value, size);
  }
  *ioDataSize = size;
  return au::noErr;
}

// Data and size come together, or neither (a removal, which no property here has).
au::OSStatus auSetProperty(void* self, uint32_t id, uint32_t scope, uint32_t element,
                           const void* inData, uint32_t inDataSize) {
  auUnit* u = unitOf(self);
  Shape shape;
  const au::OSStatus status = shapeOf(u, id, scope, element, &shape);
  if (status != au::noErr) return status;
  if (!inData && inDataSize == 0) return au::kErrInvalidPropertyValue;
  if (!inData || inDataSize == 0) return au::kAudio_ParamError;
  // The formats and the slice size answer an equal value in every state, and say why another
  // is refused; ElementCount tells a wrong size from a read-only property.
  const bool checksItself = id == au::kPropertySampleRate || id == au::kPropertyStreamFormat ||
                            id == au::kPropertyMaximumFramesPerSlice ||
                            id == au::kPropertyElementCount;
  if (!shape.writable && !checksItself) return au::kErrPropertyNotWritable;
  return setProperty(u, id, scope, element, inData, inDataSize, shape);
}

}  // namespace ratebound
