// The tones of a stream rendered in a server's real-time thread, cycle by cycle on a virtual
// clock: nothing allocated in a cycle, even for a pitch never played before; and after a stop
// of the server's thread, what fell due is skipped and the rest heard at its own time, a run
// of tones handed over during the stop too.

// This program's own operator new and delete (below) are malloc and free: what the compiler
// takes for a mismatch where it inlines them is none.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "devices/sound/realtime_tones.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

thread_local bool trapping = false;
std::atomic<int> trappedAllocations{0};

}  // namespace

// Every allocation of the test program passes here; those made while trapping are counted.
void* operator new(std::size_t size) {
  if (trapping) ++trappedAllocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

constexpr int kRate = ToneRenderer::kSampleRate;
constexpr std::size_t kCycle = 1024;

// The server's thread: a cycle at a time, each at its time on the clock, every frame kept.
struct Server {
  RealtimeTones tones;
  std::vector<std::int16_t> heard;
  double now = 0;

  // With `trap`, counting what each cycle allocates.
  void CyclesUntil(double until, bool trap = false) {
    std::vector<std::int16_t> cycle(kCycle);
    heard.reserve(heard.size() + static_cast<std::size_t>((until - now) * kRate) + kCycle);
    while (now < until) {
      trapping = trap;
      tones.Cycle(now, cycle.data(), cycle.size());
      trapping = false;
      heard.insert(heard.end(), cycle.begin(), cycle.end());
      now += static_cast<double>(kCycle) / kRate;
    }
  }
  // The first and last frame that sound, in seconds, from `from` on.
  std::pair<double, double> Sounding(double from) const {
    double first = -1, last = -1;
    for (std::size_t i = static_cast<std::size_t>(from * kRate); i < heard.size(); ++i) {
      if (std::abs(heard[i]) > 100) {
        if (first < 0) first = static_cast<double>(i) / kRate;
        last = static_cast<double>(i + 1) / kRate;
      }
    }
    return {first, last};
  }
};

TEST(RealtimeTones, ACycleAllocatesNothingForAPitchNeverPlayedBefore) {
  Server server;
  server.CyclesUntil(0.1);
  // Pitches no other test plays: their wave tables are built only for this one.
  server.tones.Hand({3217, 0.1, 0.2});
  server.tones.Hand({3221, 0.2, 0.3, true});
  server.CyclesUntil(0.4, true);
  EXPECT_EQ(trappedAllocations.load(), 0);
  const auto [first, last] = server.Sounding(0.1);
  EXPECT_GT(first, 0) << "the tones were rendered";
  EXPECT_NEAR(last - first, 0.2, 0.002) << "back to back";
}

TEST(RealtimeTones, AfterAStopWhatFellDueIsSkippedAndTheRestHeardAtItsTime) {
  // (seconds the server's thread was stopped, whether rendering skips to the clock)
  struct Case {
    double stopped;
    bool skipped;
  };
  for (const Case one : {Case{0.3, true}, Case{0.2, false}}) {
    Server server;
    server.tones.Wake();
    server.CyclesUntil(1.0);
    const double stop = server.now;
    // During the stop, the game hands a run of four joined tones, the first due at once.
    for (int i = 0; i < 4; ++i) {
      server.tones.Hand({500 + 100 * i, stop + 0.1 * i, stop + 0.1 * (i + 1), i > 0});
    }
    // The cycles the stop kept from running never come: the clock jumps.
    const std::size_t before = server.heard.size();
    server.now += one.stopped;
    server.CyclesUntil(stop + 1.0);
    // Frames after the stop, and how far behind the clock they were.
    double sounding = 0;
    for (std::size_t i = before; i < server.heard.size(); ++i) {
      sounding += std::abs(server.heard[i]) > 100 ? 1.0 / kRate : 0;
    }
    if (one.skipped) {
      // What fell due during the stop is never heard; the rest, to the run's end at its time.
      EXPECT_NEAR(sounding, 0.4 - one.stopped, 0.025) << one.stopped;
    } else {
      EXPECT_NEAR(sounding, 0.4, 0.025) << "a short stop cuts nothing: " << one.stopped;
    }
  }
}

TEST(RealtimeTones, AfterAShortStopAToneIsHeardAtOnce) {
  // A stop too short to skip leaves rendering behind the clock; what is rendered next is still
  // what the server plays next, so a tone handed over later is heard at once.
  Server server;
  server.tones.Wake();
  server.CyclesUntil(1.0);
  server.now += 0.1;
  server.CyclesUntil(1.6);
  const std::size_t handed = server.heard.size();
  server.tones.Hand({440, server.now, server.now + 0.1});
  server.CyclesUntil(2.0);
  const auto [first, last] = server.Sounding(static_cast<double>(handed) / kRate);
  EXPECT_NEAR(first, static_cast<double>(handed) / kRate, 0.001) << "at the next cycle";
  EXPECT_NEAR(last - first, 0.1, 0.002);
}

}  // namespace
