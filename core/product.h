// What every format tells hosts about the product and its maker. Macros, so that a format can
// join them to the prefix of its own string type (u"" for VST3's UTF-16 texts).
#pragma once

#define RATEBOUND_PRODUCT_NAME "Quillstone slew-rate limiter example"
// The stereo plug-in beside the mono one, in the formats that offer both.
#define RATEBOUND_STEREO_PRODUCT_NAME RATEBOUND_PRODUCT_NAME " (stereo)"
#define RATEBOUND_VENDOR_NAME "Kelvaris"
// The vendor leaves no public address of its own; these use the reserved .example domain so
// that they can never reach a real party.
#define RATEBOUND_VENDOR_URL "https://kelvaris.example"
#define RATEBOUND_VENDOR_EMAIL "support@kelvaris.example"
