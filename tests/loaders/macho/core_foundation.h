// The test loader's CoreFoundation: a small object model (strings, numbers, data and
// dictionaries, each with its retain count) behind the stand-ins of the CF functions and data a
// module imports, and the ledger that lets a test check ownership. Every object, made by the module
// through its imports or by the test host through the calls below, is recorded with who made it;
// a released object stays recorded as dead (its memory is not reused), so a second release, or
// any use after the last, is seen and reported instead of reading freed memory. Apple's
// CoreFoundation crashes on a null object; here the call is refused and reported the same way.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace macho::cf {

using Ref = const void*;

// Who made an object, retained or released it: the loaded module through its imports, the test
// host through this interface, or a dictionary holding it.
enum class Side { module, host, container };

// The CFTypeIDs the stand-ins answer (Apple's numbers differ between releases; a module compares
// with what the *GetTypeID calls return, never with a constant).
inline constexpr uint64_t stringTypeId = 7;
inline constexpr uint64_t dictionaryTypeId = 18;
inline constexpr uint64_t dataTypeId = 20;
inline constexpr uint64_t numberTypeId = 22;

// The test host's side. Each Create returns +1, owned by the host, which releases it.
Ref createString(std::string_view utf8);
Ref createInteger(int64_t value);  // a 64-bit CFNumber, as a plist read back from disk holds
Ref createNumber(int64_t cfNumberType, const void* value);  // as CFNumberCreate
Ref createData(const std::vector<uint8_t>& bytes);
Ref createDictionary();  // mutable, with the CFType callbacks: it retains what it holds
void setValue(Ref dictionary, std::string_view key, Ref value);  // the key made and dropped here
void retain(Ref object);
void release(Ref object);

// Reading what the module handed over; each refuses (and reports) what is not of its kind.
uint64_t typeId(Ref object);  // 0 for an object the ledger does not know or has seen die
int64_t retainCount(Ref object);
std::optional<std::string> text(Ref string);
std::optional<std::vector<uint8_t>> bytes(Ref data);
std::optional<int64_t> integer(Ref number);       // the value, if it is a whole number
Ref value(Ref dictionary, std::string_view key);  // borrowed, or null
std::vector<std::string> keys(Ref dictionary);    // the string keys, sorted

// The ledger. problems() lists, one line each, what went wrong since the last reset: an object
// released more often than retained, a null or unknown object passed in, a dead one used, a call
// outside what the stand-ins model; with `atEnd` also every object still alive, with who made it.
// A test ends with problems(true) empty, then reset(), which forgets every object and problem,
// so that one test's mistakes are not reported again by the next.
std::vector<std::string> problems(bool atEnd);
void reset();
size_t liveObjects();             // made by anyone, not yet released to 0
size_t liveObjects(Side madeBy);  // of those, made by one side

// What the loader binds a module's CoreFoundation imports to (listed in stand_ins.cpp's table),
// under Apple's names and with its calling convention: CFIndex and CFNumberType as int64_t,
// CFTypeID as uint64_t, Boolean as uint8_t, every object as a plain pointer. The allocator is
// always ignored: a module passes null (kCFAllocatorDefault) and imports no allocator.
namespace bound {
Ref CFRetain(Ref object);
void CFRelease(Ref object);
uint64_t CFGetTypeID(Ref object);
uint64_t CFDictionaryGetTypeID();
uint64_t CFNumberGetTypeID();
uint64_t CFDataGetTypeID();
uint64_t CFStringGetTypeID();
void* CFDictionaryCreateMutable(Ref allocator, int64_t capacity, const void* keyCallBacks,
                                const void* valueCallBacks);
void CFDictionarySetValue(void* dictionary, const void* key, const void* value);
const void* CFDictionaryGetValue(Ref dictionary, const void* key);
Ref CFNumberCreate(Ref allocator, int64_t type, const void* value);
uint8_t CFNumberGetValue(Ref number, int64_t type, void* value);
Ref CFDataCreate(Ref allocator, const uint8_t* bytes, int64_t length);
const uint8_t* CFDataGetBytePtr(Ref data);
int64_t CFDataGetLength(Ref data);
Ref CFStringCreateWithCString(Ref allocator, const char* text, uint32_t encoding);
uint8_t CFStringGetCString(Ref string, char* buffer, int64_t size, uint32_t encoding);

// The CFType callback tables, imported as data: a dictionary made with them retains what it
// holds. Only these tables are handled; any other is refused.
struct CallBacks {
  int64_t version;
  const void* (*retain)(Ref allocator, const void* value);
  void (*release)(Ref allocator, const void* value);
  Ref (*copyDescription)(const void* value);
  uint8_t (*equal)(const void* a, const void* b);
  uint64_t (*hash)(const void* value);  // not part of the value table (40 bytes)
};
extern const CallBacks kCFTypeDictionaryKeyCallBacks;
extern const CallBacks kCFTypeDictionaryValueCallBacks;
}  // namespace bound

}  // namespace macho::cf
