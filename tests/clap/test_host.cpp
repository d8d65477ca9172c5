/*
 * Plays the host's part of CLAP against a loaded plug-in module. Each C table the plug-in receives
 * carries a pointer back to its C++ object, and captureless lambdas follow it to record calls or
 * serve test data. The order runs from InitializedModule, which opens the module and calls init,
 * through its factory to an Instance, which is activated, fed blocks and taken down in reverse.
 * Events travel from value, mod or raw into an EventList, whose table goes to the plug-in with
 * process or flush. Hooks and overrides on the lists and streams let a test stage short transfers,
 * failures and wrong counts.
 */
#include "tests/clap/test_host.h"

#include <cstdlib>

#include "core/limiter_control.h"
#include "core/parameters.h"

namespace claphost {

std::string builtClapPath() {
  // A variable that is set but empty counts as unset, so the path compiled in is used.
  const char* other = std::getenv("RATEBOUND_TEST_CLAP");
  return other && *other ? other : RATEBOUND_CLAP_FILE;
}

namespace {

// Relies on host_data holding the TestHost's own address, which is why the class can't be copied:
// a copy's table would still lead to the first object.
TestHost* hostOf(const clap::Host* h) { return static_cast<TestHost*>(h->host_data); }

}  // namespace

TestHost::TestHost() {
  params_.rescan = [](const clap::Host* h, uint32_t flags) {
    TestHost* self = hostOf(h);
    // Compares for equality, not by bit: value rescans combined with another flag count under
    // otherCalls.
    if (flags == clap::kParamRescanValues)
      ++self->rescans;
    else
      ++self->otherCalls;
  };
  params_.clear = [](const clap::Host* h, clap::Id, uint32_t) { ++hostOf(h)->otherCalls; };
  params_.request_flush = [](const clap::Host* h) { ++hostOf(h)->otherCalls; };
  host_.clap_version = {1, 2, 2};
  host_.host_data = this;
  host_.name = "ratebound test host";
  host_.vendor = nullptr;
  host_.url = nullptr;
  host_.version = "1";
  host_.get_extension = [](const clap::Host* h, const char* id) -> const void* {
    TestHost* self = hostOf(h);
    // Recorded before the answer is chosen, so refused requests are listed too.
    self->extensionsAsked.push_back(id);
    if (self->offerParams && std::strcmp(id, clap::kExtParams) == 0) return &self->params_;
    return nullptr;
  };
  host_.request_restart = [](const clap::Host* h) { ++hostOf(h)->otherCalls; };
  host_.request_process = [](const clap::Host* h) { ++hostOf(h)->otherCalls; };
  host_.request_callback = [](const clap::Host* h) { ++hostOf(h)->otherCalls; };
}

EventList::EventList() {
  in_.ctx = this;
  in_.size = [](const clap::InputEvents* list) {
    const auto* self = static_cast<const EventList*>(list->ctx);
    // Read before onSize runs, so nothing the hook does to the control register shows in the
    // record.
    self->fpControlAtSize.push_back(ratebound::fpControlRead());
    if (self->onSize) self->onSize();
    // An override above the real count makes the plug-in ask for indices past the end, which get
    // answers with null.
    return self->sizeOverride ? self->sizeOverride : static_cast<uint32_t>(self->events_.size());
  };
  in_.get = [](const clap::InputEvents* list, uint32_t index) -> const clap::EventHeader* {
    const auto* self = static_cast<const EventList*>(list->ctx);
    if (self->onGet) self->onGet();
    // An empty word vector is the mark of a null entry; raw never stores one, since it allocates
    // at least one word even for zero bytes.
    if (index >= self->events_.size() || self->events_[index].empty()) return nullptr;
    return reinterpret_cast<const clap::EventHeader*>(self->events_[index].data());
  };
}

void EventList::raw(const void* event, size_t bytes) {
  // Rounds up to whole 64-bit words for alignment and adds one zeroed spare: 41 bytes need 6 words
  // and get 7.
  std::vector<uint64_t> words((bytes + 7) / 8 + 1, 0);
  std::memcpy(words.data(), event, bytes);
  events_.push_back(std::move(words));
}

void EventList::null() { events_.emplace_back(); }

namespace {

// A parameter event of every voice: the four address fields -1, no cookie.
template <typename Event>
Event paramEvent(uint16_t type, uint32_t time, clap::Id id) {
  // Value-initialization leaves the event's amount or value at zero until the caller fills it in.
  Event e{};
  e.header = {sizeof(Event), time, clap::kCoreEventSpaceId, type, 0};
  e.param_id = id;
  e.cookie = nullptr;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  return e;
}

}  // namespace

clap::EventParamValue paramValue(uint32_t time, double value, clap::Id id) {
  auto e = paramEvent<clap::EventParamValue>(clap::kEventParamValue, time, id);
  e.value = value;
  return e;
}

clap::EventParamMod paramMod(uint32_t time, double amount, clap::Id id) {
  auto e = paramEvent<clap::EventParamMod>(clap::kEventParamMod, time, id);
  e.amount = amount;
  return e;
}

void EventList::value(uint32_t time, double value, clap::Id id) {
  const clap::EventParamValue e = paramValue(time, value, id);
  raw(&e, sizeof e);
}

void EventList::mod(uint32_t time, double amount, clap::Id id) {
  const clap::EventParamMod e = paramMod(time, amount, id);
  raw(&e, sizeof e);
}

OutStream::OutStream() {
  stream_.ctx = this;
  stream_.write = [](const clap::OStream* s, const void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<OutStream*>(s->ctx);
    ++self->calls;
    // With failAt 10 and chunk 4, large writes take 4, 4 and 2 bytes, and the next call answers
    // -1.
    if (self->bytes.size() >= self->failAt) return -1;
    uint64_t n = size < self->chunk ? size : self->chunk;
    if (self->bytes.size() + n > self->failAt) n = self->failAt - self->bytes.size();
    const auto* from = static_cast<const unsigned char*>(buffer);
    self->bytes.insert(self->bytes.end(), from, from + n);
    // The bytes are already stored here, so an override can claim more or fewer than were taken.
    return self->answerOverride ? self->answerOverride : static_cast<int64_t>(n);
  };
}

InStream::InStream(std::vector<unsigned char> data) : bytes(std::move(data)) {
  stream_.ctx = this;
  stream_.read = [](const clap::IStream* s, void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<InStream*>(s->ctx);
    ++self->calls;
    if (self->position >= self->failAt) return -1;
    uint64_t n = size < self->chunk ? size : self->chunk;
    // Stops at the end of the data or at failAt, whichever comes first. At the end of the data the
    // read answers 0, unless failAt is that same position, which answers -1 above. position must
    // not exceed bytes.size(), or this unsigned difference wraps.
    const size_t left = std::min(self->bytes.size(), self->failAt) - self->position;
    if (n > left) n = left;
    std::memcpy(buffer, self->bytes.data() + self->position, n);
    self->position += n;
    return self->answerOverride ? self->answerOverride : static_cast<int64_t>(n);
  };
}

std::vector<unsigned char> floatBytes(float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  // Shifts give the low byte first whatever the machine's byte order: 1.0f is 0x3F800000 and
  // becomes 00 00 80 3F.
  return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
          static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
}

InitializedModule::InitializedModule(const std::string& path) {
  module_ = ClapModule::open(path, &error);
  if (!module_) return;
  if (!module_->entry()->init(module_->path().c_str())) {
    error = "init failed";
    // Dropping the module here keeps the destructor from calling deinit after a failed init.
    module_.reset();
    return;
  }
  factory_ = static_cast<const clap::PluginFactory*>(
      module_->entry()->get_factory(clap::kPluginFactoryId));
  // The module stays held without a factory, because init succeeded and the destructor still owes
  // it a deinit.
  if (!factory_) error = "no plug-in factory";
}

InitializedModule::~InitializedModule() {
  if (module_) module_->entry()->deinit();
}

Instance::Instance(const clap::PluginFactory* factory, TestHost& host, const char* id) {
  plugin_ = factory->create_plugin(factory, host.host(), id);
  // A plug-in that fails init is destroyed at once and plugin() is null, so tests check it before
  // using the other methods, which dereference it.
  if (plugin_ && !plugin_->init(plugin_)) {
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
  }
}

Instance::~Instance() {
  if (!plugin_) return;
  deactivate();
  plugin_->destroy(plugin_);
}

const clap::PluginParams* Instance::params() const {
  return static_cast<const clap::PluginParams*>(plugin_->get_extension(plugin_, clap::kExtParams));
}
const clap::PluginState* Instance::state() const {
  return static_cast<const clap::PluginState*>(plugin_->get_extension(plugin_, clap::kExtState));
}
const clap::PluginAudioPorts* Instance::ports() const {
  return static_cast<const clap::PluginAudioPorts*>(
      plugin_->get_extension(plugin_, clap::kExtAudioPorts));
}

bool Instance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
  if (!plugin_->activate(plugin_, sampleRate, minFrames, maxFrames)) return false;
  // Set before start_processing, so if that refuses, activate returns false but deactivate still
  // undoes the activation.
  active_ = true;
  processing_ = plugin_->start_processing(plugin_);
  return processing_;
}

// CLAP wants processing stopped before deactivation. The two flags make a repeated call do
// nothing, so the destructor can call this after a test already has.
void Instance::deactivate() {
  if (processing_) plugin_->stop_processing(plugin_);
  processing_ = false;
  if (active_) plugin_->deactivate(plugin_);
  active_ = false;
}

int32_t Instance::process(const float* in, float* out, uint32_t frames, const EventList* events) {
  return processChannels({in}, {out}, frames, events);
}

int32_t Instance::processChannels(const std::vector<const float*>& in,
                                  const std::vector<float*>& out, uint32_t frames,
                                  const EventList* events) {
  std::vector<float*> inChannels;
  // AudioBuffer has one non-const channel type for both directions, hence the cast.
  for (const float* c : in) inChannels.push_back(const_cast<float*>(c));
  std::vector<float*> outChannels = out;
  const clap::AudioBuffer inputs[1] = {
      {inChannels.data(), nullptr, static_cast<uint32_t>(inChannels.size()), 0, 0}};
  clap::AudioBuffer outputs[1] = {
      {outChannels.data(), nullptr, static_cast<uint32_t>(outChannels.size()), 0, outputMask}};
  // Stands in when no events are given, so in_events is never null; it must live until process
  // returns.
  EventList none;
  clap::Process p{};
  // In CLAP, -1 means the host has no steady time to offer.
  p.steady_time = -1;
  p.frames_count = frames;
  p.transport = nullptr;
  p.audio_inputs = inputs;
  p.audio_outputs = outputs;
  p.audio_inputs_count = 1;
  p.audio_outputs_count = 1;
  p.in_events = (events ? events : &none)->in();
  p.out_events = nullptr;
  const int32_t status = plugin_->process(plugin_, &p);
  // Carried into the next block as its starting mask unless the test sets it again.
  outputMask = outputs[0].constant_mask;
  return status;
}

double Instance::value() {
  double v = -1.0;
  // A refused get_value yields -1.0 even if it wrote to v.
  if (!params()->get_value(plugin_, maxRateId, &v)) return -1.0;
  return v;
}

bool Instance::setNormalized(double value) {
  EventList events;
  events.value(0, value);
  params()->flush(plugin_, events.in(), nullptr);
  return true;
}

double normalizedOf(double plain) {
  return ratebound::paramNormalizedOfRunning(ratebound::paramIndexMaxRate,
                                             static_cast<float>(plain));
}

float rateOf(double normalized) {
  float rate = 0.0f;
  ratebound::rateFromNormalized(normalized, &rate);
  return rate;
}

}  // namespace claphost
