// The product as every format names it to hosts: its name and its vendor. Macros, so that a
// format that needs another text encoding can join them to a prefix (u"" for UTF-16) and the
// texts cannot drift apart.
#pragma once

#define RATEBOUND_PRODUCT_NAME "Quillstone slew-rate limiter example"

// The vendor leaves no public address of its own; these use the reserved .example domain so
// that they can never reach a real party.
#define RATEBOUND_VENDOR_NAME "Kelvaris"
#define RATEBOUND_VENDOR_URL "https://kelvaris.example"
#define RATEBOUND_VENDOR_EMAIL "support@kelvaris.example"
