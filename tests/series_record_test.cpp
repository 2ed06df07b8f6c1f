// The series record: the reveal after every game, initials for a new best or a tie, and the
// best score with its holders for five seconds.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

const std::string kNewBest = "New Best Score for this series!  Type your 3 initials:  ";
const std::string kTie = "You've tied the best score for this series!  Type your 3 initials:  ";
const std::string kReplay = "Press <Enter> to play again or press <Esc> to quit.";

// Scripts one game after another from `time` on; each game's keys are spaced out so nothing
// is dropped. Returns the time after the game's keys.
class Series {
 public:
  Series() { run.Type(0, "n"); }

  // A game found with `moves` presses of Enter (misses on the start cell first), then these
  // keys at the initials prompt, then Enter to play again.
  Series& Find(int moves, const std::string& initials, int row = 10, int column = 30) {
    Begin(moves + 5, row, column);
    for (int i = 1; i < moves; ++i) run.Type(t += 1, "\r");
    for (int i = 0; i < 23 - row; ++i) run.Press(t += 0.1, scan::kUp);
    for (int i = 0; i < (column - 3) / 3; ++i) run.Press(t += 0.1, scan::kRight);
    run.Type(t += 1, "\r");
    t += 10;  // the fanfare and the pause
    for (const char c : initials) run.Type(t += 0.1, std::string(1, c));
    t += 10;  // the series line
    return Again();
  }

  Series& Lose(int allowance) {
    Begin(allowance, 10, 30);
    for (int i = 0; i < allowance; ++i) run.Type(t += 1, "\r");
    t += 20;
    return Again();
  }

  GameRun run;
  double t = 0;

 private:
  void Begin(int allowance, int row, int column) {
    run.Type(t, std::to_string(allowance) + "\r").HideAt(row, column);
    t += 1;
  }
  Series& Again() {
    run.Type(t += 1, "\r");
    t += 1;
    return *this;
  }
};

TEST(SeriesRecord, TheFirstFindIsANewBest) {
  Series series;
  series.Find(7, "abc");
  series.run.Run();
  EXPECT_EQ(game.bestScore, 7);
  EXPECT_EQ(game.bestHolders, "ABC");

  // The prompt with the initials from column 57, after a beep of its own; the third initial is
  // at once followed by the series line.
  bool sawPrompt = false;
  for (const auto& frame : series.run.sim().frames()) {
    if (TextOf(frame.screen, 25, 1, 59) == kNewBest + "AB ") sawPrompt = true;
  }
  EXPECT_TRUE(sawPrompt);
  ASSERT_GE(series.run.sim().bells().size(), 2u);  // the game's end, then the new best
  const double seriesLine = series.run.sim().bells()[1].time;
  double shownFrom = -1, shownUntil = -1;
  for (const auto& frame : series.run.sim().frames()) {
    if (frame.time < seriesLine) continue;
    const bool shown = TextOf(frame.screen, 25, 1, 37) == "Best score for this series: 7 by ABC ";
    if (shown && shownFrom < 0) shownFrom = frame.time;
    if (!shown && shownFrom >= 0 && shownUntil < 0) shownUntil = frame.time;
  }
  ASSERT_GE(shownFrom, 0);
  EXPECT_NEAR(shownUntil - shownFrom, 5.0, 0.011);
}

TEST(SeriesRecord, ALostGameWithoutAnyFindRevealsTheBeastAndShowsNoRecord) {
  Series series;
  series.Lose(2);
  series.run.Run();
  EXPECT_EQ(series.run.sim().bells().size(), 1u);  // the game-over beep alone
  EXPECT_EQ(game.bestScore, 0);
  EXPECT_EQ(game.bestHolders, "");
  const ScreenModel& endOfFirstGame = series.run.sim().ScreenAt(series.t - 3);
  EXPECT_EQ(endOfFirstGame.At(10, 30), (Cell{kHeart, 23, 0}));
  EXPECT_EQ(TextOf(endOfFirstGame, 25, 1, 80), kReplay + std::string(29, ' '));
  for (const auto& frame : series.run.sim().frames()) {
    EXPECT_NE(TextOf(frame.screen, 25, 1, 10), "Best score");
  }
}

TEST(SeriesRecord, LossesAndWorseFindsKeepTheRecordAndShowIt) {
  Series series;
  series.Find(3, "abc").Lose(1).Find(5, "xyz");
  series.run.Run();
  EXPECT_EQ(game.bestScore, 3);
  EXPECT_EQ(game.bestHolders, "ABC");
  int seriesLines = 0;
  bool previous = false;
  for (const auto& frame : series.run.sim().frames()) {
    const bool shown = TextOf(frame.screen, 25, 1, 37) == "Best score for this series: 3 by ABC ";
    if (shown && !previous) ++seriesLines;
    previous = shown;
    EXPECT_NE(TextOf(frame.screen, 25, 1, 12), kTie.substr(0, 12));
  }
  EXPECT_EQ(seriesLines, 3);                       // after every game from the first find on
  EXPECT_EQ(series.run.sim().bells().size(), 4u);  // three game ends and the one new best
}

TEST(SeriesRecord, TiesAppendAndANewBestReplacesThemAll) {
  Series series;
  series.Find(4, "abc").Find(4, "abc").Find(4, "x,z");
  series.run.Run();
  EXPECT_EQ(game.bestHolders, "ABC and ABC and X,Z");
  bool sawTie = false;
  for (const auto& frame : series.run.sim().frames()) {
    if (TextOf(frame.screen, 25, 1, 71) == kTie + "X, ") sawTie = true;
  }
  EXPECT_TRUE(sawTie);

  Series better;
  better.Find(4, "abc").Find(4, "def").Find(2, "ghi");
  better.run.Run();
  EXPECT_EQ(game.bestScore, 2);
  EXPECT_EQ(game.bestHolders, "GHI");
}

TEST(SeriesRecord, EnterIsRefusedAndEverythingElseKeptAsTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\rb\r\r\rc", "ABC"},
      {"7-z", "7-Z"},
      {" 9!", " 9!"},
      {"\x1b\x0c\n", "\x1b\x0c\n"},  // control codes: kept, and shown as their glyphs
  };
  for (const auto& [typed, initials] : cases) {
    Series series;
    series.Find(1, typed, 23, 3);
    series.run.Run();
    EXPECT_EQ(game.bestHolders, initials);
    bool sawEcho = false;
    for (const auto& frame : series.run.sim().frames()) {
      if (TextOf(frame.screen, 25, 1, 58) == kNewBest + initials.substr(0, 2)) sawEcho = true;
      EXPECT_EQ(frame.screen.ScrollCount(), 0u);
      EXPECT_EQ(TextOf(frame.screen, 1, 1, 1), "\xd5");
    }
    EXPECT_TRUE(sawEcho) << initials;
  }
}

TEST(SeriesRecord, KeysTypedDuringThePauseAreTheFirstInitials) {
  GameRun run;
  run.Type(0, "n").Type(0, "5\r").HideAt(23, 3).Type(1, "\r").Type(2, "pq").Type(30, "r");
  run.Run();
  EXPECT_EQ(game.bestHolders, "PQR");
}

TEST(SeriesRecord, ArrowsDuringTheInitialsMoveTheMarkerButNotTheEcho) {
  GameRun run;
  run.Type(0, "n").Type(0, "5\r").HideAt(23, 3).Type(1, "\r");
  run.Type(20, "a").Press(20.5, scan::kUp).Type(21, "b").Press(21.5, scan::kRight).Type(22, "c");
  run.Run();
  // Up served after "b": the marker leaves the revealed heart, whose cell gets its trail mark.
  const ScreenModel& typing = run.sim().ScreenAt(21.9);
  EXPECT_EQ(TextOf(typing, 25, 1, 59), kNewBest + "AB ");
  EXPECT_EQ(typing.At(22, 3), (Cell{'O', 7, 0}));
  EXPECT_EQ(typing.At(23, 3), (Cell{kDot, 7, 0}));
  // Right served after "c", before the series line.
  const ScreenModel& seriesLine = run.sim().ScreenAt(22);
  EXPECT_EQ(seriesLine.At(22, 6), (Cell{'O', 7, 0}));
  EXPECT_EQ(seriesLine.At(22, 3), (Cell{kDot, 7, 0}));
  EXPECT_EQ(TextOf(seriesLine, 25, 1, 37), "Best score for this series: 1 by ABC ");
}

TEST(SeriesRecord, AnArrowBeforeAnEnterAtTheInitialsIsServedAtThatEnter) {
  GameRun run;
  run.Type(0, "n").Type(0, "5\r").HideAt(23, 3).Type(1, "\r");
  run.Type(20, "a").Press(20.5, scan::kUp).Type(21, "\r").Type(25, "b").Type(26, "c");
  run.Run();
  // Enter is no initial, but the check point after it runs the Up handler at once.
  const ScreenModel& afterEnter = run.sim().ScreenAt(21.5);
  EXPECT_EQ(TextOf(afterEnter, 25, 1, 58), kNewBest + "A ");
  EXPECT_EQ(afterEnter.At(22, 3), (Cell{'O', 7, 0}));
  EXPECT_EQ(game.bestHolders, "ABC");
}

TEST(SeriesRecord, LongListsOfHoldersStayOnRow25) {
  Series six;
  for (int i = 0; i < 6; ++i) six.Find(1, "abc", 23, 3);
  six.run.Run();
  const std::string sixHolders = "ABC and ABC and ABC and ABC and ABC and ABC";
  bool sawSix = false;
  for (const auto& frame : six.run.sim().frames()) {
    if (TextOf(frame.screen, 25, 1, 80) ==
        "Best score for this series: 1 by " + sixHolders + "    ") {
      sawSix = true;  // 76 columns
    }
  }
  EXPECT_TRUE(sawSix);

  Series nine;
  for (int i = 0; i < 9; ++i) nine.Find(1, "abc", 23, 3);
  nine.run.Run();
  bool sawSummary = false;
  for (const auto& frame : nine.run.sim().frames()) {
    EXPECT_EQ(frame.screen.ScrollCount(), 0u);
    if (TextOf(frame.screen, 25, 1, 80) ==
        "Best score for this series: 1 by ABC and ABC and ABC and ABC and ABC and 4 more ") {
      sawSummary = true;
    }
  }
  EXPECT_TRUE(sawSummary);
  EXPECT_EQ(game.bestHolders.size(), 9 * 3 + 8 * 5u);
}

}  // namespace
