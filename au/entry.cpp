#include "au/exports.h"
#include "au/factory.h"

// Every description the host found is this component's: the Info.plist offers only one.
au::AudioComponentPlugInInterface* RateboundAUFactory(const au::AudioComponentDescription*) {
  return ratebound::auCreateInstance();
}
