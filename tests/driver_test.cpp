// The program's flow on the simulated device: start-up, games, their end, replay and exit.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

// A clue lasts five ticks, so a miss on the last move at time 1 puts the game-over bell at 1 + 5 *
// kSecondsPerTick.
constexpr double kSecondsPerTick = 1 / kTicksPerSecond;
// The ten trailing blanks are part of the text: its 38 characters fill columns 43 to 80, so a
// match also shows that nothing is left over behind it.
const std::string kSorry = "Sorry:  G A M E   O V E R  !          ";
const std::string kReplay = "Press <Enter> to play again or press <Esc> to quit.";

// Answers "n" to instructions and the allowance, with the beast far from the start cell.
GameRun& FirstGame(GameRun& run, int allowance, int hideRow = 2, int hideColumn = 78) {
  // Both answers arrive at time 0 and wait in the queue, so the game is on the board before the
  // keys a test sends from time 1 on. With the default cell (2, 78), Enter on the start cell (23,
  // 3) is a certain miss.
  return run.Type(0, "n").Type(0, std::to_string(allowance) + "\r").HideAt(hideRow, hideColumn);
}

// With no key scripted, the run stops at the first read, so the screen and the game record are
// seen as they stand at the first question.
TEST(Driver, StartUpAsksAboutInstructionsOnAClearedScreen) {
  GameRun run;
  EXPECT_EQ(run.Run(), GameRun::Outcome::waitingForKey);
  EXPECT_EQ(run.Text(10, 17, 26), "Do you want instructions? ");
  EXPECT_EQ(run.Text(10, 1, 16), std::string(16, ' '));
  EXPECT_EQ(run.Row(25), std::string(80, ' '));
  EXPECT_EQ(run.screen().CursorRow(), 11);
  EXPECT_EQ(game.topRow, 2);
  EXPECT_EQ(game.bottomRow, 23);
  EXPECT_EQ(game.leftColumn, 3);
  EXPECT_EQ(game.rightColumn, 78);
  EXPECT_EQ(game.firstPass, kTrue);
}

TEST(Driver, OnlyYOrCapitalYShowsTheInstructions) {
  struct Case {
    const char* name;
    Key key;
    bool instructions;
  };
  const Case cases[] = {
      {"y", CharacterKey('y'), true},   {"Y", CharacterKey('Y'), true},
      {"n", CharacterKey('n'), false},  {"Enter", CharacterKey(13), false},
      {"Esc", CharacterKey(27), false}, {"Up", SpecialKey(scan::kUp), false},
  };
  // One key is all each run gets. The program goes on until it wants a second one, and the screen
  // it stops on shows which way the answer was taken.
  for (const Case& c : cases) {
    GameRun run;
    run.sim().KeyAt(0, c.key);
    run.Run();
    const bool onInstructions = run.Text(2, 4, 20) == "     The quimble is ";
    const bool onMoveLimit = run.Text(19, 25, 31) == "How many moves will be allowed?";
    EXPECT_EQ(onInstructions, c.instructions) << c.name;
    EXPECT_EQ(onMoveLimit, !c.instructions) << c.name;
  }
}

TEST(Driver, AGameEndsAfterItsAllowanceWithTheGameOverTextAndAFiveSecondPause) {
  GameRun run;
  FirstGame(run, 3);
  for (const double t : {1.0, 2.0, 3.0}) run.Type(t, "\r");
  EXPECT_EQ(run.Run(), GameRun::Outcome::waitingForKey);

  EXPECT_EQ(game.movesTaken, 3);
  ASSERT_EQ(run.sim().tones().size(), 3u);  // a clue for each miss, the last one included
  ASSERT_EQ(run.sim().bells().size(), 1u);
  const double bell = run.sim().bells()[0].time;
  // The bell at 3 s plus five ticks proves that the game-over step waits for the third clue to
  // finish and does not cut it short.
  EXPECT_NEAR(bell, 3.0 + 5 * kSecondsPerTick, 1e-9);  // after the last clue has ended

  EXPECT_EQ(run.TextAt(bell, 25, 43, 38), kSorry);
  EXPECT_EQ(run.TextAt(bell, 25, 6, 12), "Moves taken:");
  // Just short of five seconds, the text must still stand.
  EXPECT_EQ(run.TextAt(bell + 4.98, 25, 43, 38), kSorry);
  // No find in this run: the pause ends, the row is cleared and the replay prompt follows.
  EXPECT_EQ(run.Row(25), kReplay + std::string(29, ' '));
  // The simulated clock is exact: the pause ends on the first reading five seconds on.
  EXPECT_NEAR(run.sim().now(), bell + 5.0, 1e-9);
}

// The beast hides either under the start cell or well away from it. A find uses "abc" as the
// initials for the first best score; after a loss the same letters reach the replay prompt, which
// ignores them. Both runs therefore stop at that prompt.
TEST(Driver, AllowanceOfOneEndsTheGameAfterOneEnterEitherWay) {
  for (const bool found : {true, false}) {
    GameRun run;
    FirstGame(run, 1, found ? 23 : 10, found ? 3 : 30).Type(1, "\r").Type(20, "abc");
    run.Run();
    EXPECT_EQ(game.movesTaken, 1);
    EXPECT_EQ(game.foundFlag, found ? kTrue : kFalse);
    EXPECT_EQ(run.Text(25, 1, 51), kReplay);
  }
}

TEST(Driver, AWonGameShowsNoGameOverText) {
  GameRun run;
  FirstGame(run, 5, 23, 3).Type(1, "\r").Type(10, "abc");
  run.Run();
  // Every presented frame is searched, since a text shown briefly and then overwritten would be
  // gone from the last screen.
  for (const auto& frame : run.sim().frames()) {
    EXPECT_NE(TextOf(frame.screen, 25, 43, 5), "Sorry") << frame.time;
  }
}

TEST(Driver, EnterReplaysEscQuitsOtherKeysChangeNothing) {
  GameRun run;
  FirstGame(run, 1).Type(1, "\r");
  // All these keys arrive together, the ignored ones first: Enter starts the second game only if
  // they are read and passed over one by one.
  run.Type(20, "x ").Press(20, scan::kF1).Type(20, "\r");
  run.Run();
  // The second game's move-limit screen, without the title parts.
  EXPECT_EQ(run.Text(19, 25, 31), "How many moves will be allowed?");
  EXPECT_EQ(run.Text(7, 20, 45), std::string(45, ' '));
  EXPECT_EQ(run.Text(10, 37, 11), std::string(11, ' '));
  EXPECT_EQ(game.firstPass, kFalse);

  // A new GameRun resets the global game record, so the checks on the first run have to come
  // before this line.
  GameRun other;
  FirstGame(other, 1).Type(1, "\r").Type(20, "qz\x1b");
  EXPECT_EQ(other.Run(), GameRun::Outcome::ended);
}

TEST(Driver, TheReplayPromptStaysUnchangedThroughIgnoredKeys) {
  GameRun run;
  FirstGame(run, 1).Type(1, "\r");
  run.Type(20, "abc ").Press(21, scan::kF1).Type(22, "\t");
  run.Run();
  // At 19 s the pause is long over and the first ignored key is still a second away, so this is
  // the prompt as first drawn. All 25 rows are compared with it at the end.
  const ScreenModel& before = run.sim().ScreenAt(19);
  EXPECT_EQ(TextOf(before, 25, 1, 51), kReplay);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(run.Row(row), TextOf(before, row, 1, 80));
}

// The wording of the notice is left open: rows 1 and 2 must hold something, the rest must be
// blank, and the cursor must wait at the start of row 4.
void ExpectExitNotice(const GameRun& run) {
  EXPECT_NE(run.Text(1, 1, 80), std::string(80, ' '));
  EXPECT_NE(run.Text(2, 1, 80), std::string(80, ' '));
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(run.Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(run.screen().CursorRow(), 4);
  EXPECT_EQ(run.screen().CursorColumn(), 1);
}

TEST(Driver, EscAtTheReplayPromptLeavesOnlyTheExitNotice) {
  GameRun run;
  FirstGame(run, 1).Type(1, "\r").Type(20, "\x1b");
  EXPECT_EQ(run.Run(), GameRun::Outcome::ended);
  ExpectExitNotice(run);
}

// Zero, an empty answer and blanks alone all take the same way out: the exit notice appears and no
// tone has sounded.
TEST(Driver, ZeroOrABlankAnswerOnTheFirstMoveLimitScreenEndsBeforeAnyGame) {
  for (const char* answer : {"0\r", "\r", "  \r"}) {
    GameRun run;
    run.Type(0, "n").Type(0, answer);
    EXPECT_EQ(run.Run(), GameRun::Outcome::ended) << answer;
    ExpectExitNotice(run);
    EXPECT_TRUE(run.sim().tones().empty());
  }
}

// Had either key survived the pause, Esc would have ended the run or Enter would have left the
// replay prompt. Still waiting there shows that both were dropped.
TEST(Driver, KeysTypedBeforeTheReplayPromptAreDropped) {
  GameRun run;
  FirstGame(run, 1).Type(1, "\r").Type(2, "\x1b\r");  // typed during the pause
  EXPECT_EQ(run.Run(), GameRun::Outcome::waitingForKey);
  EXPECT_EQ(run.Text(25, 1, 51), kReplay);
}

// An arrow does not wake the prompt's read; it is served once an ordinary key has ended that read.
// Up pressed at 20 therefore shows only after "x" at 21, and Left at 22 only after "y" at 23.
TEST(Driver, ArrowsAtTheReplayPromptMoveTheMarkerOverTheFinishedBoard) {
  GameRun run;
  FirstGame(run, 1, 10, 30).Type(1, "\r");
  run.Press(20, scan::kUp).Type(21, "x").Press(22, scan::kLeft).Type(23, "y");
  run.Run();
  EXPECT_EQ(run.TextAt(20.5, 23, 3, 1), "O");  // not served while the prompt's read waits
  EXPECT_EQ(run.TextAt(20.5, 22, 3, 1), " ");
  EXPECT_EQ(run.Text(23, 3, 1), std::string(1, kDegree));  // the clue cell, left
  EXPECT_EQ(run.Text(22, 3, 1), "O");
  EXPECT_EQ(run.sim().tones().back().frequency, 40);  // Left at the edge bumps
  EXPECT_EQ(run.Text(25, 1, 51), kReplay);
}

TEST(Driver, APauseBegunJustBeforeMidnightStillEndsAfterFiveSeconds) {
  // The bell falls 2.7 s plus five ticks into the run, so the clock then reads 86399. The pause
  // runs one second to midnight and four beyond it, across the fall of the reading to 0.
  GameRun run(86399.0 - (2.7 + 5 * kSecondsPerTick));  // the pause begins 1 s before midnight
  FirstGame(run, 1).Type(2.7, "\r");
  run.Run();
  const double bell = run.sim().bells().at(0).time;
  EXPECT_NEAR(bell, 2.7 + 5 * kSecondsPerTick, 1e-9);
  EXPECT_EQ(run.Text(25, 1, 51), kReplay);
  EXPECT_NEAR(run.sim().now(), bell + 5.0, 1e-9);
}

TEST(Driver, APauseEndsOnTheHundredthWhateverTheSinglePrecisionReadings) {
  // 0.27 and 5.27 as floats are 4.99999997 apart: the pause must still end at 5.27, at once.
  const double bell = 1 + 5 * kSecondsPerTick;
  // Sets the clock to 0.271 s past midnight when the bell sounds, which reads as 0.27 in
  // hundredths.
  GameRun run(86400.0 + 0.27 + 0.001 - bell);
  FirstGame(run, 1).Type(1, "\r");
  run.Run();
  ASSERT_EQ(run.sim().bells().size(), 1u);
  EXPECT_NEAR(run.sim().now() - bell, 5.0, 1e-9);
  int framesInThePause = 0;
  // Counts the frames later than the bell; the limit below keeps the wait from presenting a new
  // one at each look at the clock.
  for (const auto& frame : run.sim().frames()) framesInThePause += frame.time > bell;
  EXPECT_LT(framesInThePause, 10);
}

// Where the beast hid in each of three lost games, from the heart revealed after each.
std::vector<std::pair<int, int>> HidingPlaces(double wallClockAtStart) {
  // No HideAt here, unlike in the other runs: the hiding places must come from the program's own
  // random numbers.
  GameRun run(wallClockAtStart);
  run.Type(0, "n");
  for (int game = 0; game < 3; ++game) run.Type(game * 10, "1\r").Type(game * 10 + 1, "\r");
  // These replay keys are scheduled after the later games' keys, so the script has to be played by
  // time, not by order of the calls.
  for (int game = 0; game < 3; ++game) run.Type(game * 10 + 9, "\r");
  run.Run();
  std::vector<std::pair<int, int>> places;
  for (int game = 0; game < 3; ++game) {
    // By 8.5 s into each game the pause is over and the heart revealed, while the Enter that
    // starts the next game comes only at 9.
    const ScreenModel& revealed = run.sim().ScreenAt(game * 10 + 8.5);
    for (int row = 2; row <= 23; ++row) {
      for (int column = 3; column <= 78; column += 3) {
        if (revealed.At(row, column).character == kHeart) places.push_back({row, column});
      }
    }
  }
  return places;
}

TEST(Driver, TheBeastHidesByTheClockReadingAtStartUp) {
  const auto first = HidingPlaces(36000.0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(HidingPlaces(36000.0), first);
  EXPECT_NE(HidingPlaces(50321.37), first);
}

TEST(Driver, ClockSecondsIsTheTimeOfDayInHundredths) {
  // The console functions work on whichever device is installed, so this test installs its own in
  // place of a GameRun.
  SimulatedDevice sim(86399.987);
  InstallConsole(sim);
  EXPECT_FLOAT_EQ(ClockSeconds(), 86399.98f);
  sim.KeyAt(0.02, CharacterKey('x'));
  // Reading the key moves virtual time on to 0.02 s, which takes the clock from 86399.987 past
  // midnight to about 0.007.
  ReadKey();
  EXPECT_NEAR(ClockSeconds(), 0.0f, 0.011f);  // past midnight: counts from 0 again
}

}  // namespace
