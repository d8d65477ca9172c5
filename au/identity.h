// The component's codes, with the type 'aufx' the triple that names it in every project, preset
// and validator run: fixed for good once released. Macros, so that the build writes the same
// characters into the Info.plist (bundle/au.cmake reads them from here).
#pragma once

#define RATEBOUND_AU_SUBTYPE "rtbd"
#define RATEBOUND_AU_MANUFACTURER "Klvr"
