// Thousands of games in a row on the simulated device: finds, losses, ties, refused answers and
// every prompt, across midnight, with the invariants checked at every screen shown.
#include <gtest/gtest.h>

#include "game_run.h"
#include "invariants.h"

namespace {

TEST(LongRun, ThousandsOfGamesInARow) {
  constexpr int kGames = 3000;
  constexpr double kSlot = 20;  // seconds of virtual time per game
  GameRun run(36000);           // 10 in the morning: the run crosses midnight
  run.sim().KeepHistory(false);
  GameInvariants invariants;
  std::string broken;
  run.sim().WatchPresents([&](const ScreenModel& screen) {
    if (broken.empty()) broken = invariants.Check(screen);
  });

  run.Type(0, "n");
  int finds = 0, misses = 0, ties = 0;
  for (int i = 0; i < kGames; ++i) {
    const double t = i * kSlot;
    if (i % 7 == 3) run.Type(t, "x\r").Type(t + 0.2, "2001\r").Type(t + 0.4, "-3\r");
    switch (i % 3) {
      case 0:  // found with the first Enter: the first one is a new best, every later one a tie
        run.Type(t + 0.5, "5\r").HideAt(23, 3).Type(t + 1, "\r").Type(t + 10, "a\rbc");
        ++finds;
        if (i > 0) ++ties;
        break;
      case 1:  // lost on a one-move allowance
        run.Type(t + 0.5, "1\r").HideAt(10, 30).Type(t + 1, "\r");
        ++misses;
        break;
      default:  // found with the second Enter: worse than the best
        run.Type(t + 0.5, "3\r").HideAt(22, 3).Type(t + 1, "\r");
        run.Press(t + 2, scan::kUp).Press(t + 2.5, scan::kLeft).Type(t + 3, "\r");
        ++finds;
        ++misses;
        break;
    }
    run.Type(t + 18, i + 1 < kGames ? "\r" : "\x1b");
  }

  EXPECT_EQ(run.Run(), GameRun::Outcome::ended);
  EXPECT_EQ(broken, "");
  EXPECT_EQ(game.bestScore, 1);
  EXPECT_EQ(game.bestHolders.size(), 3 + ties * 8u);
  EXPECT_EQ(game.bestHolders.substr(0, 11), "ABC and ABC");
  // Every tone and bell was played: 91 for each find, one per miss, a bump per worse find;
  // a bell at each game's end and at each prompt for initials.
  EXPECT_EQ(run.sim().toneCount(), finds * 91u + misses + kGames / 3u);
  EXPECT_EQ(run.sim().bellCount(), kGames + 1u + ties);
  // Nothing piles up over the run.
  EXPECT_LE(TheConsole().tones().Pending(), 3u);
  EXPECT_EQ(TheConsole().keyboard().BufferedKeys(), 0u);
  EXPECT_EQ(run.sim().frames().size(), 1u);
  EXPECT_EQ(run.sim().keysLeft(), 0u);
}

}  // namespace
