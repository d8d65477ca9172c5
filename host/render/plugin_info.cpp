/*
 * Prints a text report on a module: its paths, the factory's own details, its classes, then the
 * buses, processing abilities and parameters of a live plug-in. printModuleInfo calls the helpers
 * in that order. The first part needs only the factory; for the rest it builds a temporary
 * PluginInstance, which is initialized but not started. If that instance can't be made, the
 * exception leaves the lines already printed in the output.
 */
#include "host/render/plugin_info.h"

#include <string.h>

#include "host/class_catalogue.h"
#include "host/render/number_format.h"
#include "host/render/plugin_instance.h"

namespace render {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A class that can't be described still gets a line, so the numbers in brackets stay the factory's
// own indices.
void printClasses(vst3::IPluginFactory3* factory, FILE* out) {
  const int32_t count = factory->vtbl->countClasses(factory);
  fprintf(out, "Classes: %d\n", count);
  for (int32_t i = 0; i < count; ++i) {
    const std::optional<loader::ClassDescription> c = loader::describeClass(factory, i);
    if (!c) {
      fprintf(out, "  [%d] (no description)\n", i);
      continue;
    }
    fprintf(out, "  [%d] %s\n", i, quoted(c->name).c_str());
    fprintf(out, "      category       %s\n", c->category.c_str());
    fprintf(out, "      class ID       %s\n", c->cid.c_str());
    // The string made by to_string is a temporary that lives until the whole fprintf call ends, so
    // its c_str() is still valid while it is printed.
    fprintf(out, "      cardinality    %s\n",
            c->cardinality == vst3::kManyInstances ? "many instances"
                                                   : std::to_string(c->cardinality).c_str());
    fprintf(out, "      flags          %u%s\n", c->classFlags,
            (c->classFlags & vst3::kClassFlagDistributable) ? " (distributable)" : "");
    fprintf(out, "      sub-categories %s\n",
            c->subCategories.empty() ? "(none)" : c->subCategories.c_str());
    fprintf(out, "      vendor         %s\n",
            c->vendor.empty() ? "(the factory's)" : c->vendor.c_str());
    fprintf(out, "      version        %s\n", c->version.c_str());
    fprintf(out, "      SDK version    %s\n", c->sdkVersion.c_str());
  }
}

const char* busTypeName(vst3::BusType type) {
  return type == vst3::kMain ? "main" : type == vst3::kAux ? "aux" : "other";
}

void printBuses(vst3::IComponent* component, FILE* out) {
  fprintf(out, "Buses:\n");
  // All four combinations are asked for in a fixed order, and one without buses is listed as
  // "none" instead of being left out.
  const struct {
    vst3::MediaType type;
    vst3::BusDirection dir;
    const char* label;
  } kinds[] = {{vst3::kAudio, vst3::kInput, "audio input"},
               {vst3::kAudio, vst3::kOutput, "audio output"},
               {vst3::kEvent, vst3::kInput, "event input"},
               {vst3::kEvent, vst3::kOutput, "event output"}};
  for (const auto& kind : kinds) {
    const int32_t count = component->vtbl->getBusCount(component, kind.type, kind.dir);
    if (count <= 0) {
      fprintf(out, "  %-13s none\n", kind.label);
      continue;
    }
    for (int32_t i = 0; i < count; ++i) {
      vst3::BusInfo bus;
      // Zeroed first, so that a field the plug-in leaves unset prints as zero or empty text rather
      // than as stray memory.
      memset(&bus, 0, sizeof bus);
      if (component->vtbl->getBusInfo(component, kind.type, kind.dir, i, &bus) != vst3::kResultOk) {
        fprintf(out, "  %-13s %d: (no description)\n", kind.label, i);
        continue;
      }
      fprintf(out, "  %-13s %d: %s, %d channel%s, %s%s\n", kind.label, i,
              quoted(loader::textFromUtf16(bus.name, 128)).c_str(), bus.channelCount,
              bus.channelCount == 1 ? "" : "s", busTypeName(bus.busType),
              (bus.flags & vst3::kBusDefaultActive) ? ", active by default" : "");
    }
  }
}

// Called before any sample rate is set, so latency and tail are what the plug-in reports right
// after initialization. Both are unsigned: VST3's infinite tail prints as 4294967295.
void printProcessing(vst3::IAudioProcessor* processor, FILE* out) {
  const bool s32 =
      processor->vtbl->canProcessSampleSize(processor, vst3::kSample32) == vst3::kResultOk;
  const bool s64 =
      processor->vtbl->canProcessSampleSize(processor, vst3::kSample64) == vst3::kResultOk;
  fprintf(out, "Processing: samples %s%s%s, latency %u samples, tail %u samples\n",
          s32 ? "32-bit" : "", s32 && s64 ? " and " : "", s64 ? "64-bit" : "",
          processor->vtbl->getLatencySamples(processor),
          processor->vtbl->getTailSamples(processor));
}

void printParameters(const PluginInstance& instance, FILE* out) {
  vst3::IEditController* controller = instance.controller();
  const int32_t count = controller->vtbl->getParameterCount(controller);
  fprintf(out, "Parameters: %d\n", count);
  for (int32_t i = 0; i < count; ++i) {
    // A refused description throws here and ends the report, unlike a class or a bus, which only
    // gets a placeholder line.
    const ParameterDescription p = instance.parameterAt(i);
    const std::string units = p.units.empty() ? "" : " " + p.units;
    fprintf(out, "  [%d] %s (short %s), ID 0x%08x\n", i, quoted(p.title).c_str(),
            quoted(p.shortTitle).c_str(), p.id);
    // Normalized values run from 0 to 1, so the texts of both ends give the range. A step count
    // counts the gaps between positions: 3 steps means four possible values, and 0 means no steps
    // at all.
    fprintf(out, "      range         %s to %s%s, %s\n", instance.valueText(p.id, 0.0).c_str(),
            instance.valueText(p.id, 1.0).c_str(), units.c_str(),
            p.stepCount == 0 ? "continuous" : (std::to_string(p.stepCount) + " steps").c_str());
    fprintf(out, "      default       %s%s (normalized %s)\n",
            instance.valueText(p.id, p.defaultNormalized).c_str(), units.c_str(),
            formatNumber(p.defaultNormalized).c_str());
    // This is the controller's value. It matches the processor's only as far as the controller
    // took over the state it was handed in the PluginInstance constructor.
    fprintf(out, "      current       %s%s\n",
            instance.valueText(p.id, instance.currentNormalized(p.id)).c_str(), units.c_str());
    std::string flags;
    if (p.flags & vst3::kParamCanAutomate) flags += "automatable";
    if (p.flags & vst3::kParamIsReadOnly) flags += flags.empty() ? "read-only" : ", read-only";
    // The raw number is printed as well, so bits that have no name here still show. With both
    // named bits set the suffix is " (automatable, read-only)".
    fprintf(out, "      flags         %d%s\n", p.flags,
            flags.empty() ? "" : (" (" + flags + ")").c_str());
    std::string texts;
    for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      texts += (texts.empty() ? "" : ", ") + formatNumber(v) + " -> " +
               quoted(instance.valueText(p.id, v));
    }
    fprintf(out, "      value texts   %s\n", texts.c_str());
  }
}

}  // namespace

void printModuleInfo(const loader::LoadedModule& module, const std::string& bundlePath,
                     HostApplication& host, FILE* out) {
  vst3::IPluginFactory3* factory = module.factory();
  fprintf(out, "Bundle: %s\n", bundlePath.c_str());
  fprintf(out, "Module: %s\n", module.binaryPath().c_str());

  vst3::PFactoryInfo info;
  memset(&info, 0, sizeof info);
  // A factory that gives no information only loses this section; the rest of the report goes on.
  if (factory->vtbl->getFactoryInfo(factory, &info) == vst3::kResultOk) {
    fprintf(out, "Factory:\n");
    fprintf(out, "  vendor        %s\n",
            loader::textFromFixed(info.vendor, sizeof info.vendor).c_str());
    fprintf(out, "  URL           %s\n", loader::textFromFixed(info.url, sizeof info.url).c_str());
    fprintf(out, "  e-mail        %s\n",
            loader::textFromFixed(info.email, sizeof info.email).c_str());
    fprintf(out, "  flags         %d%s\n", info.flags,
            (info.flags & vst3::kFactoryFlagUnicode) ? " (unicode)" : "");
  }
  printClasses(factory, out);

  // The instance is local, so it is torn down on return, while the caller's host object still
  // exists.
  PluginInstance instance(factory, findProcessorClass(factory), host);
  printBuses(instance.component(), out);
  printProcessing(instance.processor(), out);
  printParameters(instance, out);
}

}  // namespace render
