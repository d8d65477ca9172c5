// --info: what a module reports about itself, the way a host's plug-in scanner lists it.
#pragma once

#include <stdio.h>

#include <string>

#include "host/module_loader.h"
#include "host/render/host_application.h"

namespace render {

// Factory, classes, the processor's buses and the controller's parameters. Throws RenderError
// (plug-in) when no instance can be made.
void printModuleInfo(const loader::LoadedModule& module, const std::string& bundlePath,
                     HostApplication& host, FILE* out);

}  // namespace render
