// 16-byte identifiers of interfaces and classes, in the byte order of the platform.
#pragma once

#include <stdint.h>
#include <string.h>

#include "vst3/abi/com.h"

namespace vst3 {

// A TUID as it lies in memory. Hosts pass identifiers as pointers to these 16 bytes.
struct Uid {
  char bytes[16];
};
static_assert(sizeof(Uid) == 16 && alignof(Uid) == 1);

// Builds an identifier from the four 32-bit words it is written as. Windows hosts lay the first
// eight bytes out as a COM GUID (Data1, Data2, Data3 little-endian); everywhere else every word
// is stored most significant byte first. The last eight bytes are the same on both.
constexpr Uid makeUid(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  Uid id{};
  auto put = [&id](int at, uint32_t word, int shift) {
    id.bytes[at] = static_cast<char>((word >> shift) & 0xFFu);
  };
#if RATEBOUND_VST3_COM
  put(0, w1, 0), put(1, w1, 8), put(2, w1, 16), put(3, w1, 24);
  put(4, w2, 16), put(5, w2, 24), put(6, w2, 0), put(7, w2, 8);
#else
  put(0, w1, 24), put(1, w1, 16), put(2, w1, 8), put(3, w1, 0);
  put(4, w2, 24), put(5, w2, 16), put(6, w2, 8), put(7, w2, 0);
#endif
  for (int i = 0; i < 4; ++i) {
    put(8 + i, w3, 24 - 8 * i);
    put(12 + i, w4, 24 - 8 * i);
  }
  return id;
}

// Identifiers are equal only when all 16 bytes are: no prefix match, no layout conversion.
inline bool uidEqual(const char* a, const Uid& b) { return memcmp(a, b.bytes, 16) == 0; }

inline constexpr Uid iidFUnknown = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr Uid iidIPluginBase = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr Uid iidIPluginFactory = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Uid iidIPluginFactory2 = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Uid iidIPluginFactory3 = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Uid iidIComponent = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Uid iidIAudioProcessor = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Uid iidIProcessContextRequirements =
    makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Uid iidIEditController = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Uid iidIMidiMapping = makeUid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr Uid iidIBStream = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Uid iidIParameterChanges = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Uid iidIParamValueQueue = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr Uid iidIComponentHandler = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

}  // namespace vst3
