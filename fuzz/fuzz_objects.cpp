// Everything else a host can reach: the module entry and exit, the exported factory with any
// class ID, interface ID and class index, and the processor and controller objects under random
// sequences of calls with random arguments, in any order, through any interface, with
// queryInterface for every interface and references taken and given back through each of them.
// A model of every reference count, of the bus and activation state and of the component
// handler's references is checked after every call; refused calls leave their out arguments as
// they were.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scripted_stream.h"
#include "tests/vst3/fake_host/component_handler.h"
#include "vst3/abi/uid.h"
#include "vst3/class_ids.h"
#include "vst3/controller.h"
#include "vst3/exports.h"
#include "vst3/factory.h"
#include "vst3/module_paths.h"
#include "vst3/parameters.h"
#include "vst3/plugin.h"

namespace {

using namespace ratebound;
using fuzz::FuzzInput;
using vst3::Uid;

// The pool mixes IDs that some object answers, IDs that belong to the host's side such as the
// stream and the component handler, and the two class IDs. A class ID can therefore arrive where
// an interface ID is expected, and the other way round.
const Uid* const knownIds[] = {
    &vst3::iidFUnknown,
    &vst3::iidIPluginBase,
    &vst3::iidIPluginFactory,
    &vst3::iidIPluginFactory2,
    &vst3::iidIPluginFactory3,
    &vst3::iidIComponent,
    &vst3::iidIAudioProcessor,
    &vst3::iidIProcessContextRequirements,
    &vst3::iidIEditController,
    &vst3::iidIMidiMapping,
    &vst3::iidIBStream,
    &vst3::iidIParameterChanges,
    &vst3::iidIParamValueQueue,
    &vst3::iidIComponentHandler,
    &dataPluginCID,
    &dataControllerCID,
};
constexpr uint32_t knownIdCount = sizeof knownIds / sizeof knownIds[0];

// A known ID, a known ID with one byte changed, or 16 arbitrary bytes.
Uid pickId(FuzzInput& in) {
  // Zeroed first because take may deliver fewer than 16 bytes near the end of the input; the rest
  // of the ID is then zero rather than indeterminate.
  Uid id{};
  // Of the eight values, 0 gives raw bytes, 1 a near miss and 2 to 7 an intact known ID, so most
  // calls get past the ID comparison.
  const uint32_t how = in.below(8);
  if (how == 0) {
    in.take(id.bytes, 16);
    return id;
  }
  id = *knownIds[in.below(knownIdCount)];
  // The mask lies in 1..255 and is never 0, so the chosen byte really changes. Callers still judge
  // the result with is() and not by how it was made, since arbitrary bytes may also spell a known
  // ID.
  if (how == 1) id.bytes[in.below(16)] ^= static_cast<char>(1 + in.below(255));
  return id;
}

bool is(const Uid& id, const Uid& known) { return memcmp(id.bytes, known.bytes, 16) == 0; }

// Aimed at the two-class factory: 0 and 1 are valid, -1 and 2 are the nearest values outside, and
// i32 covers the far ones. Index 0 comes up for two of the six values.
int32_t pickIndex(FuzzInput& in) {
  switch (in.below(6)) {
    case 0:
      return -1;
    case 1:
      return 2;
    case 2:
      return in.i32();
    case 3:
      return 1;
    default:
      return 0;
  }
}
// Three times in four this gives -1, 0, 1 or 2, so that combinations of several small arguments
// are often valid; otherwise any 32-bit value.
int32_t pickSmall(FuzzInput& in) {
  return in.below(4) == 0 ? in.i32() : static_cast<int32_t>(in.below(4)) - 1;
}

// An exhausted input reads as zeros and so picks NAN here. The default branch steps by 1/200 from
// -0.1 to 1.175 (byte 20 gives about 0, byte 220 about 1), so normalized values fall on both sides
// of each limit.
double pickDouble(FuzzInput& in) {
  switch (in.below(8)) {
    case 0:
      return NAN;
    case 1:
      return INFINITY;
    case 2:
      return -INFINITY;
    case 3:
      return in.f64();
    default:
      return static_cast<double>(in.byte()) / 200.0 - 0.1;
  }
}

// A host record filled with a pattern, to see that refused calls leave it alone.
template <typename Record>
struct Prefilled {
  Record record;
  uint8_t pattern;
  // The memset covers padding too, and untouched() compares every byte of the record, so even a
  // partial write before a refusal shows up unless it happens to write the pattern's own value.
  explicit Prefilled(uint8_t p) : pattern(p) { memset(&record, p, sizeof record); }
  bool untouched() const {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
      if (b[i] != pattern) return false;
    return true;
  }
};

// Bounded by the field's size, so a field without a terminator gives false instead of a read into
// the next field. The pattern put there beforehand is often nonzero and does not hide a missing
// terminator.
bool terminatedWithin(const char* field, size_t size) { return memchr(field, 0, size) != nullptr; }

// The interface pointers a host can hold. The first three belong to the processor and the last two
// to the controller; using one with the other kind of object would give an address at the wrong
// offset.
enum class Face { component, audio, contextRequirements, edit, midi };

// An interface pointer is the address of that interface's table field inside the record. Adding
// this offset to the record's start gives the pointer, and subtracting it from a pointer gives the
// start back, as createInstance does.
size_t faceOffset(Face f) {
  switch (f) {
    case Face::component:
      return offsetof(plugin, vtblIComponent);
    case Face::audio:
      return offsetof(plugin, vtblIAudioProcessor);
    case Face::contextRequirements:
      return offsetof(plugin, vtblIProcessContextRequirements);
    case Face::edit:
      return offsetof(controller, vtblIEditController);
    case Face::midi:
      return offsetof(controller, vtblIMidiMapping);
  }
  return 0;
}

// The model of one created instance. An entry stays in World::objects after its count reaches 0,
// because each Ref names its object by position; from then on record must not be used, and pick
// passes over it.
struct Object {
  bool isProcessor;
  char* record;  // start of the plugin or controller record
  // Equals the number of entries in World::refs that name this object, whichever interface each
  // was taken through: one count is shared by all faces.
  uint32_t count = 1;
  // True after an initialize that was given a non-null context, until terminate. An initialize
  // with a null context leaves it false, so a further initialize is still accepted.
  bool hasContext = false;
  // ready is fixed at the moment setActive turns the processor on: it becomes true if both buses
  // were active then. Switching a bus later, or setActive with 0, leaves it as it was until the
  // next activation or accepted initialize.
  bool inputActive = false, outputActive = false, ready = false;
  // The handler this object should hold a reference to, or null. It points into World::handlers,
  // and checkHandlers counts it only while the object is alive.
  fakehost::ComponentHandler* handler = nullptr;

  void* face(Face f) const { return record + faceOffset(f); }
  vst3::IComponent* component() const {
    return static_cast<vst3::IComponent*>(face(Face::component));
  }
  vst3::IAudioProcessor* audio() const {
    return static_cast<vst3::IAudioProcessor*>(face(Face::audio));
  }
  vst3::IEditController* edit() const {
    return static_cast<vst3::IEditController*>(face(Face::edit));
  }
};

// One reference the host owns, with the interface it must be given back through. It holds an index
// and not a pointer, since objects may move in memory when the vector grows.
struct Ref {
  size_t object;
  Face face;
};

// The three FUnknown entries, called through the table of the interface itself, with the types
// it declares, as a host compiled against that interface calls them.
template <typename Interface>
vst3::tresult typedQuery(void* iface, const char* iid, void** obj) {
  auto* i = static_cast<Interface*>(iface);
  return i->vtbl->queryInterface(i, iid, obj);
}
template <typename Interface>
uint32_t typedAddRef(void* iface) {
  auto* i = static_cast<Interface*>(iface);
  return i->vtbl->addRef(i);
}
template <typename Interface>
uint32_t typedRelease(void* iface) {
  auto* i = static_cast<Interface*>(iface);
  return i->vtbl->release(i);
}

// The same three entries with the interface type erased, so that one piece of code can call
// through whichever face a Ref names. The pointer passed must belong to the interface the table
// was made for.
struct UnknownEntries {
  vst3::tresult (*queryInterface)(void*, const char*, void**);
  uint32_t (*addRef)(void*);
  uint32_t (*release)(void*);
};

template <typename Interface>
constexpr UnknownEntries entriesOf = {typedQuery<Interface>, typedAddRef<Interface>,
                                      typedRelease<Interface>};

const UnknownEntries& unknownEntries(Face f) {
  switch (f) {
    case Face::component:
      return entriesOf<vst3::IComponent>;
    case Face::audio:
      return entriesOf<vst3::IAudioProcessor>;
    case Face::contextRequirements:
      return entriesOf<vst3::IProcessContextRequirements>;
    case Face::edit:
      return entriesOf<vst3::IEditController>;
    case Face::midi:
      break;
  }
  return entriesOf<vst3::IMidiMapping>;
}

struct World {
  std::vector<Object> objects;
  std::vector<Ref> refs;
  // Serves as the host context, and its address doubles as the marker for out arguments. The
  // module is expected to make no call on it at all, not even to take a reference.
  fakehost::ComponentHandler context;
  // Two, so that a controller can be moved from one handler to the other and several controllers
  // can share one.
  fakehost::ComponentHandler handlers[2];
  // True from the ModuleEntry that takes the module's count from 0 to 1 until the ModuleExit that
  // takes it from 1 to 0; between them bindir and datadir must be set.
  bool pathsHeld = false;

  size_t alive() const {
    size_t n = 0;
    for (const Object& o : objects) n += o.count > 0;
    return n;
  }

  // Derives the expected references from the model: with two live controllers both set to
  // handlers[0], its held() must be 2 and that of handlers[1] must be 0. An object whose count has
  // reached 0 is left out, so its last release must have given the handler back.
  void checkHandlers() const {
    FUZZ_CHECK(context.calls() == 0);
    for (const fakehost::ComponentHandler& h : handlers) {
      int holders = 0;
      for (const Object& o : objects) holders += o.count > 0 && o.handler == &h;
      FUZZ_CHECK(h.held() == holders);
      FUZZ_CHECK(h.otherCalls == 0);
    }
  }

  // --- the factory ---

  void createInstance(FuzzInput& in) {
    // Caps live objects at four. Dead entries do not count toward the cap, so a long input can go
    // on creating and destroying.
    if (alive() >= 4) return;
    vst3::IPluginFactory3* f = GetPluginFactory();
    const uint32_t which = in.below(3);
    const Uid cid = which == 0 ? dataPluginCID : which == 1 ? dataControllerCID : pickId(in);
    const Uid iid = pickId(in);
    void* const marker = &context;  // never a valid answer
    void* obj = marker;
    const vst3::tresult r = f->vtbl->createInstance(f, cid.bytes, iid.bytes, &obj);

    Face face = Face::component;
    bool accepted = false;
    if (is(cid, dataPluginCID)) {
      if (is(iid, vst3::iidFUnknown) || is(iid, vst3::iidIPluginBase) ||
          is(iid, vst3::iidIComponent))
        accepted = true;
      else if (is(iid, vst3::iidIAudioProcessor))
        accepted = true, face = Face::audio;
      else if (is(iid, vst3::iidIProcessContextRequirements))
        accepted = true, face = Face::contextRequirements;
    } else if (is(cid, dataControllerCID)) {
      face = Face::edit;
      // Midi mapping is not among the interfaces a controller can be created through; it is
      // reached only by queryInterface on an existing one.
      accepted = is(iid, vst3::iidFUnknown) || is(iid, vst3::iidIPluginBase) ||
                 is(iid, vst3::iidIEditController);
    } else {
      // For an unknown class the answer is nulled, unlike the next refusal, where the class is
      // known but the interface is not and the marker must survive. The model keeps the two apart.
      FUZZ_CHECK(r == vst3::kNoInterface && obj == nullptr);
      return;
    }
    if (!accepted) {
      FUZZ_CHECK(r == vst3::kNoInterface && obj == marker);
      return;
    }
    FUZZ_CHECK(r == vst3::kResultOk && obj && obj != marker);
    Object o{};
    o.isProcessor = is(cid, dataPluginCID);
    // The returned pointer is that of the requested face, so its offset is taken off to reach the
    // record's start. An instance created as IAudioProcessor thus yields the same record as one
    // created as IComponent.
    o.record = static_cast<char*>(obj) - faceOffset(face);
    o.count = 1;
    objects.push_back(o);
    // The creation itself hands out one reference, which matches count = 1 and is given back like
    // the others through release.
    refs.push_back({objects.size() - 1, face});
  }

  void factoryCalls(FuzzInput& in) {
    vst3::IPluginFactory3* f = GetPluginFactory();
    // The factory is a single static object: each call to GetPluginFactory gives the same address.
    FUZZ_CHECK(f == &factory);
    const uint8_t pattern = in.byte();
    const int32_t index = pickIndex(in);
    const bool valid = index == 0 || index == 1;
    // For an invalid index this falls back to the processor's ID, which is harmless because the ID
    // is compared only where the index is valid.
    const Uid& cid = index == 1 ? dataControllerCID : dataPluginCID;
    switch (in.below(7)) {
      case 0: {
        Prefilled<vst3::PClassInfo> info(pattern);
        const vst3::tresult r = f->vtbl->getClassInfo(f, index, &info.record);
        FUZZ_CHECK(r == (valid ? vst3::kResultOk : vst3::kInvalidArgument));
        if (!valid)
          FUZZ_CHECK(info.untouched());
        else
          FUZZ_CHECK(memcmp(info.record.cid, cid.bytes, 16) == 0 &&
                     terminatedWithin(info.record.name, sizeof info.record.name));
        break;
      }
      case 1: {
        Prefilled<vst3::PClassInfo2> info(pattern);
        const vst3::tresult r = f->vtbl->getClassInfo2(f, index, &info.record);
        FUZZ_CHECK(r == (valid ? vst3::kResultOk : vst3::kInvalidArgument));
        if (!valid)
          FUZZ_CHECK(info.untouched());
        else
          FUZZ_CHECK(memcmp(info.record.cid, cid.bytes, 16) == 0 &&
                     terminatedWithin(info.record.sdkVersion, sizeof info.record.sdkVersion));
        break;
      }
      case 2: {
        Prefilled<vst3::PClassInfoW> info(pattern);
        const vst3::tresult r = f->vtbl->getClassInfoUnicode(f, index, &info.record);
        FUZZ_CHECK(r == (valid ? vst3::kResultOk : vst3::kInvalidArgument));
        if (!valid)
          FUZZ_CHECK(info.untouched());
        else
          FUZZ_CHECK(memcmp(info.record.cid, cid.bytes, 16) == 0 && info.record.name[63] == 0);
        break;
      }
      case 3: {
        Prefilled<vst3::PFactoryInfo> info(pattern);
        FUZZ_CHECK(f->vtbl->getFactoryInfo(f, &info.record) == vst3::kResultOk);
        FUZZ_CHECK(terminatedWithin(info.record.vendor, sizeof info.record.vendor) &&
                   terminatedWithin(info.record.url, sizeof info.record.url) &&
                   terminatedWithin(info.record.email, sizeof info.record.email));
        break;
      }
      case 4: {
        const Uid iid = pickId(in);
        // Starts non-null so that the null required on refusal must have been written by the call.
        void* obj = &context;
        const vst3::tresult r = f->vtbl->queryInterface(f, iid.bytes, &obj);
        const bool factoryId = is(iid, vst3::iidFUnknown) || is(iid, vst3::iidIPluginFactory) ||
                               is(iid, vst3::iidIPluginFactory2) ||
                               is(iid, vst3::iidIPluginFactory3);
        if (factoryId)
          FUZZ_CHECK(r == vst3::kResultOk && obj == f);
        else
          FUZZ_CHECK(r == vst3::kNoInterface && obj == nullptr);
        break;
      }
      case 5:
        FUZZ_CHECK(f->vtbl->countClasses(f) == 2);
        // The factory is not counted: both entries answer 1 in either order, and a release without
        // an earlier addRef changes nothing.
        FUZZ_CHECK(f->vtbl->addRef(f) == 1 && f->vtbl->release(f) == 1);
        FUZZ_CHECK(f->vtbl->release(f) == 1 && f->vtbl->addRef(f) == 1);
        break;
      default:
        FUZZ_CHECK(f->vtbl->setHostContext(f, in.flag() ? context.unknown() : nullptr) ==
                   vst3::kNotImplemented);
        break;
    }
  }

  // --- references, through any interface ---

  void queryInterface(FuzzInput& in) {
    if (refs.empty()) return;
    // Copied, because the push_back below may move the vector's storage. Every entry stands for a
    // count not yet given back, so the object it names is alive.
    const Ref ref = refs[in.below(static_cast<uint32_t>(refs.size()))];
    Object& o = objects[ref.object];
    const Uid iid = pickId(in);
    void* obj = &context;
    const vst3::tresult r =
        unknownEntries(ref.face).queryInterface(o.face(ref.face), iid.bytes, &obj);
    bool match = true;
    Face face = Face::component;
    // Both base interfaces must lead to one fixed face, component or edit, whichever face was
    // asked. A host can then compare FUnknown pointers to tell whether two interfaces belong to
    // the same object.
    const bool root = is(iid, vst3::iidFUnknown) || is(iid, vst3::iidIPluginBase);
    if (o.isProcessor) {
      if (root || is(iid, vst3::iidIComponent))
        face = Face::component;
      else if (is(iid, vst3::iidIAudioProcessor))
        face = Face::audio;
      else if (is(iid, vst3::iidIProcessContextRequirements))
        face = Face::contextRequirements;
      else
        match = false;
    } else {
      if (root || is(iid, vst3::iidIEditController))
        face = Face::edit;
      else if (is(iid, vst3::iidIMidiMapping))
        face = Face::midi;
      else
        match = false;
    }
    if (!match) {
      FUZZ_CHECK(r == vst3::kNoInterface && obj == nullptr);
      return;
    }
    FUZZ_CHECK(r == vst3::kResultOk && obj == o.face(face));
    ++o.count;
    refs.push_back({ref.object, face});
  }

  void addRef(FuzzInput& in) {
    if (refs.empty()) return;
    const Ref ref = refs[in.below(static_cast<uint32_t>(refs.size()))];
    Object& o = objects[ref.object];
    // The returned count covers the whole object. With one reference as component and one as
    // audio, addRef through either face must answer 3.
    FUZZ_CHECK(unknownEntries(ref.face).addRef(o.face(ref.face)) == o.count + 1);
    ++o.count;
    refs.push_back(ref);
  }

  // at must be below refs.size(). The entry is copied before it is erased, and the object's
  // address is formed before the call, since the last release, which must answer 0, may end the
  // record.
  void release(size_t at) {
    const Ref ref = refs[at];
    Object& o = objects[ref.object];
    FUZZ_CHECK(unknownEntries(ref.face).release(o.face(ref.face)) == o.count - 1);
    --o.count;
    refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(at));
  }

  // Gives a random live object of the wanted kind, or null if there is none. The pointer goes into
  // objects and holds only until createInstance adds another.
  Object* pick(FuzzInput& in, bool processor) {
    std::vector<size_t> candidates;
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].count > 0 && objects[i].isProcessor == processor) candidates.push_back(i);
    if (candidates.empty()) return nullptr;
    return &objects[candidates[in.below(static_cast<uint32_t>(candidates.size()))]];
  }

  // --- the processor ---

  void processorCall(FuzzInput& in) {
    Object* o = pick(in, true);
    if (!o) return;
    vst3::IComponent* c = o->component();
    vst3::IAudioProcessor* a = o->audio();
    const vst3::MediaType type = pickSmall(in);
    const vst3::BusDirection dir = pickSmall(in);
    const int32_t index = pickSmall(in);
    // The one combination that names a real bus: audio, input or output, index 0. The bus calls
    // below must refuse the rest and leave both the record and the model unchanged.
    const bool validBus =
        type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
    switch (in.below(14)) {
      case 0: {
        const bool withContext = in.flag();
        const vst3::tresult r = c->vtbl->initialize(c, withContext ? context.unknown() : nullptr);
        FUZZ_CHECK(r == (o->hasContext ? vst3::kResultFalse : vst3::kResultOk));
        // An accepted initialize starts afresh with both buses off and not ready. After
        // initialize(null) the next one is accepted again and resets once more; after one with a
        // context it is refused and changes nothing.
        if (!o->hasContext) {
          o->hasContext = withContext;
          o->inputActive = o->outputActive = o->ready = false;
        }
        break;
      }
      case 1:
        // Accepted even without an earlier initialize. The bus flags and ready stay in the model,
        // since it is the next accepted initialize that clears them.
        FUZZ_CHECK(c->vtbl->terminate(c) == vst3::kResultOk);
        o->hasContext = false;
        break;
      case 2: {
        if (in.flag()) {
          FUZZ_CHECK(c->vtbl->getControllerClassId(c, nullptr) == vst3::kResultFalse);
        } else {
          char id[16];
          FUZZ_CHECK(c->vtbl->getControllerClassId(c, id) == vst3::kResultOk);
          FUZZ_CHECK(memcmp(id, dataControllerCID.bytes, 16) == 0);
        }
        break;
      }
      case 3: {
        FUZZ_CHECK(c->vtbl->setIoMode(c, in.i32()) == vst3::kNotImplemented);
        vst3::RoutingInfo inInfo{}, outInfo{};
        FUZZ_CHECK(c->vtbl->getRoutingInfo(c, &inInfo, &outInfo) == vst3::kNotImplemented);
        const bool audioDir = type == vst3::kAudio && (dir == vst3::kInput || dir == vst3::kOutput);
        FUZZ_CHECK(c->vtbl->getBusCount(c, type, dir) == (audioDir ? 1 : 0));
        break;
      }
      case 4: {
        Prefilled<vst3::BusInfo> bus(in.byte());
        const vst3::tresult r = c->vtbl->getBusInfo(c, type, dir, index, &bus.record);
        FUZZ_CHECK(r == (validBus ? vst3::kResultOk : vst3::kInvalidArgument));
        if (validBus)
          FUZZ_CHECK(bus.record.direction == dir && bus.record.channelCount == 1 &&
                     bus.record.name[127] == 0);
        else
          FUZZ_CHECK(bus.untouched());
        break;
      }
      case 5: {
        const vst3::TBool state = in.byte();
        FUZZ_CHECK(c->vtbl->activateBus(c, type, dir, index, state) ==
                   (validBus ? vst3::kResultOk : vst3::kInvalidArgument));
        // Any nonzero state counts as on. ready is left alone here, so a change of bus shows in
        // the output only after the next activation.
        if (validBus) (dir == vst3::kInput ? o->inputActive : o->outputActive) = state != 0;
        break;
      }
      case 6: {
        // Two times in three an odd value from 1 to 255, so that "on" is tried with more than the
        // value 1; otherwise 0.
        const vst3::TBool state = in.below(3) ? static_cast<vst3::TBool>(in.byte() | 1) : 0;
        FUZZ_CHECK(c->vtbl->setActive(c, state) == vst3::kResultOk);
        if (state) o->ready = o->inputActive && o->outputActive;
        break;
      }
      case 7: {
        const int32_t numIns = pickSmall(in), numOuts = pickSmall(in);
        // Arrays of exactly the announced length. Beyond 7 entries there is none at all: the
        // arrays may be read only once both counts are 1.
        std::vector<vst3::SpeakerArrangement> ins(
            numIns > 0 && numIns < 8 ? static_cast<size_t>(numIns) : 0);
        std::vector<vst3::SpeakerArrangement> outs(
            numOuts > 0 && numOuts < 8 ? static_cast<size_t>(numOuts) : 0);
        for (auto& s : ins) s = in.flag() ? vst3::kArrMono : in.u64();
        for (auto& s : outs) s = in.flag() ? vst3::kArrMono : in.u64();
        const vst3::tresult r =
            a->vtbl->setBusArrangements(a, ins.empty() ? nullptr : ins.data(), numIns,
                                        outs.empty() ? nullptr : outs.data(), numOuts);
        vst3::tresult expected = vst3::kResultOk;
        if (numIns < 0 || numOuts < 0)
          expected = vst3::kInvalidArgument;
        else if (numIns != 1 || numOuts != 1 || ins[0] != vst3::kArrMono ||
                 outs[0] != vst3::kArrMono)
          expected = vst3::kResultFalse;
        FUZZ_CHECK(r == expected);
        break;
      }
      case 8: {
        vst3::SpeakerArrangement arr = 0x5A5A5A5A5A5A5A5Au;
        // This call takes no media type, so the rule is validBus without the type.
        const bool valid = (dir == vst3::kInput || dir == vst3::kOutput) && index == 0;
        FUZZ_CHECK(a->vtbl->getBusArrangement(a, dir, index, &arr) ==
                   (valid ? vst3::kResultOk : vst3::kInvalidArgument));
        FUZZ_CHECK(arr == (valid ? vst3::kArrMono : 0x5A5A5A5A5A5A5A5Au));
        break;
      }
      case 9: {
        const int32_t size = pickSmall(in);
        FUZZ_CHECK(a->vtbl->canProcessSampleSize(a, size) ==
                   (size == vst3::kSample32 ? vst3::kResultOk : vst3::kNotImplemented));
        FUZZ_CHECK(a->vtbl->getLatencySamples(a) == 0 && a->vtbl->getTailSamples(a) == 0);
        FUZZ_CHECK(a->vtbl->setProcessing(a, in.byte()) == vst3::kNotImplemented);
        auto* pcr =
            static_cast<vst3::IProcessContextRequirements*>(o->face(Face::contextRequirements));
        FUZZ_CHECK(pcr->vtbl->getProcessContextRequirements(pcr) == 0);
        break;
      }
      case 10: {
        // Scaled to reach real rates: a pick of 0.5 becomes 50000 Hz and -0.1 becomes -10000. The
        // check below looks at the product, because a large pick may overflow to infinity here.
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, pickDouble(in) * 1e5};
        const vst3::tresult r = a->vtbl->setupProcessing(a, &setup);
        if (!(setup.sampleRate > 0.0 && isfinite(setup.sampleRate)))
          FUZZ_CHECK(r == vst3::kInvalidArgument);
        else
          FUZZ_CHECK(r == vst3::kResultOk || r == vst3::kInvalidArgument);
        break;
      }
      case 11: {
        fuzz::ScriptedStream s;
        s.script(in);
        const vst3::tresult r =
            in.flag() ? c->vtbl->setState(c, s.stream()) : c->vtbl->getState(c, s.stream());
        FUZZ_CHECK(r == vst3::kResultOk || r == vst3::kResultFalse);
        // Whatever the script makes the stream answer, saving or loading takes exactly one read or
        // one write, with no retry and no other call.
        FUZZ_CHECK(!s.oddCall && s.reads + s.writes == 1);
        break;
      }
      default:
        process(in, *o);
    }
  }

  // One mono block of up to 64 samples, in whatever state the processor happens to be.
  void process(FuzzInput& in, const Object& o) {
    const int32_t n = static_cast<int32_t>(in.below(65));
    // Exactly n samples on the heap, so that AddressSanitizer, where it is enabled, catches an
    // access one sample beyond. With n = 0 the pointers may be null or unusable, and process must
    // still succeed.
    float* x = static_cast<float*>(malloc(static_cast<size_t>(n) * sizeof(float)));
    float* y = static_cast<float*>(malloc(static_cast<size_t>(n) * sizeof(float)));
    for (int32_t i = 0; i < n; ++i) {
      x[i] = static_cast<float>(pickDouble(in));
      // The output is required to be finite below, so non-finite input is replaced here, including
      // doubles that became infinite as floats.
      if (!isfinite(x[i])) x[i] = 1.0f;
      // Neither silence nor a likely result: a processor that is not ready has to write the zeros
      // itself, for a sample it skipped would still read 0.5.
      y[i] = 0.5f;
    }
    vst3::AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 1;
    inBus.channelBuffers32 = &x;
    outBus.channelBuffers32 = &y;
    vst3::ProcessData data{};
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    vst3::IAudioProcessor* a = o.audio();
    FUZZ_CHECK(a->vtbl->process(a, &data) == vst3::kResultOk);
    for (int32_t i = 0; i < n; ++i) {
      FUZZ_CHECK(isfinite(y[i]));
      // Until an activation has found both buses on, the block must be exact silence. Once ready,
      // the value depends on the limiter's state, and only finiteness is checked.
      if (!o.ready) FUZZ_CHECK(y[i] == 0.0f);
    }
    free(x);
    free(y);
  }

  // --- the controller ---

  void controllerCall(FuzzInput& in) {
    Object* o = pick(in, false);
    if (!o) return;
    vst3::IEditController* e = o->edit();
    const vst3::ParamID id = in.below(4) == 0 ? in.u32() : paramIdMaxRate;
    // Judged by value, since the random branch can also hit the real ID.
    const bool known = id == paramIdMaxRate;
    switch (in.below(12)) {
      case 0: {
        const bool withContext = in.flag();
        const vst3::tresult r = e->vtbl->initialize(e, withContext ? context.unknown() : nullptr);
        FUZZ_CHECK(r == (o->hasContext ? vst3::kResultFalse : vst3::kResultOk));
        if (!o->hasContext) o->hasContext = withContext;
        break;
      }
      case 1:
        // terminate gives the component handler back.
        FUZZ_CHECK(e->vtbl->terminate(e) == vst3::kResultOk);
        o->hasContext = false;
        o->handler = nullptr;
        break;
      case 2: {
        fuzz::ScriptedStream s;
        s.script(in);
        // Read through the public getter, so that a refused state can be shown to have left the
        // value alone. The comparison is of the bits and would notice even a change of the sign of
        // zero.
        const double before = e->vtbl->getParamNormalized(e, paramIdMaxRate);
        const vst3::tresult r = e->vtbl->setComponentState(e, in.flag() ? s.stream() : nullptr);
        FUZZ_CHECK(r == vst3::kResultOk || r == vst3::kResultFalse);
        const double after = e->vtbl->getParamNormalized(e, paramIdMaxRate);
        if (r != vst3::kResultOk) FUZZ_CHECK(memcmp(&before, &after, 8) == 0);
        FUZZ_CHECK(after >= 0.0 && after <= 1.0);
        break;
      }
      case 3: {
        FUZZ_CHECK(e->vtbl->getParameterCount(e) == 1);
        Prefilled<vst3::ParameterInfo> info(in.byte());
        const int32_t index = pickIndex(in);
        const vst3::tresult r = e->vtbl->getParameterInfo(e, index, &info.record);
        // A bad index gives kResultFalse here, whereas the factory and the bus calls answer
        // kInvalidArgument.
        FUZZ_CHECK(r == (index == 0 ? vst3::kResultOk : vst3::kResultFalse));
        if (index == 0)
          FUZZ_CHECK(info.record.id == paramIdMaxRate && info.record.title[127] == 0);
        else
          FUZZ_CHECK(info.untouched());
        break;
      }
      case 4: {
        // Starts as a valid string because an unknown ID leaves it unwritten, and the same text is
        // then passed to getParamValueByString.
        vst3::String128 text = u"5";
        FUZZ_CHECK(e->vtbl->getParamStringByValue(e, id, pickDouble(in), text) ==
                   (known ? vst3::kResultOk : vst3::kResultFalse));
        if (known) FUZZ_CHECK(memchr(text, 0, sizeof text) != nullptr);
        double v = 7.0;
        const vst3::tresult r = e->vtbl->getParamValueByString(e, id, text, &v);
        if (!known) FUZZ_CHECK(r == vst3::kResultFalse && v == 7.0);
        break;
      }
      case 5: {
        const double v = pickDouble(in);
        // The results are ignored, as any double may go in. What matters is that neither
        // conversion pushes the stored value out of 0..1.
        e->vtbl->normalizedParamToPlain(e, id, v);
        e->vtbl->plainParamToNormalized(e, id, v);
        const double n = e->vtbl->getParamNormalized(e, id);
        if (known) FUZZ_CHECK(n >= 0.0 && n <= 1.0);
        break;
      }
      case 6: {
        const double v = pickDouble(in);
        const double before = e->vtbl->getParamNormalized(e, paramIdMaxRate);
        const vst3::tresult r = e->vtbl->setParamNormalized(e, id, v);
        // NaN is the one value refused for the known ID. Infinities and picks such as 1.175 are
        // accepted, yet the value read back must lie in 0..1.
        const bool accepted = known && !isnan(v);
        FUZZ_CHECK(r == (accepted ? vst3::kResultOk : vst3::kResultFalse));
        const double after = e->vtbl->getParamNormalized(e, paramIdMaxRate);
        if (!accepted) FUZZ_CHECK(memcmp(&before, &after, 8) == 0);
        FUZZ_CHECK(after >= 0.0 && after <= 1.0);
        break;
      }
      case 7:
      case 8: {
        const uint32_t which = in.below(3);
        fakehost::ComponentHandler* h = which == 2 ? nullptr : &handlers[which];
        // Setting a handler must take a reference to it and give back the one held before; null
        // only gives back. Setting the same handler again must leave its count as it was, which
        // checkHandlers confirms right after this step.
        FUZZ_CHECK(e->vtbl->setComponentHandler(e, h ? h->handler() : nullptr) == vst3::kResultOk);
        o->handler = h;
        break;
      }
      case 9: {
        const char* names[] = {nullptr, "editor", "", "other"};
        FUZZ_CHECK(e->vtbl->createView(e, names[in.below(4)]) == nullptr);
        break;
      }
      case 10: {
        auto* m = static_cast<vst3::IMidiMapping*>(o->face(Face::midi));
        vst3::ParamID out = 0xFEEDu;
        FUZZ_CHECK(m->vtbl->getMidiControllerAssignment(m, in.i32(), static_cast<int16_t>(in.u32()),
                                                        static_cast<vst3::CtrlNumber>(in.u32()),
                                                        &out) == vst3::kInvalidArgument);
        FUZZ_CHECK(out == 0xFEEDu);
        break;
      }
      default: {
        fuzz::ScriptedStream s;
        // The stream is left without a script because neither call may touch it; the counters
        // below prove that.
        FUZZ_CHECK(e->vtbl->setState(e, s.stream()) == vst3::kNotImplemented);
        FUZZ_CHECK(e->vtbl->getState(e, s.stream()) == vst3::kNotImplemented);
        FUZZ_CHECK(s.reads == 0 && s.writes == 0);
        break;
      }
    }
  }

  // --- the module entry and exit ---

  void entryOrExit(FuzzInput& in) {
    if (in.flag()) {
      // The module's count is signed and may go below zero: an exit at 0 makes it -1 and returns
      // false, and the entry that brings it back to 0 does not set the paths.
      const int32_t before = refs_();
      FUZZ_CHECK(ModuleEntry(nullptr));
      FUZZ_CHECK(refs_() == (before == 0 ? 1 : before + 1));
      if (before == 0) pathsHeld = true;
    } else {
      const int32_t before = refs_();
      const bool r = ModuleExit();
      FUZZ_CHECK(refs_() == before - 1);
      FUZZ_CHECK(r == (before > 0));
      if (before == 1) pathsHeld = false;
    }
    if (pathsHeld) {
      FUZZ_CHECK(bindir && datadir);
      // The suffix has 10 characters, and the length is tested first so that datadir + n - 10
      // cannot point before the string.
      const size_t n = strlen(datadir);
      FUZZ_CHECK(n >= 10 && strcmp(datadir + n - 10, "/Resources") == 0);
    }
  }
  // The member refs hides the module's counter of the same name inside World, so it is reached
  // through its namespace here.
  static int32_t refs_() { return ratebound::refs; }

  // Gives back every reference, tells the module it is done, and checks that nothing is held.
  void finish(FuzzInput& in) {
    while (!refs.empty()) release(in.below(static_cast<uint32_t>(refs.size())));
    // With the list of references empty, a count other than 0 would mean the model itself had lost
    // track.
    for (const Object& o : objects) FUZZ_CHECK(o.count == 0);
    checkHandlers();
    while (refs_() > 0) ModuleExit();
    while (refs_() < 0) ModuleEntry(nullptr);
    // The loops above bring the module's count back to 0. It is global and outlives this World, so
    // a leftover would carry over into the next input and break its expectations.
    pathsHeld = false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  World world;
  // At most 200 steps, and none once the input is used up. Creation, factory calls and object
  // calls may come before any ModuleEntry or after a ModuleExit, since no order is imposed.
  for (int op = 0; op < 200 && !in.empty(); ++op) {
    switch (in.below(16)) {
      case 0:
      case 1:
        world.createInstance(in);
        break;
      case 2:
        world.factoryCalls(in);
        break;
      case 3:
      case 4:
        world.queryInterface(in);
        break;
      case 5:
        world.addRef(in);
        break;
      case 6:
        // below needs at least 1, hence the test for an empty list; addRef and queryInterface make
        // the same test themselves.
        if (!world.refs.empty()) world.release(in.below(static_cast<uint32_t>(world.refs.size())));
        break;
      case 7:
      case 8:
      case 9:
      case 10:
        world.processorCall(in);
        break;
      case 11:
      case 12:
      case 13:
        world.controllerCall(in);
        break;
      default:
        world.entryOrExit(in);
        break;
    }
    // Run after each step, so a handler reference lost or taken twice is caught at the call that
    // caused it and not at the end.
    world.checkHandlers();
  }
  world.finish(in);
  return 0;
}
