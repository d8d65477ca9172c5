// Render notifications and property listeners changed from several threads at once, as hosts
// do: two control threads add and remove their own while a third renders, failing every other
// render so that the LastRenderError listeners run there too, and some of the notifications and
// listeners remove themselves from the render thread while a control thread removes another.
// Nothing may hang, and no slot may be lost or left taken.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/au/au_host.h"

namespace authost {
namespace {

class AuThreads : public AuTest {};

constexpr OSStatus pullFailure = -1234;

struct Storm {
  Unit* unit;
  std::atomic<bool> stop{false};
  // Rounds done by the render thread and the two control threads; all ones once one has ended.
  std::atomic<uint64_t> rounds[3] = {};
  std::atomic<uint64_t> renders{0}, notified{0}, told{0}, removedThemselves{0};
  // The control threads start each round together, so that their writes meet in one slot.
  std::atomic<uint64_t> started[2] = {};
  void together(int index) {
    const uint64_t round = ++started[index - 1];
    for (int spins = 0; started[2 - index] < round && !stop.load(std::memory_order_relaxed);)
      if (++spins > 200) std::this_thread::yield();
  }
};

// One registration's refCon: its own pair, and whether it removes itself when called.
struct Token {
  Storm* storm;
  bool removesItself;
};

OSStatus notify(void* refCon, uint32_t* flags, const au::AudioTimeStamp*, uint32_t, uint32_t,
                au::AudioBufferList*) {
  auto* t = static_cast<Token*>(refCon);
  ++t->storm->notified;
  if (t->removesItself && (*flags & au::kRenderPostRender)) {
    EXPECT_EQ(t->storm->unit->removeRenderNotify(&notify, t), au::noErr);
    ++t->storm->removedThemselves;
  }
  return au::noErr;
}

void listener(void* refCon, au::AudioUnit, uint32_t id, uint32_t, uint32_t) {
  auto* t = static_cast<Token*>(refCon);
  ++t->storm->told;
  if (t->removesItself) {
    EXPECT_EQ(t->storm->unit->removePropertyListener(id, &listener, t), au::noErr);
    ++t->storm->removedThemselves;
  }
}

// The input: silence, and every other pull fails.
OSStatus pull(void* refCon, uint32_t*, const au::AudioTimeStamp*, uint32_t, uint32_t frames,
              au::AudioBufferList* data) {
  if (++*static_cast<uint64_t*>(refCon) % 2) return pullFailure;
  for (uint32_t c = 0; c < data->mNumberBuffers; ++c)
    memset(data->mBuffers[c].mData, 0, frames * 4);
  return au::noErr;
}

void control(Storm& storm, int index) {
  constexpr uint32_t id = au::kPropertyLastRenderError;
  Unit& unit = *storm.unit;
  Token plain{&storm, false}, itself{&storm, true}, plainListener{&storm, false},
      itselfListener{&storm, true};
  while (!storm.stop.load(std::memory_order_relaxed)) {
    storm.together(index);
    // The notifications' list is short and walked on every render: changed most often.
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(unit.addRenderNotify(&notify, &plain), au::noErr);
      EXPECT_EQ(unit.addRenderNotify(&notify, &itself), au::noErr);
      // The one that removes itself may be doing so on the render thread right now.
      EXPECT_EQ(unit.removeRenderNotify(&notify, &itself), au::noErr);
      EXPECT_EQ(unit.removeRenderNotify(&notify, &plain), au::noErr);
    }
    EXPECT_EQ(unit.addPropertyListener(id, &listener, &plainListener), au::noErr);
    EXPECT_EQ(unit.addPropertyListener(id, &listener, &itselfListener), au::noErr);
    EXPECT_EQ(unit.removePropertyListener(id, &listener, &itselfListener), au::noErr);
    EXPECT_EQ(unit.removePropertyListener(id, &listener, &plainListener), au::noErr);
    ++storm.rounds[index];
  }
  storm.rounds[index] = ~uint64_t{0};
}

void render(Storm& storm) {
  Unit& unit = *storm.unit;
  std::vector<float> left(64), right(64);
  while (!storm.stop.load(std::memory_order_relaxed)) {
    BufferList list(2, 64, {left.data(), right.data()});
    uint32_t flags = 0;
    const au::AudioTimeStamp t = timeAt(0);
    const OSStatus status = unit.render(&flags, &t, 0, 64, list.list());
    EXPECT_TRUE(status == au::noErr || status == pullFailure) << status;
    // Read, so that the next failure is told again.
    OSStatus last = 0;
    EXPECT_EQ(unit.get(au::kPropertyLastRenderError, au::kScopeGlobal, 0, &last), au::noErr);
    ++storm.rounds[0];
    ++storm.renders;
    // As a host's render thread waits for the next period, leaving a machine of two cores to
    // the two control threads now and then.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  storm.rounds[0] = ~uint64_t{0};
}

TEST_F(AuThreads, TwoControlThreadsChangeTheListsWhileAThirdRendersAndNothingHangs) {
  Unit unit(component());
  ASSERT_TRUE(unit.opened());
  ASSERT_EQ(unit.initialize(), au::noErr);
  uint64_t pulls = 0;
  ASSERT_EQ(unit.set(au::kPropertySetRenderCallback, au::kScopeInput, 0,
                     au::AURenderCallbackStruct{&pull, &pulls}),
            au::noErr);
  Storm storm;
  storm.unit = &unit;
  std::vector<std::thread> threads;
  threads.emplace_back(render, std::ref(storm));
  threads.emplace_back(control, std::ref(storm), 1);
  threads.emplace_back(control, std::ref(storm), 2);
  // The watchdog: a thread stuck in the unit stops counting its rounds and never returns, so it
  // cannot be joined; the test reports it and ends the process rather than wait for ever.
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  uint64_t seen[3] = {};
  clock::time_point moved[3] = {start, start, start};
  constexpr uint64_t ended = ~uint64_t{0};
  for (int running = 3; running > 0;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto now = clock::now();
    if (now - start > std::chrono::milliseconds(800)) storm.stop = true;
    running = 0;
    for (int i = 0; i < 3; ++i) {
      const uint64_t r = storm.rounds[i];
      if (r == ended) continue;
      ++running;
      if (r != seen[i]) moved[i] = now;
      seen[i] = r;
      if (now - moved[i] < std::chrono::seconds(2)) continue;
      fprintf(stderr,
              "FAILED: thread %d has not come back from the unit for 2 s (rounds: render %llu, "
              "control %llu and %llu): a slot left taken hangs every later reader\n",
              i, static_cast<unsigned long long>(seen[0]),
              static_cast<unsigned long long>(seen[1]), static_cast<unsigned long long>(seen[2]));
      fflush(stderr);
      std::_Exit(1);
    }
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(storm.renders.load(), 100u);
  EXPECT_GT(storm.notified.load(), 0u);
  EXPECT_GT(storm.told.load(), 0u);
  EXPECT_GT(storm.removedThemselves.load(), 0u);

  // Every slot is free again: each list takes exactly its room, and a render calls each entry.
  Storm after;
  after.unit = &unit;
  std::vector<Token> tokens(64, Token{&after, false});
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(unit.addRenderNotify(&notify, &tokens[i]), au::noErr) << i;
  EXPECT_EQ(unit.addRenderNotify(&notify, &tokens[16]), au::kErrCannotDoInCurrentContext);
  for (uint32_t i = 0; i < 64; ++i)
    EXPECT_EQ(unit.addPropertyListener(au::kPropertyLastRenderError, &listener, &tokens[i]),
              au::noErr)
        << i;
  Token more{&after, false};
  EXPECT_EQ(unit.addPropertyListener(au::kPropertyLastRenderError, &listener, &more),
            au::kErrCannotDoInCurrentContext);
  std::vector<float> left(64), right(64);
  BufferList list(2, 64, {left.data(), right.data()});
  pulls = 0;  // the next pull fails
  uint32_t flags = 0;
  const au::AudioTimeStamp t = timeAt(0);
  EXPECT_EQ(unit.render(&flags, &t, 0, 64, list.list()), pullFailure);
  EXPECT_EQ(after.notified.load(), 2u * 16) << "pre- and post-render, once each";
  EXPECT_EQ(after.told.load(), 64u);
  for (uint32_t i = 0; i < 16; ++i)
    EXPECT_EQ(unit.removeRenderNotify(&notify, &tokens[i]), au::noErr);
  EXPECT_EQ(unit.removePropertyListener(au::kPropertyLastRenderError, &listener), au::noErr);
}

}  // namespace
}  // namespace authost
