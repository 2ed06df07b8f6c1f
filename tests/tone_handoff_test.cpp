// Handing tones to a thread that takes no lock: every tone arrives once, in order, even while
// the two threads race; a taker that falls behind loses the newest, never the ones it holds.
#include "devices/sound/tone_handoff.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

Tone Numbered(int n) {
  return Tone{n, n * 0.01, n * 0.01 + 0.01};
}

std::vector<int> TakeAll(ToneHandoff& handoff) {
  std::vector<int> taken;
  handoff.TakeAll([&](const Tone& tone) { taken.push_back(tone.frequency); });
  return taken;
}

TEST(ToneHandoff, GivesEachToneOnceInOrderAcrossTheRingsEnd) {
  ToneHandoff handoff;
  int next = 0;
  std::vector<int> taken;
  // Batches that do not divide the capacity, so the ring wraps inside a batch.
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = 0; i < 97; ++i) ASSERT_TRUE(handoff.Put(Numbered(next++)));
    for (int n : TakeAll(handoff)) taken.push_back(n);
  }
  ASSERT_EQ(taken.size(), 970u);
  for (int i = 0; i < 970; ++i) EXPECT_EQ(taken[i], i);
  EXPECT_TRUE(TakeAll(handoff).empty());
}

TEST(ToneHandoff, WhenFullTheNewestToneIsDropped) {
  ToneHandoff handoff;
  for (std::size_t i = 0; i < ToneHandoff::kCapacity; ++i) {
    ASSERT_TRUE(handoff.Put(Numbered(static_cast<int>(i))));
  }
  EXPECT_FALSE(handoff.Put(Numbered(-1)));
  const std::vector<int> taken = TakeAll(handoff);
  ASSERT_EQ(taken.size(), ToneHandoff::kCapacity);
  EXPECT_EQ(taken.front(), 0);
  EXPECT_EQ(taken.back(), static_cast<int>(ToneHandoff::kCapacity) - 1);
  EXPECT_TRUE(handoff.Put(Numbered(7)));  // room again once taken
  EXPECT_EQ(TakeAll(handoff), std::vector<int>{7});
}

TEST(ToneHandoff, ThreadsRacingLoseAndRepeatNothing) {
  ToneHandoff handoff;
  constexpr int kTones = 200000;
  std::vector<int> taken;
  taken.reserve(kTones);
  std::thread taker([&] {
    while (taken.size() < static_cast<std::size_t>(kTones)) {
      handoff.TakeAll([&](const Tone& tone) {
        // A torn read would mix one tone's fields with another's.
        EXPECT_DOUBLE_EQ(tone.start, tone.frequency * 0.01);
        taken.push_back(tone.frequency);
      });
    }
  });
  for (int n = 0; n < kTones;) {
    if (handoff.Put(Numbered(n))) ++n;  // full: wait for the taker, as nothing may be lost here
  }
  taker.join();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(kTones));
  for (int i = 0; i < kTones; ++i) ASSERT_EQ(taken[i], i);
}

}  // namespace
