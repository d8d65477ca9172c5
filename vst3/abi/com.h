// Whether this build speaks VST3 with Windows' COM conventions: the GUID byte order of
// identifiers and HRESULT result codes. Windows modules and hosts do; so does a test host on
// another system that loads Windows modules through a test loader (tests/loaders/pe/), which
// its build says with RATEBOUND_WINDOWS_MODULE_HOST.
#pragma once

#if defined(_WIN32) || defined(RATEBOUND_WINDOWS_MODULE_HOST)
#define RATEBOUND_VST3_COM 1
#else
#define RATEBOUND_VST3_COM 0
#endif
