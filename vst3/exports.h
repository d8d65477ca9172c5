// The functions a host finds in the module by name. Everything else stays hidden.
#pragma once

#if defined(_WIN32)
#define RATEBOUND_EXPORT  // the .def file in bundle/ names the Windows exports
#else
#define RATEBOUND_EXPORT __attribute__((visibility("default")))
#endif

namespace vst3 {
struct IPluginFactory3;
}

extern "C" {
RATEBOUND_EXPORT vst3::IPluginFactory3* GetPluginFactory();
#if defined(__APPLE__)
RATEBOUND_EXPORT bool bundleEntry(void* bundleRef);  // the CFBundleRef, unused
RATEBOUND_EXPORT bool bundleExit();
#elif !defined(_WIN32)
RATEBOUND_EXPORT bool ModuleEntry(void* sharedLibraryHandle);  // the dlopen handle, unused
RATEBOUND_EXPORT bool ModuleExit();
#endif
}
