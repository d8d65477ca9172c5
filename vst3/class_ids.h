// The two classes a host knows this module by. Stored in the platform's identifier layout.
#pragma once

#include "vst3/abi/uid.h"

namespace ratebound {

inline constexpr vst3::Uid dataPluginCID =
    vst3::makeUid(0x4A6D5E64, 0x248C445B, 0x985E807E, 0x03356D44);
inline constexpr vst3::Uid dataControllerCID =
    vst3::makeUid(0x4BF9905A, 0x515D4F47, 0x97E7FE2A, 0xE5C9789C);

}  // namespace ratebound
