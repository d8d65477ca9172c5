// Runs scenarios through the native ratebound.clap, as the WebAssembly module's tests run them
// through the JS host (tests/web/scenarios.mjs), so that the two can be compared bit for bit:
//
//   clap_scenarios SCENARIO INPUT OUTPUT
//
// SCENARIO holds one command a line, INPUT the input samples (float32, channel after channel, each
// as long as all blocks together), OUTPUT gets the outputs in the same layout; what the commands
// answer goes to standard output, one line each, with doubles as the hex of their bits:
//   plugin ID                      create and init the plug-in ID     -> channels N
//   activate RATE MAXFRAMES        activate and start processing      -> activate 0|1
//   deactivate
//   value NORMALIZED               the rate through flush
//   block FRAMES [v|m TIME VALUE]... one block with value or modulation events -> status N
//   getvalue                                                          -> value HEX
//   save                                                              -> state HEXBYTES|-
//   load HEXBYTES                                                     -> load 0|1
//   text NORMALIZED                value_to_text                      -> text TEXT|-
//   parse TEXT...                  text_to_value of the rest of the line -> parse HEX|-
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/clap/test_host.h"

namespace {

std::string hexOf(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(u));
  return text;
}

std::string hexBytes(const std::vector<unsigned char>& bytes) {
  std::string s;
  char two[3];
  for (unsigned char b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s.empty() ? "-" : s;
}

std::vector<unsigned char> bytesOf(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A number as strtod reads it, so that "nan" and "inf" are numbers too.
double number(std::istringstream& words) {
  std::string word;
  words >> word;
  return std::strtod(word.c_str(), nullptr);
}

std::vector<float> readFloats(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<float> v(raw.size() / sizeof(float));
  std::memcpy(v.data(), raw.data(), v.size() * sizeof(float));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: clap_scenarios SCENARIO INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream scenario(argv[1]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(scenario, line);) lines.push_back(line);
  // The total length of one channel: all blocks together.
  size_t total = 0;
  for (const std::string& line : lines)
    if (line.rfind("block ", 0) == 0) total += std::stoul(line.substr(6));
  const std::vector<float> input = readFloats(argv[2]);
  std::vector<float> output(input.size(), 0.0f);

  claphost::InitializedModule module;
  if (!module.factory()) {
    std::fprintf(stderr, "clap_scenarios: %s\n", module.error.c_str());
    return 1;
  }
  claphost::TestHost host;
  std::unique_ptr<claphost::Instance> instance;
  uint32_t channels = 0;
  size_t at = 0;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "plugin") {
      std::string id;
      words >> id;
      instance = std::make_unique<claphost::Instance>(module.factory(), host, id.c_str());
      clap::AudioPortInfo info{};
      instance->ports()->get(instance->plugin(), 0, true, &info);
      channels = info.channel_count;
      std::cout << "channels " << channels << "\n";
    } else if (command == "activate") {
      const double rate = number(words);
      uint32_t maxFrames;
      words >> maxFrames;
      std::cout << "activate " << instance->activate(rate, 1, maxFrames) << "\n";
    } else if (command == "deactivate") {
      instance->deactivate();
    } else if (command == "value") {
      instance->setNormalized(number(words));
    } else if (command == "block") {
      uint32_t frames;
      words >> frames;
      claphost::EventList events;
      std::string kind;
      uint32_t time;
      while (words >> kind >> time) {
        const double value = number(words);
        if (kind == "v")
          events.value(time, value);
        else
          events.mod(time, value);
      }
      std::vector<const float*> in;
      std::vector<float*> out;
      for (uint32_t c = 0; c < channels; ++c) {
        in.push_back(input.data() + c * total + at);
        out.push_back(output.data() + c * total + at);
      }
      std::cout << "status " << instance->processChannels(in, out, frames, &events) << "\n";
      at += frames;
    } else if (command == "getvalue") {
      std::cout << "value " << hexOf(instance->value()) << "\n";
    } else if (command == "save") {
      claphost::OutStream out;
      const bool ok = instance->state()->save(instance->plugin(), out.stream());
      std::cout << "state " << (ok ? hexBytes(out.bytes) : "-") << "\n";
    } else if (command == "load") {
      std::string hex;
      words >> hex;
      claphost::InStream in(bytesOf(hex));
      std::cout << "load " << instance->state()->load(instance->plugin(), in.stream()) << "\n";
    } else if (command == "text") {
      const double v = number(words);
      char text[256];
      const bool ok =
          instance->params()->value_to_text(instance->plugin(), claphost::maxRateId, v, text, 256);
      std::cout << "text " << (ok ? text : "-") << "\n";
    } else if (command == "parse") {
      std::string text;
      std::getline(words, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      double v = 0;
      const bool ok = instance->params()->text_to_value(instance->plugin(), claphost::maxRateId,
                                                        text.c_str(), &v);
      std::cout << "parse " << (ok ? hexOf(v) : "-") << "\n";
    } else if (!command.empty()) {
      std::fprintf(stderr, "clap_scenarios: unknown command %s\n", command.c_str());
      return 2;
    }
  }
  instance.reset();
  std::ofstream f(argv[3], std::ios::binary);
  f.write(reinterpret_cast<const char*>(output.data()),
          static_cast<std::streamsize>(output.size() * sizeof(float)));
  return f ? 0 : 1;
}
