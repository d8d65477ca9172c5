// Our own Audio Unit host, for the tests: it reads ratebound.component's Info.plist, loads the
// slice of this processor through the test Mach-O loader (whose CoreFoundation and AudioToolbox
// stand-ins the component's imports are bound to), calls the factory the plist names, opens an
// instance and calls it only through the functions Lookup answers, with the records the
// interface declares (au/abi/). It is our reading of how hosts and the validator use an Audio
// Unit, not Apple's code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "au/abi/base.h"
#include "au/abi/buffers.h"
#include "au/abi/component.h"
#include "au/abi/dispatch.h"
#include "au/abi/parameters.h"
#include "au/abi/properties.h"
#include "tests/loaders/macho/core_foundation.h"
#include "tests/loaders/macho/image.h"

namespace authost {

using au::OSStatus;

inline constexpr uint32_t rateId = 0x409f3d73;
inline constexpr au::OSType subtype = au::fourCharCode("rtbd");
inline constexpr au::OSType manufacturer = au::fourCharCode("Klvr");

// The host's own strings where the records declare CFStringRef.
inline au::CFStringRef asString(macho::cf::Ref string) {
  return static_cast<au::CFStringRef>(string);
}

// ratebound.component of this build, or the one RATEBOUND_TEST_AU names (the release's).
std::string componentDir();

// What a host reads from the bundle's Info.plist before it loads anything.
struct Plist {
  std::string executable;
  std::string type, subtype, manufacturer, name, factoryFunction;
  int64_t version = -1;
  bool sandboxSafe = false;
  std::string tags;  // the array's strings, joined by ","
};
bool readPlist(const std::string& bundle, Plist* plist, std::string* error);

// The loaded slice and its factory.
class Component {
 public:
  static std::unique_ptr<Component> load(const std::string& bundle, std::string* error);
  const Plist& plist() const { return plist_; }
  const macho::Image& image() const { return *image_; }
  au::AudioComponentFactoryFunction factory() const { return factory_; }
  au::AudioComponentDescription description() const;

 private:
  Plist plist_;
  std::unique_ptr<macho::Image> image_;
  au::AudioComponentFactoryFunction factory_ = nullptr;
};

// One property change as a listener heard it.
struct Heard {
  uint32_t id, scope, element;
  bool operator==(const Heard&) const = default;
};

// One instance: factory, Open, every selector through Lookup; Close in the destructor.
class Unit {
 public:
  explicit Unit(const Component& component);
  ~Unit();
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  bool opened() const { return self_ != nullptr; }
  OSStatus openStatus() const { return openStatus_; }
  au::AudioUnit handle() const { return handle_; }
  void* self() const { return self_; }
  au::AudioComponentMethod lookup(int16_t selector) const;
  OSStatus close();

  OSStatus initialize();
  OSStatus uninitialize();
  OSStatus getPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t* size,
                           au::Boolean* writable);
  OSStatus getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data, uint32_t* size);
  OSStatus setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data,
                       uint32_t size);
  OSStatus getParameter(uint32_t id, uint32_t scope, uint32_t element, float* value);
  OSStatus setParameter(uint32_t id, uint32_t scope, uint32_t element, float value,
                        uint32_t offset = 0);
  OSStatus reset(uint32_t scope = au::kScopeGlobal, uint32_t element = 0);
  OSStatus addPropertyListener(uint32_t id, au::AudioUnitPropertyListenerProc proc, void* data);
  OSStatus removePropertyListener(uint32_t id, au::AudioUnitPropertyListenerProc proc);
  OSStatus removePropertyListener(uint32_t id, au::AudioUnitPropertyListenerProc proc, void* data);
  OSStatus render(uint32_t* flags, const au::AudioTimeStamp* time, uint32_t bus, uint32_t frames,
                  au::AudioBufferList* data);
  OSStatus addRenderNotify(au::AURenderCallback proc, void* data);
  OSStatus removeRenderNotify(au::AURenderCallback proc, void* data);
  OSStatus scheduleParameters(const au::AudioUnitParameterEvent* events, uint32_t count);

  // Typed property access: the size is the record's, and a get must answer exactly it.
  template <typename T>
  OSStatus get(uint32_t id, uint32_t scope, uint32_t element, T* value) {
    uint32_t size = sizeof(T);
    const OSStatus status = getProperty(id, scope, element, value, &size);
    if (status == au::noErr) {
      EXPECT_EQ(size, sizeof(T)) << "property " << id;
    }
    return status;
  }
  template <typename T>
  OSStatus set(uint32_t id, uint32_t scope, uint32_t element, const T& value) {
    return setProperty(id, scope, element, &value, sizeof(T));
  }

  // What hosts do most: both formats of `channels` channels at a rate, the largest slice.
  static au::AudioStreamBasicDescription format(uint32_t channels, double rate,
                                                uint32_t flags = 0x29);
  OSStatus setFormats(uint32_t inChannels, uint32_t outChannels, double rate);
  OSStatus setMaxFrames(uint32_t frames);
  float rate();  // GetParameter of the one parameter
  // ClassInfo as the host gets it: +1, the caller releases it.
  macho::cf::Ref classInfo();
  OSStatus setClassInfo(macho::cf::Ref dictionary);

  // Every change the listeners added by listenTo heard, in order.
  void listenTo(std::vector<uint32_t> ids);
  std::vector<Heard> heard;

 private:
  static void listener(void* refCon, au::AudioUnit unit, uint32_t id, uint32_t scope,
                       uint32_t element);
  void* self_ = nullptr;
  au::AudioComponentPlugInInterface* interface_ = nullptr;
  OSStatus openStatus_ = -1;
  au::AudioUnit handle_ = nullptr;
  uint64_t handleRecord_ = 0;  // what handle_ points at: the host's own handle for the instance
};

// The input of one render: one buffer per channel, from a render callback (writing into the
// unit's buffers, or handing over its own) or from a connected source unit registered with the
// AudioToolbox stand-ins, which always hands over its own pointers.
class Input {
 public:
  explicit Input(std::vector<std::vector<float>> channels) : channels_(std::move(channels)) {}
  ~Input();
  // Render callback: replacePointers hands over the signal's own memory instead of copying.
  OSStatus useCallback(Unit& unit, bool replacePointers = false);
  // A connection from the host's own source unit, whose output format is `rate` and the
  // channels.
  OSStatus useConnection(Unit& unit, double rate);
  // Where the next frames come from; each pull advances it.
  size_t position = 0;
  int pulls = 0;
  OSStatus answer = au::noErr;            // the pull's result
  uint32_t silenceFlag = 0;               // or'ed into the flags, with zeros delivered
  std::vector<const void*> lastPointers;  // the buffers the last pull filled or handed over
  uint64_t controlAtPull = 0;  // the floating-point control register as the last pull found it
  float* memory(size_t channel) { return channels_[channel].data(); }
  // The host's output buffers may be the source's memory: the in-place case hosts make.
  std::vector<float*> sourceMemory();

 private:
  static OSStatus callback(void* refCon, uint32_t* flags, const au::AudioTimeStamp* time,
                           uint32_t bus, uint32_t frames, au::AudioBufferList* data);
  static int32_t sourceRender(void* context, uint32_t* flags, const void* time, uint32_t bus,
                              uint32_t frames, void* data);
  static int32_t sourceProperty(void* context, uint32_t id, uint32_t scope, uint32_t element,
                                void* out, uint32_t* size);
  OSStatus deliver(uint32_t* flags, uint32_t frames, au::AudioBufferList* data, bool own);
  std::vector<std::vector<float>> channels_;
  bool replace_ = false;
  double rate_ = 44100;
  uint64_t sourceHandle_ = 0;
  bool registered_ = false;
};

// A buffer list of n channels, each buffer given or null.
struct BufferList {
  explicit BufferList(uint32_t channels, uint32_t frames = 0,
                      const std::vector<float*>& memory = {});
  au::AudioBufferList* list() { return reinterpret_cast<au::AudioBufferList*>(bytes.data()); }
  au::AudioBuffer& buffer(uint32_t i) { return list()->mBuffers[i]; }
  std::vector<uint64_t> bytes;
};

// A time stamp with a valid sample time.
au::AudioTimeStamp timeAt(double sampleTime);

// One render of `frames` frames into output memory the host owns (or, with hostOutput false,
// into the unit's own memory, copied out). Returns the status; out gets frames per channel.
OSStatus renderInto(Unit& unit, uint32_t channels, uint32_t frames, double sampleTime,
                    bool hostOutput, std::vector<std::vector<float>>* out,
                    uint32_t* flags = nullptr);

// The reference loop over one channel with the given rate changes: rates[k] from frame at[k].
std::vector<float> reference(const std::vector<float>& input, double sampleRate,
                             const std::vector<std::pair<uint32_t, float>>& rateFrom);

// Deterministic test signals: steps and noise, different per seed.
std::vector<float> signal(size_t frames, uint32_t seed);

// The float's bits, to compare outputs exactly.
std::vector<uint32_t> bitsOf(const std::vector<float>& samples);

// Every test ends with the CoreFoundation ledger clean: what the component made released once by
// whoever owned it, no object used after its last release; and the loader's allocations back.
// The check runs in the destructor, after the fixture's own members (its units) are gone.
class AuTest : public ::testing::Test {
 protected:
  ~AuTest() override;
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  static const Component& component() { return *component_; }
  static std::unique_ptr<Component> component_;
  static std::string error_;
};

}  // namespace authost
