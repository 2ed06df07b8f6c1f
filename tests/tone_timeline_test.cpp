// The tone generator's timeline: back to back, in full, up to two tones ahead of the caller.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

class ToneTimeline : public ::testing::Test {
 protected:
  ToneTimeline() { InstallConsole(sim); }
  SimulatedDevice sim;
};

TEST_F(ToneTimeline, PlayToneReturnsOnceOneToneWaitsAndTheSoundingOneIsNearItsEnd) {
  std::vector<double> returnedAt;
  for (int i = 0; i < 4; ++i) {
    PlayTone(1000 + i, kTicksPerSecond);  // one second each
    returnedAt.push_back(sim.now());
  }
  EXPECT_DOUBLE_EQ(returnedAt[0], 0.0);
  EXPECT_NEAR(returnedAt[1], 0.998, 1e-9);  // the first tone within 2 ms of its end
  EXPECT_NEAR(returnedAt[2], 0.998, 1e-9);  // one waits, the sounding one is near its end
  EXPECT_NEAR(returnedAt[3], 1.998, 1e-9);
  ASSERT_EQ(sim.tones().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sim.tones()[i].frequency, 1000 + i);
    EXPECT_NEAR(sim.tones()[i].start, i, 1e-9);
    EXPECT_NEAR(sim.tones()[i].end, i + 1, 1e-9);
  }
}

TEST_F(ToneTimeline, TheDeviceHearsOfAToneWhenItIsAskedForNotWhenTheCallerIsLetGo) {
  for (int i = 0; i < 4; ++i) PlayTone(1000 + i, kTicksPerSecond);
  // Asked for at 0, 0, 0.998 and 0.998 (the callers are let go at 0, 0.998, 0.998, 1.998): a
  // device never waits on the caller's wake to join a tone to the one before.
  const std::vector<double> expected{0.0, 0.0, 0.998, 0.998};
  ASSERT_EQ(sim.tonesToldAt().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(sim.tonesToldAt()[i], expected[i], 1e-9) << "tone " << i;
  }
}

TEST_F(ToneTimeline, ShortTonesFollowEachOtherWithoutGaps) {
  for (int i = 0; i < 90; ++i) PlayTone(500, 0.5);
  const auto& tones = sim.tones();
  ASSERT_EQ(tones.size(), 90u);
  EXPECT_FALSE(tones[0].joins);
  for (std::size_t i = 1; i < tones.size(); ++i) {
    EXPECT_DOUBLE_EQ(tones[i].start, tones[i - 1].end);
    EXPECT_TRUE(tones[i].joins) << "a device plays them as one run";
  }
  EXPECT_NEAR(tones.back().end - tones.front().start, 45 / kTicksPerSecond, 1e-9);
  // The caller is let go while the last two tones are still to sound.
  EXPECT_NEAR(sim.now(), tones[88].start - 0.002, 1e-9);
}

TEST_F(ToneTimeline, ACallerThatWakesLateStillQueuesBackToBack) {
  sim.WakeLate(0.010);  // every wait ends 10 ms after its deadline, past the tone's end
  for (int i = 0; i < 20; ++i) PlayTone(500, 0.5);
  const auto& tones = sim.tones();
  ASSERT_EQ(tones.size(), 20u);
  for (std::size_t i = 1; i < tones.size(); ++i) {
    EXPECT_DOUBLE_EQ(tones[i].start, tones[i - 1].end) << "tone " << i;
    EXPECT_TRUE(tones[i].joins) << "tone " << i;
  }
}

TEST_F(ToneTimeline, AToneAfterSilenceStartsAtOnce) {
  PlayTone(40, 2);
  sim.TextAt(3.0, "x");
  ReadKey();
  PlayTone(3000, 5);
  EXPECT_DOUBLE_EQ(sim.tones().back().start, 3.0);
  EXPECT_FALSE(sim.tones().back().joins);
  EXPECT_NEAR(sim.tones().back().end, 3.0 + 5 / kTicksPerSecond, 1e-9);
}

TEST_F(ToneTimeline, BeepWaitsUntilEveryQueuedToneHasEnded) {
  PlayTone(600, kTicksPerSecond);
  PlayTone(700, kTicksPerSecond);
  Beep();
  ASSERT_EQ(sim.bells().size(), 1u);
  EXPECT_NEAR(sim.bells()[0].time, 2.0, 1e-9);
  Beep();  // nothing sounds: at once
  EXPECT_NEAR(sim.bells()[1].time, 2.0, 1e-9);
}

int bumps = 0;

TEST_F(ToneTimeline, PressesDuringAToneWaitAreServedAfterItReturns) {
  bumps = 0;
  BindKeyTrap(kTrapLeft, [] { ++bumps; });
  EnableKeyTrap(kTrapLeft);
  sim.KeyAt(0.5, SpecialKey(scan::kLeft));
  PlayTone(100, kTicksPerSecond);
  PlayTone(100, kTicksPerSecond);  // waits past the press
  EXPECT_EQ(bumps, 0);
  CheckEvents();
  EXPECT_EQ(bumps, 1);
}

}  // namespace
