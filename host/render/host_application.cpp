#include "host/render/host_application.h"

#include <string.h>

namespace render {

namespace {

constexpr char16_t hostName[] = u"ratebound-render";

// The host object outlives every plug-in instance, so it counts nothing.
uint32_t hostApplicationCount(IHostApplication*) { return 1; }

const IHostApplicationVtbl hostApplicationVtbl = {
    [](IHostApplication* self, const char* iid, void** obj) {
      if (vst3::uidEqual(iid, vst3::iidFUnknown) || vst3::uidEqual(iid, iidIHostApplication)) {
        *obj = self;
        return vst3::kResultOk;
      }
      *obj = nullptr;
      return vst3::kNoInterface;
    },
    hostApplicationCount,
    hostApplicationCount,
    [](IHostApplication*, vst3::char16* name) {
      if (name == nullptr) return vst3::kInvalidArgument;
      memcpy(name, hostName, sizeof(hostName));
      return vst3::kResultOk;
    },
    // No messages or attribute lists: nothing in this host connects controller and processor.
    [](IHostApplication*, char*, char*, void** obj) {
      if (obj != nullptr) *obj = nullptr;
      return vst3::kNoInterface;
    },
};

}  // namespace

HostApplication::HostApplication() : vtbl(&hostApplicationVtbl) {}

}  // namespace render
