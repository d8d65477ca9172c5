// Writes the LV2 bundle's description, manifest.ttl and one file for each plug-in
// (ratebound.ttl, ratebound-stereo.ttl), into the folder given on the command line. Everything
// that the module's code also knows (URIs, port symbols and names, the control's range and
// default, the names hosts show, the version) is read from the same declarations the module is
// built from, so the two cannot disagree. A build tool: it runs on the
// build machine (under the emulator in a cross build) and is never shipped.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "core/parameters.h"
#include "core/product.h"
#include "lv2/ports.h"

#if !defined(RATEBOUND_VERSION_MAJOR) || !defined(RATEBOUND_VERSION_MINOR) || \
    !defined(RATEBOUND_VERSION_PATCH) || !defined(RATEBOUND_VERSION_TWEAK)
#error "the project's version comes from the build (lv2/CMakeLists.txt)"
#endif

namespace {

using namespace ratebound;

// LV2 versions a plug-in by a minor and a micro number, and treats an odd one, or a minor of 0,
// as a development version that hosts may hide; incompatible changes take a new URI instead of a
// major number. Every release of this project is a stable one, so each number is doubled: the
// order of versions is kept and both stay even.
constexpr long lv2MinorVersion = 2L * (100L * RATEBOUND_VERSION_MAJOR + RATEBOUND_VERSION_MINOR);
constexpr long lv2MicroVersion = 2L * (1000L * RATEBOUND_VERSION_PATCH + RATEBOUND_VERSION_TWEAK);
static_assert(RATEBOUND_VERSION_MINOR < 100 && RATEBOUND_VERSION_TWEAK < 1000,
              "the version's parts no longer fit the LV2 numbers: widen the mapping");

// A Turtle decimal that reads back as exactly this double: the fewest places after the point
// that do (10000.0, 0.25); a value that needs more than 17 is written in full as a double.
std::string decimal(double value) {
  char text[400];
  for (int places = 1; places <= 17; ++places) {
    snprintf(text, sizeof text, "%.*f", places, value);
    if (strtod(text, nullptr) == value) return text;
  }
  snprintf(text, sizeof text, "%.17e", value);
  return text;
}

// A Turtle string: the few characters that need it escaped.
std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') s += '\\';
    s += *c;
  }
  return s + "\"";
}

std::string portClasses(uint32_t kind) {
  switch (kind) {
    case lv2::portKindAudioInput:
      return "lv2:AudioPort, lv2:InputPort";
    case lv2::portKindAudioOutput:
      return "lv2:AudioPort, lv2:OutputPort";
    default:
      return "lv2:ControlPort, lv2:InputPort";
  }
}

// The flags the description below says in LV2's words; a row with another one needs it said too.
static_assert((parameterData[paramIndexMaxRate].flags & ~paramFlagLogarithmic) == 0,
              "a parameter flag the .ttl does not describe yet");

// A stereo plug-in's audio ports form two groups, its main input and its main output; each port
// says which group it belongs to and which channel of it it is.
bool grouped(const lv2::PluginDeclaration& plugin) { return plugin.channels == 2; }

std::string groupUri(const lv2::PluginDeclaration& plugin, uint32_t kind) {
  return "<" + std::string(plugin.uri) + (kind == lv2::portKindAudioInput ? "#in>" : "#out>");
}

std::string portDescription(const lv2::PluginDeclaration& plugin, const lv2::PortDeclaration& port) {
  std::string s = "[\n";
  s += "\t\ta " + portClasses(port.kind) + " ;\n";
  s += "\t\tlv2:index " + std::to_string(port.index) + " ;\n";
  s += "\t\tlv2:symbol " + quoted(port.symbol) + " ;\n";
  s += "\t\tlv2:name " + quoted(port.name);
  if (grouped(plugin) && port.kind != lv2::portKindControlInput) {
    s += " ;\n\t\tpg:group " + groupUri(plugin, port.kind);
    s += std::string(" ;\n\t\tlv2:designation ") + (port.channel == 0 ? "pg:left" : "pg:right");
  }
  if (port.parameter != paramIndexNone) {
    const ParameterData& row = parameterData[port.parameter];
    s += " ;\n\t\tlv2:default " + decimal(row.def);
    s += " ;\n\t\tlv2:minimum " + decimal(row.min);
    s += " ;\n\t\tlv2:maximum " + decimal(row.max);
    if (row.flags & paramFlagLogarithmic) s += " ;\n\t\tlv2:portProperty pprops:logarithmic";
  }
  return s + "\n\t]";
}

std::string manifest() {
  std::string s;
  s += "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
  s += "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  for (const lv2::PluginDeclaration& plugin : lv2::plugins) {
    s += "\n<" + std::string(plugin.uri) + ">\n";
    s += "\ta lv2:Plugin ;\n";
    s += "\tlv2:binary <" + std::string(lv2::binaryName) + "> ;\n";
    s += "\trdfs:seeAlso <" + std::string(plugin.ttlFile) + "> .\n";
  }
  return s;
}

// The stereo plug-in's two groups: a stereo input of its left and right inputs, and the same of
// its outputs.
std::string groups(const lv2::PluginDeclaration& plugin) {
  std::string s;
  for (uint32_t kind : {lv2::portKindAudioInput, lv2::portKindAudioOutput}) {
    const bool input = kind == lv2::portKindAudioInput;
    s += "\n" + groupUri(plugin, kind) + "\n";
    s += std::string("\ta pg:StereoGroup, ") + (input ? "pg:InputGroup" : "pg:OutputGroup") + " ;\n";
    s += std::string("\tlv2:symbol ") + (input ? "\"in\"" : "\"out\"") + " ;\n";
    s += std::string("\tlv2:name ") + (input ? "\"Input\"" : "\"Output\"") + " .\n";
  }
  return s;
}

std::string pluginDescription(const lv2::PluginDeclaration& plugin) {
  std::string s;
  s += "@prefix doap: <http://usefulinc.com/ns/doap#> .\n";
  s += "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n";
  s += "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
  if (grouped(plugin)) s += "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n";
  s += "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n\n";
  s += "<" + std::string(plugin.uri) + ">\n";
  // A slew-rate limiter takes the fast changes out of a signal: hosts list it with the filters.
  // A project too, which is what doap:maintainer describes.
  s += "\ta lv2:Plugin, lv2:FilterPlugin, doap:Project ;\n";
  s += "\tdoap:name " + quoted(plugin.name) + " ;\n";
  s += "\tdoap:license <https://spdx.org/licenses/MIT> ;\n";
  s += "\tdoap:maintainer [\n";
  s += "\t\ta foaf:Organization ;\n";
  s += "\t\tfoaf:name " + quoted(RATEBOUND_VENDOR_NAME) + " ;\n";
  s += "\t\tfoaf:homepage <" RATEBOUND_VENDOR_URL "> ;\n";
  s += "\t\tfoaf:mbox <mailto:" RATEBOUND_VENDOR_EMAIL ">\n";
  s += "\t] ;\n";
  s += "\tlv2:minorVersion " + std::to_string(lv2MinorVersion) + " ;\n";
  s += "\tlv2:microVersion " + std::to_string(lv2MicroVersion) + " ;\n";
  // Nothing in run() allocates, locks or waits; in-place buffers work, so no inPlaceBroken.
  s += "\tlv2:optionalFeature lv2:hardRTCapable ;\n";
  if (grouped(plugin)) {
    s += "\tpg:mainInput " + groupUri(plugin, lv2::portKindAudioInput) + " ;\n";
    s += "\tpg:mainOutput " + groupUri(plugin, lv2::portKindAudioOutput) + " ;\n";
  }
  s += "\tlv2:port ";
  for (uint32_t i = 0; i < plugin.portCount; ++i) {
    if (i > 0) s += " , ";
    s += portDescription(plugin, plugin.ports[i]);
  }
  s += " .\n";
  return grouped(plugin) ? s + groups(plugin) : s;
}

bool writeFile(const std::string& folder, const char* name, const std::string& text) {
  const std::string path = folder + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "ratebound_lv2_ttl: cannot write %s\n", path.c_str());
    return false;
  }
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ratebound_lv2_ttl BUNDLE-FOLDER\n");
    return 2;
  }
  bool ok = writeFile(argv[1], "manifest.ttl", manifest());
  for (const lv2::PluginDeclaration& plugin : lv2::plugins)
    ok = ok && writeFile(argv[1], plugin.ttlFile, pluginDescription(plugin));
  return ok ? 0 : 1;
}
