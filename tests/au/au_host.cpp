#include "tests/au/au_host.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "core/fp_mode.h"
#include "dsp/slew_limiter.h"
#include "dsp/slew_limiter_reference.h"
#include "tests/loaders/macho/audio_toolbox.h"
#include "tests/loaders/macho/stand_ins.h"

namespace authost {

namespace cf = macho::cf;

// An environment variable that is set but empty counts as unset and falls back to the built-in
// path.
std::string componentDir() {
  const char* other = std::getenv("RATEBOUND_TEST_AU");
  return other && *other ? other : RATEBOUND_AU_BUNDLE;
}

namespace {

// The value after <key>name</key> in the plist's text, with its element's name, or empty.
std::string plistValue(const std::string& text, const std::string& key, std::string* element) {
  // This is a plain text search, not an XML parse: the first key of that name wins, and white
  // space inside the value is kept. For <key>type</key><string>aufx</string> the element is
  // "string" and the value "aufx".
  const std::string tag = "<key>" + key + "</key>";
  const size_t at = text.find(tag);
  if (at == std::string::npos) return {};
  const size_t open = text.find('<', at + tag.size());
  if (open == std::string::npos) return {};
  const size_t close = text.find('>', open);
  std::string name = text.substr(open + 1, close - open - 1);
  // Stored before the self-closing check, because for <true/> the element name "true/" is the only
  // result; readPlist takes sandboxSafe from it.
  if (element) *element = name;
  if (!name.empty() && name.back() == '/') return {};  // <true/>, <false/>
  const size_t end = text.find("</" + name + ">", close);
  if (end == std::string::npos) return {};
  return text.substr(close + 1, end - close - 1);
}

}  // namespace

bool readPlist(const std::string& bundle, Plist* plist, std::string* error) {
  std::ifstream in(bundle + "/Contents/Info.plist");
  if (!in) {
    *error = bundle + ": no Contents/Info.plist";
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const size_t components = text.find("<key>AudioComponents</key>");
  if (components == std::string::npos) {
    *error = "Info.plist has no AudioComponents";
    return false;
  }
  // Component keys are searched from AudioComponents on, so that an equal key earlier in the file,
  // such as a general name or version, is not picked up. The executable belongs to the bundle and
  // is searched in the whole text.
  const std::string entry = text.substr(components);
  plist->executable = plistValue(text, "CFBundleExecutable", nullptr);
  plist->type = plistValue(entry, "type", nullptr);
  plist->subtype = plistValue(entry, "subtype", nullptr);
  plist->manufacturer = plistValue(entry, "manufacturer", nullptr);
  plist->name = plistValue(entry, "name", nullptr);
  plist->factoryFunction = plistValue(entry, "factoryFunction", nullptr);
  std::string element;
  const std::string version = plistValue(entry, "version", &element);
  // -1 stands for a version that is missing or not written as an integer element.
  plist->version = element == "integer" && !version.empty() ? std::stoll(version) : -1;
  // The returned value is ignored, since a boolean has none. A missing key leaves element as the
  // version lookup set it, for example "integer", which also reads as false.
  plistValue(entry, "sandboxSafe", &element);
  plist->sandboxSafe = element == "true/";
  std::string tags = plistValue(entry, "tags", nullptr);
  for (size_t at = tags.find("<string>"); at != std::string::npos;
       at = tags.find("<string>", at + 1)) {
    const size_t end = tags.find("</string>", at);
    if (!plist->tags.empty()) plist->tags += ",";
    // Skips the 8 characters of "<string>". Several tags are joined with commas, so a and b become
    // "a,b".
    plist->tags += tags.substr(at + 8, end - at - 8);
  }
  if (plist->executable.empty() || plist->factoryFunction.empty()) {
    *error = "Info.plist names no executable or no factoryFunction";
    return false;
  }
  return true;
}

// Any failure returns null with the reason in *error. The plist has to be read first, as it names
// both the executable and the factory symbol. factory_ points into the loaded image, so the
// Component has to outlive every unit made from it.
std::unique_ptr<Component> Component::load(const std::string& bundle, std::string* error) {
  auto component = std::make_unique<Component>();
  if (!readPlist(bundle, &component->plist_, error)) return nullptr;
  component->image_ =
      macho::Image::load(bundle + "/Contents/MacOS/" + component->plist_.executable, error);
  if (!component->image_) return nullptr;
  component->factory_ = reinterpret_cast<au::AudioComponentFactoryFunction>(
      component->image_->symbol(component->plist_.factoryFunction.c_str()));
  // The message shows a leading underscore because Mach-O symbol tables put one before C names;
  // the lookup itself takes the name without it.
  if (!component->factory_) {
    *error = "no export _" + component->plist_.factoryFunction;
    return nullptr;
  }
  return component;
}

au::AudioComponentDescription Component::description() const {
  // Packs four characters with the first in the highest byte: "aufx" becomes 0x61756678. The casts
  // to unsigned char keep a byte above 0x7F from sign-extending over the others. Text of any other
  // length gives 0.
  auto code = [](const std::string& s) {
    return s.size() == 4 ? (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                               (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                               static_cast<uint32_t>(static_cast<unsigned char>(s[3]))
                         : 0u;
  };
  return {code(plist_.type), code(plist_.subtype), code(plist_.manufacturer),
          au::kComponentFlagSandboxSafe | au::kComponentFlagCanLoadInProcess, 0};
}

namespace {

// The AudioToolbox stand-ins reach a loaded instance through these, as AudioUnitRender and
// AudioUnitGetProperty reach a unit on a Mac.
int32_t instanceRender(void* context, uint32_t* flags, const void* time, uint32_t bus,
                       uint32_t frames, void* data) {
  // context is the Unit that the constructor registered. The call goes through Unit::render and so
  // through Lookup, the same way a test's direct call does.
  return static_cast<Unit*>(context)->render(flags, static_cast<const au::AudioTimeStamp*>(time),
                                             bus, frames, static_cast<au::AudioBufferList*>(data));
}
int32_t instanceProperty(void* context, uint32_t id, uint32_t scope, uint32_t element, void* out,
                         uint32_t* size) {
  return static_cast<Unit*>(context)->getProperty(id, scope, element, out, size);
}

// F has to be the procedure type that belongs to the selector. The cast checks nothing, so a
// mismatched pair would compile and call the function with the wrong arguments.
template <typename F>
F method(const Unit& unit, int16_t selector) {
  auto m = unit.lookup(selector);
  EXPECT_NE(m, nullptr) << "Lookup answers null for selector " << selector;
  return reinterpret_cast<F>(m);
}

}  // namespace

// Creates the instance and opens it. self_ is set only once Open has succeeded and from then on
// marks an open instance for close() and the destructor. If the factory returns null, no handle is
// registered and nothing needs undoing.
Unit::Unit(const Component& component) {
  const au::AudioComponentDescription description = component.description();
  interface_ = component.factory()(&description);
  if (!interface_) return;
  handle_ = reinterpret_cast<au::AudioUnit>(&handleRecord_);
  // Registered before Open, so that a component that uses its handle during Open already finds
  // this Unit behind it. The registry holds this, so the Unit must stay at its address until it is
  // unregistered.
  macho::audiotoolbox::registerUnit(handle_, {this, instanceRender, instanceProperty});
  openStatus_ = interface_->Open(interface_, handle_);
  if (openStatus_ == au::noErr)
    self_ = interface_;
  else
    macho::audiotoolbox::unregisterUnit(handle_);  // the component freed its record itself
}

// Closes only what the test has not closed itself, so a test may call close() first to look at its
// status.
Unit::~Unit() {
  if (self_) {
    EXPECT_EQ(close(), au::noErr);
  }
}

// The handle stays registered until Close has returned, as the component may still use it while
// shutting down. Clearing self_ makes a second call answer kAudio_ParamError instead of closing a
// freed instance.
OSStatus Unit::close() {
  if (!self_) return au::kAudio_ParamError;
  const OSStatus status = interface_->Close(self_);
  self_ = nullptr;
  macho::audiotoolbox::unregisterUnit(handle_);
  return status;
}

au::AudioComponentMethod Unit::lookup(int16_t selector) const {
  return interface_ ? interface_->Lookup(selector) : nullptr;
}

// From here to scheduleParameters, each method looks up its function anew and returns the
// component's status unchanged, so a test sees errors exactly as a host would.
OSStatus Unit::initialize() {
  return method<au::InitializeProc>(*this, au::kSelectInitialize)(self_);
}
OSStatus Unit::uninitialize() {
  return method<au::UninitializeProc>(*this, au::kSelectUninitialize)(self_);
}
OSStatus Unit::getPropertyInfo(uint32_t id, uint32_t scope, uint32_t element, uint32_t* size,
                               au::Boolean* writable) {
  return method<au::GetPropertyInfoProc>(*this, au::kSelectGetPropertyInfo)(
      self_, id, scope, element, size, writable);
}
OSStatus Unit::getProperty(uint32_t id, uint32_t scope, uint32_t element, void* data,
                           uint32_t* size) {
  return method<au::GetPropertyProc>(*this, au::kSelectGetProperty)(self_, id, scope, element, data,
                                                                    size);
}
OSStatus Unit::setProperty(uint32_t id, uint32_t scope, uint32_t element, const void* data,
                           uint32_t size) {
  return method<au::SetPropertyProc>(*this, au::kSelectSetProperty)(self_, id, scope, element, data,
                                                                    size);
}
OSStatus Unit::getParameter(uint32_t id, uint32_t scope, uint32_t element, float* value) {
  return method<au::GetParameterProc>(*this, au::kSelectGetParameter)(self_, id, scope, element,
                                                                      value);
}
OSStatus Unit::setParameter(uint32_t id, uint32_t scope, uint32_t element, float value,
                            uint32_t offset) {
  return method<au::SetParameterProc>(*this, au::kSelectSetParameter)(self_, id, scope, element,
                                                                      value, offset);
}
OSStatus Unit::reset(uint32_t scope, uint32_t element) {
  return method<au::ResetProc>(*this, au::kSelectReset)(self_, scope, element);
}
OSStatus Unit::addPropertyListener(uint32_t id, au::AudioUnitPropertyListenerProc proc,
                                   void* data) {
  return method<au::AddPropertyListenerProc>(*this, au::kSelectAddPropertyListener)(self_, id, proc,
                                                                                    data);
}
OSStatus Unit::removePropertyListener(uint32_t id, au::AudioUnitPropertyListenerProc proc) {
  return method<au::RemovePropertyListenerProc>(*this, au::kSelectRemovePropertyListener)(self_, id,
                                                                                          proc);
}
// This overload uses the selector that identifies a listener by procedure and user data together;
// the one above names the procedure alone.
OSStatus Unit::removePropertyListener(uint32_t id, au::AudioUnitPropertyListenerProc proc,
                                      void* data) {
  return method<au::RemovePropertyListenerWithUserDataProc>(
      *this, au::kSelectRemovePropertyListenerWithUserData)(self_, id, proc, data);
}
OSStatus Unit::render(uint32_t* flags, const au::AudioTimeStamp* time, uint32_t bus,
                      uint32_t frames, au::AudioBufferList* data) {
  return method<au::RenderProc>(*this, au::kSelectRender)(self_, flags, time, bus, frames, data);
}
OSStatus Unit::addRenderNotify(au::AURenderCallback proc, void* data) {
  return method<au::AddRenderNotifyProc>(*this, au::kSelectAddRenderNotify)(self_, proc, data);
}
OSStatus Unit::removeRenderNotify(au::AURenderCallback proc, void* data) {
  return method<au::RemoveRenderNotifyProc>(*this, au::kSelectRemoveRenderNotify)(self_, proc,
                                                                                  data);
}
OSStatus Unit::scheduleParameters(const au::AudioUnitParameterEvent* events, uint32_t count) {
  return method<au::ScheduleParametersProc>(*this, au::kSelectScheduleParameters)(self_, events,
                                                                                  count);
}

// Packet and frame sizes are 4 bytes whatever the channel count, because in non-interleaved audio
// they describe a single channel: stereo floats still have 4 bytes a frame, not 8. The flags
// passed in have to state that layout.
au::AudioStreamBasicDescription Unit::format(uint32_t channels, double rate, uint32_t flags) {
  return {rate, au::kFormatLinearPCM, flags, 4, 1, 4, channels, 32, 0};
}

// Input goes first, and a refusal there is returned at once with the output format left as it was.
OSStatus Unit::setFormats(uint32_t inChannels, uint32_t outChannels, double rate) {
  OSStatus status = set(au::kPropertyStreamFormat, au::kScopeInput, 0, format(inChannels, rate));
  if (status != au::noErr) return status;
  return set(au::kPropertyStreamFormat, au::kScopeOutput, 0, format(outChannels, rate));
}

OSStatus Unit::setMaxFrames(uint32_t frames) {
  return set(au::kPropertyMaximumFramesPerSlice, au::kScopeGlobal, 0, frames);
}

// Starting from -1 gives a defined result when the call fails and leaves value unwritten.
float Unit::rate() {
  float value = -1;
  EXPECT_EQ(getParameter(rateId, au::kScopeGlobal, 0, &value), au::noErr);
  return value;
}

cf::Ref Unit::classInfo() {
  cf::Ref dictionary = nullptr;
  EXPECT_EQ(get(au::kPropertyClassInfo, au::kScopeGlobal, 0, &dictionary), au::noErr);
  return dictionary;
}

OSStatus Unit::setClassInfo(cf::Ref dictionary) {
  return set(au::kPropertyClassInfo, au::kScopeGlobal, 0, dictionary);
}

// refCon is the Unit that listenTo passed. Events are appended to heard in the order they arrive
// and are not cleared here, so a test that counts them has to allow for earlier ones.
void Unit::listener(void* refCon, au::AudioUnit unit, uint32_t id, uint32_t scope,
                    uint32_t element) {
  Unit* self = static_cast<Unit*>(refCon);
  EXPECT_EQ(unit, self->handle_) << "a listener is told the handle Open was given";
  self->heard.push_back({id, scope, element});
}

void Unit::listenTo(std::vector<uint32_t> ids) {
  for (uint32_t id : ids) EXPECT_EQ(addPropertyListener(id, listener, this), au::noErr);
}

// Without this the registry would keep pointing at a destroyed Input. Only useConnection registers
// a handle, hence the flag.
Input::~Input() {
  if (registered_) macho::audiotoolbox::unregisterUnit(&sourceHandle_);
}

// replacePointers chooses how deliver hands over samples: by pointing the unit's buffer list at
// this Input's memory, or by copying into the unit's buffers. The unit is given this, so the Input
// has to live for as long as the unit may render.
OSStatus Input::useCallback(Unit& unit, bool replacePointers) {
  replace_ = replacePointers;
  const au::AURenderCallbackStruct callback{&Input::callback, this};
  return unit.set(au::kPropertySetRenderCallback, au::kScopeInput, 0, callback);
}

OSStatus Input::useConnection(Unit& unit, double rate) {
  // Set before the connection is made, because the unit may ask for the source's stream format
  // while it accepts it, and sourceProperty answers with this rate. A repeated call reuses the
  // registered handle and changes only the rate.
  rate_ = rate;
  if (!registered_) {
    macho::audiotoolbox::registerUnit(&sourceHandle_,
                                      {this, &Input::sourceRender, &Input::sourceProperty});
    registered_ = true;
  }
  // The two zeros connect the source's output 0 to the unit's input 0.
  const au::AudioUnitConnection connection{reinterpret_cast<au::AudioUnit>(&sourceHandle_), 0, 0};
  return unit.set(au::kPropertyMakeConnection, au::kScopeInput, 0, connection);
}

// Points at the frames the next pull will deliver. Used as a render's output memory, they make it
// an in-place render. The pointers are out of date once position moves.
std::vector<float*> Input::sourceMemory() {
  std::vector<float*> memory;
  for (auto& c : channels_) memory.push_back(c.data() + position);
  return memory;
}

// Common end of both ways of feeding the unit; own is true for a connection, whose source supplies
// the buffer pointers. A pull that fails leaves position where it was.
OSStatus Input::deliver(uint32_t* flags, uint32_t frames, au::AudioBufferList* data, bool own) {
  ++pulls;
  // Read inside the pull, so a test can see which floating-point mode the unit had set when it
  // called its input. This and the pull count are recorded before the answer check, so refused
  // pulls count as well.
  controlAtPull = static_cast<uint64_t>(ratebound::fpControlRead());
  if (answer != au::noErr) return answer;
  EXPECT_EQ(data->mNumberBuffers, channels_.size());
  lastPointers.clear();
  // Both bounds are needed: a failed expectation on the buffer count does not stop the function.
  for (uint32_t c = 0; c < data->mNumberBuffers && c < channels_.size(); ++c) {
    au::AudioBuffer& b = data->mBuffers[c];
    EXPECT_EQ(b.mNumberChannels, 1u);
    EXPECT_EQ(b.mDataByteSize, frames * 4) << "the input asks for exactly the frames";
    float* from = channels_[c].data() + position;
    // With 1000 frames at position 900, a pull of 128 would reach 1028 and is refused before
    // anything is read.
    if (position + frames > channels_[c].size()) {
      ADD_FAILURE() << "the input ran out of frames";
      return au::kAudio_ParamError;
    }
    // The samples are really zeroed, so that the silence flag and the data agree. This overwrites
    // the Input's own channel memory for these frames.
    if (silenceFlag) memset(from, 0, frames * 4);
    if (own) {
      EXPECT_EQ(b.mData, nullptr) << "a connection's source supplies the pointers";
      b.mData = from;
    } else if (replace_) {
      b.mData = from;
    } else {
      EXPECT_NE(b.mData, nullptr) << "a render callback is given the unit's own buffers";
      // In an in-place render the unit's buffer may be this very memory, and memcpy must not be
      // given overlapping ranges.
      if (b.mData && b.mData != from) memcpy(b.mData, from, frames * 4);
    }
    lastPointers.push_back(b.mData);
  }
  // Added with OR, so flags that were already set survive.
  if (flags) *flags |= silenceFlag;
  position += frames;
  return au::noErr;
}

OSStatus Input::callback(void* refCon, uint32_t* flags, const au::AudioTimeStamp*, uint32_t bus,
                         uint32_t frames, au::AudioBufferList* data) {
  EXPECT_EQ(bus, 0u);
  return static_cast<Input*>(refCon)->deliver(flags, frames, data, false);
}

int32_t Input::sourceRender(void* context, uint32_t* flags, const void*, uint32_t bus,
                            uint32_t frames, void* data) {
  EXPECT_EQ(bus, 0u);
  return static_cast<Input*>(context)->deliver(flags, frames,
                                               static_cast<au::AudioBufferList*>(data), true);
}

int32_t Input::sourceProperty(void* context, uint32_t id, uint32_t scope, uint32_t element,
                              void* out, uint32_t* size) {
  Input* self = static_cast<Input*>(context);
  // Only the stream format of output 0 is answered, and only into a buffer large enough to hold
  // it.
  if (id != au::kPropertyStreamFormat || scope != au::kScopeOutput || element != 0 || !size ||
      *size < sizeof(au::AudioStreamBasicDescription))
    return au::kErrInvalidProperty;
  const auto format = Unit::format(static_cast<uint32_t>(self->channels_.size()), self->rate_);
  memcpy(out, &format, sizeof format);
  *size = sizeof format;
  return au::noErr;
}

BufferList::BufferList(uint32_t channels, uint32_t frames, const std::vector<float*>& memory)
    : bytes((au::audioBufferListSize(channels) + 7) / 8) {
  // With no memory given, the pointers are null and the sizes 0, which leaves the unit to supply
  // its own buffers. Otherwise memory needs one pointer for each channel, each with room for all
  // the frames.
  list()->mNumberBuffers = channels;
  for (uint32_t c = 0; c < channels; ++c) {
    buffer(c).mNumberChannels = 1;
    buffer(c).mDataByteSize = memory.empty() ? 0 : frames * 4;
    buffer(c).mData = memory.empty() ? nullptr : memory[c];
  }
}

au::AudioTimeStamp timeAt(double sampleTime) {
  au::AudioTimeStamp t{};
  t.mSampleTime = sampleTime;
  // Only the sample time is marked valid; the other fields are zero and carry no meaning.
  t.mFlags = au::kTimeStampSampleTimeValid;
  return t;
}

OSStatus renderInto(Unit& unit, uint32_t channels, uint32_t frames, double sampleTime,
                    bool hostOutput, std::vector<std::vector<float>>* out, uint32_t* flags) {
  // -7 lies outside what signal() produces, so a sample the unit failed to write stands out in a
  // comparison.
  out->assign(channels, std::vector<float>(frames, -7.0f));
  std::vector<float*> memory;
  if (hostOutput)
    for (auto& c : *out) memory.push_back(c.data());
  BufferList list(channels, frames, memory);
  // The constructor left the sizes at 0 for want of memory, but the request still has to say how
  // many bytes are wanted; the pointers stay null.
  if (!hostOutput)
    for (uint32_t c = 0; c < channels; ++c) list.buffer(c).mDataByteSize = frames * 4;
  uint32_t localFlags = 0;
  const au::AudioTimeStamp time = timeAt(sampleTime);
  const OSStatus status = unit.render(flags ? flags : &localFlags, &time, 0, frames, list.list());
  // On an error the list is not examined, and *out keeps the -7 fill wherever the unit wrote
  // nothing.
  if (status != au::noErr) return status;
  for (uint32_t c = 0; c < channels; ++c) {
    const au::AudioBuffer& b = list.buffer(c);
    EXPECT_EQ(b.mDataByteSize, frames * 4);
    if (hostOutput) {
      EXPECT_EQ(b.mData, memory[c]) << "the host's own buffers are used";
    } else {
      EXPECT_NE(b.mData, nullptr) << "the unit supplies the output memory";
      // Copied out so that the result does not depend on memory the unit owns and may reuse in its
      // next render.
      if (b.mData && frames) memcpy((*out)[c].data(), b.mData, frames * 4);
    }
  }
  return status;
}

// Computes the expected output with the reference limiter. rateFrom holds pairs of first frame and
// rate in ascending order: {0, a}, {256, b} over 512 frames runs 0 to 255 at a and 256 to 511 at
// b. Frames before the first pair stay 0, so a full comparison needs a pair at frame 0.
std::vector<float> reference(const std::vector<float>& input, double sampleRate,
                             const std::vector<std::pair<uint32_t, float>>& rateFrom) {
  slewLimCoeffs coeffs{};
  slewLimState state{};
  slewLimSetSampleRate(&coeffs, static_cast<float>(sampleRate));
  slewLimResetState(&state);
  std::vector<float> out(input.size());
  for (size_t k = 0; k < rateFrom.size(); ++k) {
    const size_t from = rateFrom[k].first;
    const size_t to = k + 1 < rateFrom.size() ? rateFrom[k + 1].first : input.size();
    slewLimSetMaxRate(&coeffs, rateFrom[k].second);
    // The coefficients are derived again after every rate change, while state is deliberately
    // carried over: resetting it would make the output jump at the change.
    slewLimUpdateCoeffs(&coeffs);
    // Two pairs at the same frame leave an empty stretch for the first, so the later rate takes
    // effect.
    if (to > from)
      slewLimRunReference(&coeffs, &state, input.data() + from, out.data() + from,
                          static_cast<int32_t>(to - from));
  }
  return out;
}

std::vector<float> signal(size_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  std::vector<float> s(frames);
  float held = 0;
  for (size_t i = 0; i < frames; ++i) {
    // A new level is drawn at frames 0, 97, 194 and so on and held in between, with a little noise
    // on top, so values stay within about 1.05. An equal seed repeats the signal with the same
    // standard library; the distribution's exact values may differ in another.
    if (i % 97 == 0) held = level(random);  // steps the limiter ramps
    s[i] = held + 0.05f * level(random);
  }
  return s;
}

// Comparing bits is stricter than comparing floats: it tells 0.0 from -0.0 and lets identical NaNs
// match.
std::vector<uint32_t> bitsOf(const std::vector<float>& samples) {
  std::vector<uint32_t> bits(samples.size());
  memcpy(bits.data(), samples.data(), samples.size() * 4);
  return bits;
}

// One loaded component serves all tests of the suite, so anything the image keeps in static data
// carries over from test to test.
std::unique_ptr<Component> AuTest::component_;
std::string AuTest::error_;

void AuTest::SetUpTestSuite() {
  cf::reset();
  component_ = Component::load(componentDir(), &error_);
}

void AuTest::TearDownTestSuite() { component_.reset(); }

// A failed load is reported here, once for each test, with the reason saved by SetUpTestSuite.
void AuTest::SetUp() { ASSERT_TRUE(component_) << error_; }

// The checks sit in the destructor because it runs after the test body's locals and a derived
// fixture's members are gone. In TearDown, a Unit held as a member would still be open and its
// memory would count as leaked.
AuTest::~AuTest() {
  for (const std::string& line : cf::problems(true)) ADD_FAILURE() << "CoreFoundation: " << line;
  // Cleared after reading, so that one test's leftovers are not reported again by the next.
  cf::reset();
  EXPECT_TRUE(macho::liveBlocks().empty())
      << macho::liveBlocks().size() << " blocks the component allocated are not freed";
  EXPECT_EQ(macho::audiotoolbox::unknownHandleCalls(), 0u)
      << "the component called AudioToolbox with a handle it was never given";
}

}  // namespace authost
