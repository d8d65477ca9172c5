// The keys of the ClassInfo dictionary, the state hosts save with a project as a property list.
// CoreFoundation strings are made from these at run time.
#pragma once

#include <stdint.h>

namespace au {

inline constexpr const char* kClassInfoVersionKey = "version";            // CFNumber, 0
inline constexpr const char* kClassInfoTypeKey = "type";                  // CFNumber, the type code
inline constexpr const char* kClassInfoSubtypeKey = "subtype";            // CFNumber
inline constexpr const char* kClassInfoManufacturerKey = "manufacturer";  // CFNumber
inline constexpr const char* kClassInfoDataKey = "data";                  // CFData, the unit's own
inline constexpr const char* kClassInfoNameKey = "name";                  // CFString, the preset name
inline constexpr const char* kClassInfoPresetNumberKey = "preset-number";
inline constexpr const char* kClassInfoRenderQualityKey = "render-quality";
inline constexpr const char* kClassInfoCPULoadKey = "cpu-load";
inline constexpr const char* kClassInfoElementNameKey = "element-name";
inline constexpr const char* kClassInfoExternalFileRefs = "file-references";
inline constexpr const char* kClassInfoPartKey = "part";  // a part preset, not a unit's state
// Other plug-in formats' data, when a host wraps them as Audio Units.
inline constexpr const char* kClassInfoVSTDataKey = "vstdata";
inline constexpr const char* kClassInfoVSTPresetKey = "vstpreset";
inline constexpr const char* kClassInfoMASDataKey = "masdata";

// The version a ClassInfo dictionary holds; any other is refused.
inline constexpr int32_t kClassInfoVersion = 0;

}  // namespace au
