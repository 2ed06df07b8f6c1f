// Where arrow handlers may run: at the check points between the flow's steps and in its waiting
// loops, never inside a step, never between the find comparison and the clue. Each scenario
// presses arrows at the moments a misplaced check point would serve them.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

const std::string kSorry = "Sorry:  G A M E   O V E R  !";
const std::string kReplay = "Press <Enter> to play again or press <Esc> to quit.";

GameRun& FirstGame(GameRun& run, int allowance, int hideRow, int hideColumn) {
  return run.Type(0, "n").Type(0, std::to_string(allowance) + "\r").HideAt(hideRow, hideColumn);
}

// The rows of the board and frame where a text stands, if anywhere.
bool OnRows1To24(const ScreenModel& screen, const std::string& text) {
  for (int row = 1; row <= 24; ++row) {
    if (TextOf(screen, row, 1, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(CheckPoints, TheClueAnswersTheCellComparedWhileAnArrowIsHeldAgainstAnEdge) {
  // Left held against the edge bumps again and again, each bump waiting for the one before,
  // so presses keep arriving while the handlers run between Enter and the clue. The beast hides
  // one row above the start cell: an Up served before the comparison finds it (the fanfare);
  // one served after the clue leaves a miss one row away (3000 Hz). Served in between, the
  // clue would describe the beast's own cell.
  for (double up = 0.0; up < 0.7; up += 0.025) {
    GameRun run;
    FirstGame(run, 5, 22, 3);
    for (double t = 1.0; t < 2.5; t += 0.02) run.Press(t, scan::kLeft);
    run.Type(1.5, "\r").Press(1.5 + up, scan::kUp);
    run.Run();
    std::vector<int> clues;
    for (const Tone& tone : run.sim().tones()) {
      if (tone.frequency != 40) clues.push_back(tone.frequency);  // not a bump
    }
    ASSERT_FALSE(clues.empty()) << up;
    if (game.foundFlag == kTrue) {
      EXPECT_EQ(clues[0], 6000) << "Up pressed " << up << " s after Enter";
    } else {
      EXPECT_EQ(clues, std::vector<int>{3000}) << "Up pressed " << up << " s after Enter";
    }
    EXPECT_EQ(game.movesTaken, 1);
  }
}

TEST(CheckPoints, EveryArrowQueuedAtEnterLeavesTheStatusLineAndTheFrameWhole) {
  // Five check points come between Enter and the comparison, two of them in the status line's
  // redraw; each serves one of the four arrows queued with Enter, none inside a step.
  GameRun run;
  FirstGame(run, 5, 2, 78).Type(1, "\r");
  for (const auto arrow : {scan::kUp, scan::kLeft, scan::kRight, scan::kDown}) {
    run.Press(1, arrow);
  }
  run.Run();
  EXPECT_EQ(run.Text(24, 1, 1) + run.Text(24, 80, 1), Glyph(212) + Glyph(190));
  EXPECT_EQ(run.Text(24, 2, 78), Repeat(205, 78));
  EXPECT_EQ(run.Text(25, 1, 26), "     Moves taken: 1   Limi");
  EXPECT_EQ(run.Text(25, 54, 21), " Q  U  I  M  B  L  E ");
}

TEST(CheckPoints, ArrowsAtTheEndOfThePauseLeaveTheHeartOnItsCell) {
  // Three arrows the moment the game-over pause ends: two check points come before the reveal,
  // none inside it.
  const double bell = 1 + 5 / kTicksPerSecond;
  GameRun run;
  FirstGame(run, 1, 2, 78).Type(1, "\r");
  for (const auto arrow : {scan::kUp, scan::kRight, scan::kLeft}) run.Press(bell + 5, arrow);
  run.Run();
  int hearts = 0;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column)
      hearts += run.screen().At(row, column).character == kHeart;
  }
  EXPECT_EQ(hearts, 1);
  EXPECT_EQ(run.screen().At(2, 78), (Cell{kHeart, 23, 0}));
}

TEST(CheckPoints, ArrowsDuringTheLastClueLeaveTheGameOverTextOnRow25) {
  GameRun run;
  FirstGame(run, 1, 2, 78).Type(1, "\r").Press(1.05, scan::kUp).Press(1.1, scan::kRight);
  run.Run();
  const double bell = run.sim().bells().at(0).time;
  const ScreenModel& over = run.sim().ScreenAt(bell + 1);
  EXPECT_EQ(TextOf(over, 25, 43, static_cast<int>(kSorry.size())), kSorry);
  EXPECT_FALSE(OnRows1To24(over, "Sorry"));
  EXPECT_EQ(over.At(22, 6), (Cell{'O', 7, 0}));  // both arrows served
}

TEST(CheckPoints, TheGameOverTextComesAfterTheBeep) {
  GameRun run;
  FirstGame(run, 1, 2, 78).Type(1, "\r");
  run.Run();
  const double bell = run.sim().bells().at(0).time;
  for (const auto& frame : run.sim().frames()) {
    if (frame.time < bell) {
      EXPECT_NE(TextOf(frame.screen, 25, 43, 5), "Sorry") << frame.time;
    }
  }
  EXPECT_EQ(run.TextAt(bell, 25, 43, 5), "Sorry");
}

TEST(CheckPoints, ArrowsMoveTheMarkerDuringBothPauses) {
  // Lost: the pause after the game-over text.
  GameRun lost;
  FirstGame(lost, 1, 2, 78).Type(1, "\r").Press(3, scan::kUp);
  lost.Run();
  const double bell = lost.sim().bells().at(0).time;
  EXPECT_EQ(lost.sim().ScreenAt(3.5).At(22, 3), (Cell{'O', 7, 0}));
  EXPECT_LT(3.5, bell + 5);
  // Found: the pause while the series line is shown, after the initials typed at 10.
  GameRun found;
  FirstGame(found, 1, 23, 3).Type(1, "\r").Type(10, "abc").Press(12, scan::kRight);
  found.Run();
  const ScreenModel& during = found.sim().ScreenAt(12.5);
  EXPECT_EQ(TextOf(during, 25, 1, 27), "Best score for this series:");
  EXPECT_EQ(during.At(23, 6), (Cell{'O', 7, 0}));
}

TEST(CheckPoints, OnlyCarriageReturnIsEnter) {
  GameRun run;
  FirstGame(run, 5, 2, 78).Type(1, "\n").Type(2, "\r");
  run.Run();
  EXPECT_EQ(game.movesTaken, 1);
  EXPECT_EQ(run.sim().tones().size(), 1u);
}

TEST(CheckPoints, TheNextGameStartsWithoutALeftOverClueMark) {
  // A lost game ends on a miss: its clue mark must not carry over to the next start cell.
  GameRun run;
  FirstGame(run, 1, 2, 78).Type(1, "\r").Type(9, "\r").Type(10, "5\r").HideAt(2, 78);
  run.Press(12, scan::kUp);
  run.Run();
  EXPECT_EQ(game.movesTaken, 0);
  EXPECT_EQ(run.screen().At(23, 3), (Cell{kDot, 7, 0}));
  EXPECT_EQ(run.screen().At(22, 3), (Cell{'O', 7, 0}));
}

TEST(CheckPoints, TheHeartIsShownAgainAfterTheMarkerWalkedOffIt) {
  GameRun run;
  FirstGame(run, 1, 23, 3).Type(1, "\r").Press(5, scan::kUp).Type(10, "abc");
  run.Run();
  // Up during the fanfare's pause left a trail mark on the heart's cell; the reveal after the
  // pause draws the blinking heart there again.
  EXPECT_EQ(run.sim().ScreenAt(6).At(23, 3), (Cell{kDot, 7, 0}));
  EXPECT_EQ(run.screen().At(23, 3), (Cell{kHeart, 23, 0}));
}

TEST(CheckPoints, Row25IsClearedAfterTheSeriesLine) {
  // Three holders make a series line longer than the replay prompt that follows it.
  GameRun run;
  double t = 0;
  run.Type(0, "n");
  for (int game = 0; game < 3; ++game) {
    run.Type(t, "5\r").HideAt(23, 3).Type(t + 1, "\r").Type(t + 10, "abc").Type(t + 20, "\r");
    t += 21;
  }
  run.Run();
  bool sawLongLine = false;
  for (const auto& frame : run.sim().frames()) {
    if (TextOf(frame.screen, 25, 1, 52) == "Best score for this series: 1 by ABC and ABC and ABC") {
      sawLongLine = true;
    }
  }
  EXPECT_TRUE(sawLongLine);
  EXPECT_EQ(TextOf(run.sim().ScreenAt(t - 2), 25, 1, 80), kReplay + std::string(29, ' '));
}

TEST(CheckPoints, EachInitialIsEchoedInItsPlaceWhateverAHandlerDidBefore) {
  GameRun run;
  FirstGame(run, 5, 23, 3).Type(1, "\r").Type(20, "a").Press(20.5, scan::kUp).Type(21, "b");
  run.Press(21.5, scan::kRight).Type(22, "c");
  run.Run();
  // The Right handler ran after "b" and left the cursor on row 23: "c" still goes on row 25.
  const ScreenModel& seriesLine = run.sim().ScreenAt(22);
  EXPECT_EQ(seriesLine.At(23, 1).character, 179);  // the frame's side, untouched
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(TextOf(seriesLine, row, 1, 80).find('C'), std::string::npos) << row;
  }
  EXPECT_EQ(game.bestHolders, "ABC");
}

}  // namespace
