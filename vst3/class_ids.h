// The classes a host knows each module by: the mono module's two and the stereo module's two.
// Stored in the platform's identifier layout; saved sessions name them, so they never change.
#pragma once

#include "vst3/abi/uid.h"

namespace ratebound {

inline constexpr vst3::Uid dataPluginCID =
    vst3::makeUid(0x4A6D5E64, 0x248C445B, 0x985E807E, 0x03356D44);
inline constexpr vst3::Uid dataControllerCID =
    vst3::makeUid(0x4BF9905A, 0x515D4F47, 0x97E7FE2A, 0xE5C9789C);
inline constexpr vst3::Uid dataStereoPluginCID =
    vst3::makeUid(0x5DA394CA, 0x19004F72, 0x862E743F, 0xB4699B63);
inline constexpr vst3::Uid dataStereoControllerCID =
    vst3::makeUid(0x09AFE5D5, 0xA17C4683, 0x9319D02B, 0xBD0433EF);

}  // namespace ratebound
