/*
 * Models reference-counted CoreFoundation objects in a map keyed by address, and records misuse as
 * lines of text instead of crashing. The functions in bound act for the module and those after
 * them for the host; both use the same helpers and differ in the Side they pass. make creates an
 * object with one reference, find and findKind check a reference before use, and retainObject and
 * releaseObject change the count. Dead objects stay in the map until reset, so that a late use can
 * still be described. A test reads problems before it calls reset, which clears them.
 */
#include "tests/loaders/macho/core_foundation.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace macho::cf {

namespace {

enum class Kind { string, number, data, dictionary };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::string:
      return "string";
    case Kind::number:
      return "number";
    case Kind::data:
      return "data";
    case Kind::dictionary:
      return "dictionary";
  }
  // Reached only by a value outside the enumeration. With no default in the switch, a compiler can
  // warn when a new kind has no case.
  return "?";
}

const char* sideName(Side side) {
  switch (side) {
    case Side::module:
      return "the module";
    case Side::host:
      return "the host";
    case Side::container:
      return "a container";
  }
  return "?";
}

// One object. A number keeps its value in the form its type has (whole or floating), as
// CoreFoundation does, and converts on the way out.
struct Object {
  // Decides which of the value fields below are in use; the others keep their defaults.
  Kind kind;
  // The side that created the object, not the one that owns it now: retains and releases leave it
  // unchanged.
  Side madeBy;
  uint64_t serial;    // the order of making, for the report
  int64_t count = 1;  // references; 0 = dead
  std::string textValue;
  // Tells whether the number is in real or in whole.
  bool floating = false;
  int64_t whole = 0;
  double real = 0;
  std::vector<uint8_t> byteValue;
  // Each key and value here holds one reference, taken in setEntry and given back when the
  // dictionary dies. Lookup walks the list in order.
  std::vector<std::pair<Ref, Ref>> entries;  // a dictionary's keys and values
  bool isMutable = false;
  int64_t capacity = 0;  // a mutable dictionary's limit, 0 = none
};

// One lock for the whole model: a dictionary's release releases what it holds, under the same
// lock, so it is a recursive one. The module may call from any thread.
std::recursive_mutex mutex;
// The key is the address of the Object itself, which is also the reference handed out. The object
// sits on the heap behind a unique_ptr, so its address holds while the map changes. A dead object
// keeps its entry, so no new object can receive its address before reset.
std::map<Ref, std::unique_ptr<Object>>& objects() {
  static std::map<Ref, std::unique_ptr<Object>> all;
  return all;
}
std::vector<std::string>& problemList() {
  static std::vector<std::string> list;
  return list;
}
uint64_t serial = 0;

void problem(const std::string& line) { problemList().push_back(line); }

// Gives, for example, a dictionary made by the module (#1, 2 entries). It reads the object's
// fields, so it also works on a dead one, whose storage is kept.
std::string describe(const Object& o) {
  std::string what = std::string("a ") + kindName(o.kind) + " made by " + sideName(o.madeBy) +
                     " (#" + std::to_string(o.serial);
  if (o.kind == Kind::string) what += ", \"" + o.textValue + "\"";
  if (o.kind == Kind::dictionary) what += ", " + std::to_string(o.entries.size()) + " entries";
  return what + ")";
}

// The live object behind a reference, or null after reporting why there is none.
Object* find(Ref ref, const char* call) {
  if (!ref) {
    problem(std::string(call) + " was given null (CoreFoundation crashes on it)");
    return nullptr;
  }
  auto found = objects().find(ref);
  if (found == objects().end()) {
    char address[32];
    snprintf(address, sizeof address, "%p", ref);
    problem(std::string(call) + " was given " + address + ", which is no CoreFoundation object");
    return nullptr;
  }
  Object* o = found->second.get();
  // The entry outlives the last release, which is what separates a late use from an address that
  // was never an object.
  if (o->count <= 0) {
    problem(std::string(call) + " was given " + describe(*o) + " after its last release");
    return nullptr;
  }
  return o;
}

// find has already reported a null, unknown or dead reference, so only the wrong kind is added
// here. To callers, a null result means that the problem is on record and they can just return.
Object* findKind(Ref ref, Kind kind, const char* call) {
  Object* o = find(ref, call);
  if (o && o->kind != kind) {
    problem(std::string(call) + " was given " + describe(*o) + ", not a " + kindName(kind));
    return nullptr;
  }
  return o;
}

// The new object starts with one reference, which belongs to the caller. The raw pointer is taken
// before the unique_ptr moves into the map and stays valid, since the move does not move the
// object.
Ref make(Kind kind, Side side, Object** out = nullptr) {
  auto o = std::make_unique<Object>();
  o->kind = kind;
  o->madeBy = side;
  o->serial = ++serial;
  Ref ref = o.get();
  if (out) *out = o.get();
  objects()[ref] = std::move(o);
  return ref;
}

void retainObject(Ref ref, const char* call) {
  if (Object* o = find(ref, call)) ++o->count;
}

// The side only names the culprit in the report of a release too many. It is not compared with
// madeBy, because either side may rightly release a reference to an object the other made.
void releaseObject(Ref ref, Side side, const char* call) {
  if (!ref) {
    problem(std::string(call) + " was given null (CoreFoundation crashes on it)");
    return;
  }
  auto found = objects().find(ref);
  if (found == objects().end()) {
    // Called just for its report: the address is not in the map, so find records it and returns
    // null.
    find(ref, call);
    return;
  }
  Object* o = found->second.get();
  if (o->count <= 0) {
    problem(std::string(sideName(side)) + " released " + describe(*o) +
            " once more after its last release");
    return;
  }
  if (--o->count > 0) return;
  // Dead: what it held is released by it, its storage kept so that a late use is recognised.
  std::vector<std::pair<Ref, Ref>> held;
  // Emptying the dictionary first means the recursion below walks a list of its own, and that a
  // dead dictionary no longer names references it has given up.
  held.swap(o->entries);
  for (const auto& [key, value] : held) {
    // A key or value whose last reference this was dies here too, so nested dictionaries come
    // apart level by level. Something the module or the host still holds just loses one count.
    releaseObject(key, Side::container, "a dying dictionary");
    releaseObject(value, Side::container, "a dying dictionary");
  }
}

// Reports nothing: an address that is no object is simply unequal, unless both references are the
// same.
bool equalObjects(Ref a, Ref b) {
  if (a == b) return true;
  auto fa = objects().find(a), fb = objects().find(b);
  if (fa == objects().end() || fb == objects().end()) return false;
  const Object& x = *fa->second;
  const Object& y = *fb->second;
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case Kind::string:
      return x.textValue == y.textValue;
    case Kind::data:
      return x.byteValue == y.byteValue;
    case Kind::number: {
      const double dx = x.floating ? x.real : static_cast<double>(x.whole);
      const double dy = y.floating ? y.real : static_cast<double>(y.whole);
      // Two whole numbers are compared as integers, because as doubles 2^53 and 2^53 + 1 would be
      // equal. If either is floating, both are compared as doubles, so a whole 2 equals a floating
      // 2.0.
      return x.floating || y.floating ? dx == dy : x.whole == y.whole;
    }
    default:
      return false;  // dictionaries compare by identity here
  }
}

// UTF-8 as CoreFoundation accepts it: well-formed, no surrogates, nothing above U+10FFFF. The
// length in UTF-16 units, or -1.
int64_t utf16Length(std::string_view s) {
  int64_t units = 0;
  // The step is at the end of the body, as a character takes one to four bytes.
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    // The lead byte gives the length n and the top bits of the code point, and each following byte
    // adds six more. E2 82 AC gives n = 3 and cp = 0x02, then 0x82, then 0x20AC, which counts as
    // one unit.
    if (b < 0x80) {
      n = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
      cp = b & 0x07;
    } else {
      // A continuation byte with no lead byte, such as 0x80, ends here, as does 0xF8 and above.
      return -1;
    }
    // Must come before the continuation bytes are read, or a sequence cut short would read past
    // the end.
    if (i + n > s.size()) return -1;
    for (size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return -1;
      cp = cp << 6 | (c & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. It refuses overlong forms: C0 80
    // decodes to 0, which is below 0x80.
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    // Code points from 0x10000 up take a surrogate pair in UTF-16, hence two units.
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  return units;
}

constexpr uint32_t encodingUtf8 = 0x08000100u;
constexpr uint32_t encodingAscii = 0x0600u;

Ref makeString(Side side, std::string_view bytes, uint32_t encoding, const char* call) {
  // An encoding the model does not know is a problem for the report, while bytes that do not fit a
  // known one just give null, as a caller may meet that in normal use.
  if (encoding != encodingUtf8 && encoding != encodingAscii) {
    problem(std::string(call) + " with an encoding other than UTF-8 or ASCII");
    return nullptr;
  }
  if (utf16Length(bytes) < 0) return nullptr;  // not valid in the encoding: CF answers null
  // Valid UTF-8 may still hold bytes with the top bit set, which ASCII has not, so ASCII needs
  // this second check.
  if (encoding == encodingAscii &&
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }))
    return nullptr;
  Object* o;
  Ref ref = make(Kind::string, side, &o);
  o->textValue = std::string(bytes);
  return ref;
}

// The CFNumberType sizes and kinds: 1-4 SInt8..SInt64, 5-6 Float32/64, 7 char, 8 short, 9 int,
// 10 long, 11 long long, 12 float, 13 double, 14 CFIndex, 15 NSInteger, 16 CGFloat (double).
struct NumberType {
  size_t size;
  bool floating;
};
bool numberType(int64_t type, NumberType* t) {
  static const NumberType types[] = {
      {1, false}, {2, false}, {4, false}, {8, false}, {4, true}, {8, true},  {1, false}, {2, false},
      {4, false}, {8, false}, {8, false}, {4, true},  {8, true}, {8, false}, {8, false}, {8, true}};
  // The table starts at type 1, so this check keeps the index type - 1 inside it. Type 4 reads
  // types[3], eight bytes and not floating.
  if (type < 1 || type > 16) return false;
  *t = types[type - 1];
  return true;
}

Ref makeNumber(Side side, int64_t type, const void* value, const char* call) {
  NumberType t;
  // Both checks come before make, so a refused call leaves no object behind to be reported as
  // alive.
  if (!numberType(type, &t)) {
    problem(std::string(call) + " with the unknown CFNumberType " + std::to_string(type));
    return nullptr;
  }
  if (!value) {
    problem(std::string(call) + " was given no value (CoreFoundation crashes on it)");
    return nullptr;
  }
  Object* o;
  Ref ref = make(Kind::number, side, &o);
  o->floating = t.floating;
  if (t.floating) {
    if (t.size == 4) {
      float f;
      memcpy(&f, value, 4);
      o->real = f;
    } else {
      memcpy(&o->real, value, 8);
    }
  } else {
    // Reading through a signed type of the right width extends the sign: the single byte 0xFF
    // becomes -1, not 255. The default case is the eight-byte one.
    switch (t.size) {
      case 1: {
        int8_t v;
        memcpy(&v, value, 1);
        o->whole = v;
        break;
      }
      case 2: {
        int16_t v;
        memcpy(&v, value, 2);
        o->whole = v;
        break;
      }
      case 4: {
        int32_t v;
        memcpy(&v, value, 4);
        o->whole = v;
        break;
      }
      default:
        memcpy(&o->whole, value, 8);
    }
  }
  return ref;
}

// CFNumberGetValue: the value converted to the type asked for, true only when nothing was lost.
bool numberValue(const Object& o, int64_t type, void* out) {
  // For a known type the output is written even when the result is false, so false means that the
  // value changed on the way, not that nothing arrived.
  NumberType t;
  if (!numberType(type, &t)) return false;
  if (t.floating) {
    const double d = o.floating ? o.real : static_cast<double>(o.whole);
    if (t.size == 4) {
      const auto f = static_cast<float>(d);
      memcpy(out, &f, 4);
      // NaN never equals itself, so it is let through by name. A double 0.1 comes out rounded to
      // float and returns false, while 0.5 returns true.
      return std::isnan(d) || static_cast<double>(f) == d;
    }
    memcpy(out, &d, 8);
    // A whole number beyond 2^53 may not fit a double: 2^53 + 1 becomes 2^53, and converting back
    // shows the difference.
    return o.floating || static_cast<int64_t>(d) == o.whole;
  }
  int64_t whole = o.whole;
  bool exact = true;
  if (o.floating) {
    // Written as a negated range so that NaN fails it as well. The limits lie just inside the
    // int64_t range, about 9.22e18, because casting a double outside that range is undefined. Such
    // values are written as 0.
    if (!(o.real >= -9.2e18 && o.real <= 9.2e18)) {
      whole = 0;
      exact = false;
    } else {
      whole = static_cast<int64_t>(o.real);
      // A fraction is cut off and makes the result inexact: 2.5 gives 2 and false.
      exact = static_cast<double>(whole) == o.real;
    }
  }
  const int64_t bits = static_cast<int64_t>(t.size) * 8;
  // At 64 bits any int64_t fits, and the shift below would overflow.
  if (bits < 64) {
    // For one byte the range is -128 to 127. A value of 300 is outside it, so the result is false,
    // and the cast below writes its low byte, 44.
    const int64_t low = -(int64_t{1} << (bits - 1)), high = (int64_t{1} << (bits - 1)) - 1;
    if (whole < low || whole > high) exact = false;
  }
  switch (t.size) {
    case 1: {
      const auto v = static_cast<int8_t>(whole);
      memcpy(out, &v, 1);
      break;
    }
    case 2: {
      const auto v = static_cast<int16_t>(whole);
      memcpy(out, &v, 2);
      break;
    }
    case 4: {
      const auto v = static_cast<int32_t>(whole);
      memcpy(out, &v, 4);
      break;
    }
    default:
      memcpy(out, &whole, 8);
  }
  return exact;
}

Object* dictionaryFor(Ref ref, const char* call) { return findKind(ref, Kind::dictionary, call); }

void setEntry(Object* d, Ref key, Ref value, const char* call) {
  // Both references are checked before anything changes, so a bad value cannot leave a key without
  // a partner. The dictionary takes references of its own; the caller keeps those it had.
  if (!find(key, call) || !find(value, call)) return;
  for (auto& [k, v] : d->entries)
    if (equalObjects(k, key)) {
      // CoreFoundation keeps the key it has and replaces the value.
      retainObject(value, call);
      // The new value is retained before the old one is released. If both are the same object and
      // the dictionary holds its last reference, the count goes 1, 2, 1; the other order would
      // kill it.
      const Ref old = v;
      v = value;
      releaseObject(old, Side::container, call);
      return;
    }
  // Reached only for a new key, so replacing a value still works in a full dictionary.
  if (d->capacity > 0 && static_cast<int64_t>(d->entries.size()) >= d->capacity) {
    problem(std::string(call) + " beyond the dictionary's capacity");
    return;
  }
  retainObject(key, call);
  retainObject(value, call);
  d->entries.emplace_back(key, value);
}

// The callbacks take the lock themselves, since they can be called through the tables from
// outside. The model's own dictionaries do not go through them: setEntry and releaseObject change
// the counts directly.
const void* callbackRetain(Ref, const void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  retainObject(value, "a CFType callback's retain");
  return value;
}
void callbackRelease(Ref, const void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  releaseObject(value, Side::container, "a CFType callback's release");
}
uint8_t callbackEqual(const void* a, const void* b) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return equalObjects(a, b) ? 1 : 0;
}
uint64_t callbackHash(const void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto found = objects().find(value);
  if (found == objects().end()) return 0;
  const Object& o = *found->second;
  return o.kind == Kind::string ? std::hash<std::string>()(o.textValue)
                                : reinterpret_cast<uintptr_t>(value);
}

}  // namespace

namespace bound {

// CFDictionaryCreateMutable compares the addresses of this table and the next one, so a copy with
// the same contents is not accepted.
const CallBacks kCFTypeDictionaryKeyCallBacks = {0,       callbackRetain, callbackRelease,
                                                 nullptr, callbackEqual,  callbackHash};
const CallBacks kCFTypeDictionaryValueCallBacks = {0,       callbackRetain, callbackRelease,
                                                   nullptr, callbackEqual,  nullptr};

Ref CFRetain(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  retainObject(object, "CFRetain");
  return object;
}

void CFRelease(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  releaseObject(object, Side::module, "CFRelease");
}

uint64_t CFGetTypeID(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // find is called first for its report, as typeId says nothing about a bad reference. typeId then
  // locks again, which the recursive mutex allows.
  Object* o = find(object, "CFGetTypeID");
  return o ? typeId(object) : 0;
}

uint64_t CFDictionaryGetTypeID() { return dictionaryTypeId; }
uint64_t CFNumberGetTypeID() { return numberTypeId; }
uint64_t CFDataGetTypeID() { return dataTypeId; }
uint64_t CFStringGetTypeID() { return stringTypeId; }

void* CFDictionaryCreateMutable(Ref, int64_t capacity, const void* keyCallBacks,
                                const void* valueCallBacks) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Dictionaries here always retain, release and compare as the CFType callbacks do. Other
  // callbacks, null included, would ask for behaviour the model lacks, so they are refused.
  if (keyCallBacks != &kCFTypeDictionaryKeyCallBacks ||
      valueCallBacks != &kCFTypeDictionaryValueCallBacks) {
    problem("CFDictionaryCreateMutable with callbacks other than the CFType ones");
    return nullptr;
  }
  if (capacity < 0) {
    problem("CFDictionaryCreateMutable with a negative capacity");
    return nullptr;
  }
  Object* o;
  Ref ref = make(Kind::dictionary, Side::module, &o);
  o->isMutable = true;
  o->capacity = capacity;
  return const_cast<void*>(ref);
}

void CFDictionarySetValue(void* dictionary, const void* key, const void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* d = dictionaryFor(dictionary, "CFDictionarySetValue");
  if (!d) return;
  if (!d->isMutable) {
    problem("CFDictionarySetValue on an immutable dictionary");
    return;
  }
  setEntry(d, key, value, "CFDictionarySetValue");
}

// The value comes back without a new reference, so a caller that keeps it past the entry's life
// must retain it. A missing key gives null without a report; a null or dead key is reported.
const void* CFDictionaryGetValue(Ref dictionary, const void* key) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* d = dictionaryFor(dictionary, "CFDictionaryGetValue");
  if (!d || !find(key, "CFDictionaryGetValue")) return nullptr;
  for (const auto& [k, v] : d->entries)
    if (equalObjects(k, key)) return v;
  return nullptr;
}

Ref CFNumberCreate(Ref, int64_t type, const void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return makeNumber(Side::module, type, value, "CFNumberCreate");
}

uint8_t CFNumberGetValue(Ref number, int64_t type, void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(number, Kind::number, "CFNumberGetValue");
  if (!o) return 0;
  NumberType t;
  // The type and the pointer are checked here so that misuse is reported. After that, a 0 means a
  // lossy conversion, which is no problem for the report.
  if (!numberType(type, &t)) {
    problem("CFNumberGetValue with the unknown CFNumberType " + std::to_string(type));
    return 0;
  }
  if (!value) {
    problem("CFNumberGetValue was given nowhere to write (CoreFoundation crashes on it)");
    return 0;
  }
  return numberValue(*o, type, value) ? 1 : 0;
}

Ref CFDataCreate(Ref, const uint8_t* bytes, int64_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // No bytes are allowed with length 0, which makes an empty object. Otherwise the bytes are
  // copied, so the caller's buffer may go away afterwards.
  if (length < 0 || (length > 0 && !bytes)) {
    problem("CFDataCreate with a negative length or no bytes");
    return nullptr;
  }
  Object* o;
  Ref ref = make(Kind::data, Side::module, &o);
  o->byteValue.assign(bytes, bytes + length);
  return ref;
}

// The pointer leads into the object's own storage, so the caller must not free it. For empty data
// it may be null, so the length is what tells empty data from failure.
const uint8_t* CFDataGetBytePtr(Ref data) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(data, Kind::data, "CFDataGetBytePtr");
  return o ? o->byteValue.data() : nullptr;
}

int64_t CFDataGetLength(Ref data) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(data, Kind::data, "CFDataGetLength");
  return o ? static_cast<int64_t>(o->byteValue.size()) : 0;
}

Ref CFStringCreateWithCString(Ref, const char* text, uint32_t encoding) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (!text) {
    problem("CFStringCreateWithCString was given null (CoreFoundation crashes on it)");
    return nullptr;
  }
  return makeString(Side::module, text, encoding, "CFStringCreateWithCString");
}

uint8_t CFStringGetCString(Ref string, char* buffer, int64_t size, uint32_t encoding) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(string, Kind::string, "CFStringGetCString");
  if (!o) return 0;
  if (encoding != encodingUtf8 && encoding != encodingAscii) {
    problem("CFStringGetCString with an encoding other than UTF-8 or ASCII");
    return 0;
  }
  if (!buffer || size <= 0) return 0;
  // The text is stored as UTF-8 whatever encoding it was made with, so one non-ASCII byte makes an
  // ASCII copy impossible.
  if (encoding == encodingAscii &&
      std::any_of(o->textValue.begin(), o->textValue.end(), [](char c) { return c & 0x80; }))
    return 0;
  // The size has to cover the closing zero: "abc" needs 4. A buffer too small is left untouched
  // rather than given a cut-off text.
  if (static_cast<int64_t>(o->textValue.size()) + 1 > size) return 0;
  memcpy(buffer, o->textValue.c_str(), o->textValue.size() + 1);
  return 1;
}

}  // namespace bound

Ref createString(std::string_view utf8) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return makeString(Side::host, utf8, encodingUtf8, "the host's createString");
}

Ref createInteger(int64_t value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Type 4 is the eight-byte whole number in the table above, so the value is kept in full.
  return makeNumber(Side::host, 4, &value, "the host's createInteger");
}

Ref createNumber(int64_t cfNumberType, const void* value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return makeNumber(Side::host, cfNumberType, value, "the host's createNumber");
}

Ref createData(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o;
  Ref ref = make(Kind::data, Side::host, &o);
  o->byteValue = bytes;
  return ref;
}

Ref createDictionary() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o;
  Ref ref = make(Kind::dictionary, Side::host, &o);
  o->isMutable = true;
  return ref;
}

void setValue(Ref dictionary, std::string_view key, Ref value) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* d = dictionaryFor(dictionary, "the host's setValue");
  if (!d) return;
  // The key string is temporary. For a new entry setEntry retains it, so the release below takes
  // its count from 2 to 1 and the dictionary alone holds it. If an equal key is there already,
  // that one stays and this one dies.
  Ref k = createString(key);
  setEntry(d, k, value, "the host's setValue");
  releaseObject(k, Side::host, "the host's setValue");
}

void retain(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  retainObject(object, "the host's retain");
}

void release(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  releaseObject(object, Side::host, "the host's release");
}

// Answers 0 for an unknown or dead reference and records no problem, so the host may use it to
// probe.
uint64_t typeId(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto found = objects().find(object);
  if (found == objects().end() || found->second->count <= 0) return 0;
  switch (found->second->kind) {
    case Kind::string:
      return stringTypeId;
    case Kind::number:
      return numberTypeId;
    case Kind::data:
      return dataTypeId;
    case Kind::dictionary:
      return dictionaryTypeId;
  }
  return 0;
}

int64_t retainCount(Ref object) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  auto found = objects().find(object);
  return found == objects().end() ? 0 : found->second->count;
}

std::optional<std::string> text(Ref string) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(string, Kind::string, "the host's text");
  if (!o) return std::nullopt;
  return o->textValue;
}

std::optional<std::vector<uint8_t>> bytes(Ref data) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(data, Kind::data, "the host's bytes");
  if (!o) return std::nullopt;
  return o->byteValue;
}

std::optional<int64_t> integer(Ref number) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* o = findKind(number, Kind::number, "the host's integer");
  if (!o) return std::nullopt;
  int64_t v;
  if (!numberValue(*o, 4, &v)) return std::nullopt;
  return v;
}

// Compares the text directly, without making a key object that would use up a serial number. The
// result is borrowed from the dictionary, as with CFDictionaryGetValue.
Ref value(Ref dictionary, std::string_view key) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  Object* d = dictionaryFor(dictionary, "the host's value");
  if (!d) return nullptr;
  for (const auto& [k, v] : d->entries) {
    auto found = objects().find(k);
    if (found != objects().end() && found->second->kind == Kind::string &&
        found->second->textValue == key)
      return v;
  }
  return nullptr;
}

std::vector<std::string> keys(Ref dictionary) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  std::vector<std::string> names;
  Object* d = dictionaryFor(dictionary, "the host's keys");
  if (!d) return names;
  for (const auto& entry : d->entries) {
    auto found = objects().find(entry.first);
    if (found != objects().end() && found->second->kind == Kind::string)
      names.push_back(found->second->textValue);
  }
  // Sorted so that a test's expectation does not depend on the order of insertion. Keys that are
  // not strings are left out.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> problems(bool atEnd) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Works on a copy, so the lines about live objects are not added to the stored list, and a
  // second call does not repeat them.
  std::vector<std::string> list = problemList();
  if (atEnd) {
    std::vector<const Object*> alive;
    for (const auto& [ref, o] : objects())
      if (o->count > 0) alive.push_back(o.get());
    // The map is ordered by address, which can differ from run to run; the order of making gives a
    // steady report.
    std::sort(alive.begin(), alive.end(),
              [](const Object* a, const Object* b) { return a->serial < b->serial; });
    for (const Object* o : alive)
      list.push_back(describe(*o) + " is still alive, with " + std::to_string(o->count) +
                     (o->count == 1 ? " reference" : " references"));
  }
  return list;
}

// Frees the storage of dead and live objects alike, so a pointer from CFDataGetBytePtr is no
// longer valid afterwards.
void reset() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Objects still alive are forgotten too: reported once, they do not fail the next test. Any
  // later use of one is then reported as a use of no object.
  objects().clear();
  problemList().clear();
  serial = 0;  // numbers in reports count from each test's start
}

// Counts objects, not references, and passes over the dead ones, which the map still holds.
size_t liveObjects() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return static_cast<size_t>(std::count_if(objects().begin(), objects().end(),
                                           [](const auto& e) { return e.second->count > 0; }));
}

size_t liveObjects(Side madeBy) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return static_cast<size_t>(std::count_if(objects().begin(), objects().end(), [&](const auto& e) {
    return e.second->count > 0 && e.second->madeBy == madeBy;
  }));
}

}  // namespace macho::cf
