// Windows on Arm requires x29 to point at a frame record, {the caller's x29, the return address},
// at all times: ETW, profilers and crash handlers walk a thread's stack through that chain alone.
// A host callback that the module calls from inside process walks it back to the test's own
// frame, and on the way must pass the module's frames: the record of the module function that
// called the callback, and the record of the module's process, which returns into the host
// function that called it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/clap/test_host.h"
#include "tests/clap/vst3_side.h"
#include "tests/loaders/pe/image.h"

namespace {

struct Walk {
  bool reached = false;    // the chain led to the test's frame
  bool fromModule = false;  // a record on the way returns into the module: it called the host
  // The record that leads to the frame of the host function that called process returns into
  // that function: it is the module's. A module function without a record would leave the
  // host's own record there, returning into the module.
  bool processFrameKept = false;
  int records = 0;  // frame records passed on the way
  uintptr_t brokenAt = 0;  // the x29 value that was no frame record
};

bool inModule(uintptr_t address) {
  return pe::Image::containing(reinterpret_cast<const void*>(address)) != nullptr;
}

// Follows the chain from the x29 this function finds up to `test`, the frame record of the test
// that called the host function that called into the module (this file is built with a record
// in every function).
[[gnu::noinline]] Walk walkTo(uintptr_t test) {
  uintptr_t fp = 0, sp = 0;
  asm volatile("mov %0, x29\n\tmov %1, sp" : "=r"(fp), "=r"(sp));
  Walk walk;
  uintptr_t previousReturn = 0;
  while (walk.records < 1000) {
    if (fp == test) {
      walk.reached = true;
      return walk;
    }
    // Anything that is not an aligned address of this stack between here and the test's frame is
    // no frame record: reading it could fault, so the walk ends there.
    if (fp < sp || fp > test || fp % 8 != 0) break;
    const auto* record = reinterpret_cast<const uintptr_t*>(fp);
    ++walk.records;
    if (inModule(record[1])) walk.fromModule = true;
    if (record[0] == test) walk.processFrameKept = previousReturn && !inModule(previousReturn);
    if (record[0] <= fp) break;  // a chain runs toward older frames only
    previousReturn = record[1];
    fp = record[0];
  }
  walk.brokenAt = fp;
  return walk;
}

void expectEachWalkedBack(const std::vector<Walk>& walks) {
  ASSERT_FALSE(walks.empty()) << "the module never called the host";
  for (size_t i = 0; i < walks.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i);
    EXPECT_TRUE(walks[i].reached) << "the chain broke after " << walks[i].records
                                  << " records, at x29 = 0x" << std::hex << walks[i].brokenAt;
    EXPECT_TRUE(walks[i].fromModule) << "the callback came from the module's code";
    EXPECT_TRUE(walks[i].processFrameKept) << "the module's process left no frame record";
  }
}

// The CLAP module asks for the input events' count and then for each event, between the pieces
// of the block it runs: every call walks. processChannels, in another file, calls process.
TEST(PeFrameChain, EventListCallbacksFromTheClapProcessWalkBackToTheHost) {
  claphost::InitializedModule module;
  ASSERT_TRUE(module.factory()) << module.error;
  claphost::TestHost host;
  claphost::Instance instance(module.factory(), host);
  ASSERT_TRUE(instance.activate(48000.0));
  const auto testFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  std::vector<Walk> walks;
  claphost::EventList events;
  for (uint32_t time : {0u, 16u, 40u}) events.value(time, time / 64.0);
  events.onSize = events.onGet = [&] { walks.push_back(walkTo(testFrame)); };
  std::vector<float> in(64, 0.25f), out(64);
  instance.processChannels({in.data()}, {out.data()}, 64, &events);
  EXPECT_EQ(walks.size(), 4u) << "the count, then three events";
  expectEachWalkedBack(walks);
}

// The VST3 module asks the rate's queue for its points from its process, which Vst3Side's
// render, in another file, calls.
TEST(PeFrameChain, AParameterQueueCallbackFromTheVst3ProcessWalksBackToTheHost) {
  claphost::Vst3Side vst3;
  ASSERT_TRUE(vst3.ok()) << vst3.error;
  const auto testFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  std::vector<Walk> walks;
  vst3.onGetPoint = [&] { walks.push_back(walkTo(testFrame)); };
  vst3.render(std::vector<float>(64, 0.25f), 64, 48000.0, {0.5});
  expectEachWalkedBack(walks);
}

}  // namespace
