// The hunt on the simulated device: marker and trail, edge bumps, clue tones and the find.
#include <gtest/gtest.h>

#include <cmath>

#include "game_run.h"

namespace {

// The unit of the sound lengths checked here: a bump takes two ticks, a clue five, and the fanfare
// is one tone of eight followed by tones of half a tick.
constexpr double kTick = 1 / kTicksPerSecond;
const std::string kDotText(1, kDot);
const std::string kDegreeText(1, kDegree);

// The first game, started at time 0 with this allowance; keys from time 1 on reach the board.
GameRun& Start(GameRun& run, int hideRow, int hideColumn, int allowance = 20) {
  // An allowance of 20 is more than most tests use, so a game without a find is still going when
  // the script runs out, and the board can be checked in mid-play.
  return run.Type(0, "n").Type(0, std::to_string(allowance) + "\r").HideAt(hideRow, hideColumn);
}

// Presses each arrow at its own moment, so none is dropped as a repeat of a queued press.
double PressAll(GameRun& run, double time, std::uint8_t scanCode, int count) {
  // The time grows before each press, so the first one comes 0.01 s after the given time and the
  // returned value is the moment of the last.
  for (int i = 0; i < count; ++i) run.Press(time += 0.01, scanCode);
  return time;
}

TEST(Hunt, TheWorkedExampleOfATrail) {
  GameRun run;
  Start(run, 5, 30);
  // Two Rights and an Up lead from (23, 3) to (22, 9), where Enter sounds the clue. The first Left
  // leaves the degree sign there, the second a dot at (22, 6), and the third bumps at column 3.
  run.Press(1.0, scan::kRight).Press(1.1, scan::kRight).Press(1.2, scan::kUp).Type(1.3, "\r");
  run.Press(2.0, scan::kLeft).Press(2.1, scan::kLeft).Press(2.2, scan::kLeft);
  run.Run();

  EXPECT_EQ(run.Text(22, 3, 7), "O  " + kDotText + "  " + kDegreeText);
  EXPECT_EQ(run.Text(23, 3, 7), kDotText + "  " + kDotText + "  " + kDotText);
  EXPECT_EQ(run.Text(23, 4, 2), "  ");  // the columns between cells are never written
  EXPECT_EQ(game.movesTaken, 1);
  // The first Left after the clue used up the pending mark, which is why (22, 6) got a plain dot.
  EXPECT_EQ(game.clueMarkPending, kFalse);
  ASSERT_EQ(run.sim().tones().size(), 2u);
  // The clue from (22, 9) to (5, 30): 17 rows and 7 board columns apart.
  EXPECT_EQ(run.sim().tones()[0].frequency, static_cast<int>(3000 / std::sqrt(17.f * 17 + 49)));
  EXPECT_EQ(run.sim().tones()[1], (Tone{40, 2.2, 2.2 + 2 * kTick}));  // the bump at the edge
  EXPECT_EQ(game.markerRow, 22);
  EXPECT_EQ(game.markerColumn, 3);
}

TEST(Hunt, EveryEdgeBumpsAndDrawsNothing) {
  GameRun run;
  Start(run, 12, 39);
  double t;
  run.Press(1.5, scan::kDown).Press(2.0, scan::kLeft);  // the start cell, bottom left
  t = 2.0;
  // Rows 23 to 2 take 21 steps and columns 3 to 78 take 25, so the marker arrives exactly in the
  // top right corner without a bump on the way.
  t = PressAll(run, t, scan::kUp, 21);
  t = PressAll(run, t, scan::kRight, 25);
  run.Press(t + 0.5, scan::kUp).Press(t + 1.0, scan::kRight);  // top right
  run.Run();

  std::vector<double> bumps;
  for (const Tone& tone : run.sim().tones()) {
    EXPECT_EQ(tone.frequency, 40);
    EXPECT_NEAR(tone.end - tone.start, 2 * kTick, 1e-9);
    bumps.push_back(tone.start);
  }
  // Two bumps at the start cell and two in the opposite corner, so each edge is tried once.
  EXPECT_EQ(bumps.size(), 4u);
  EXPECT_EQ(game.markerRow, 2);
  EXPECT_EQ(game.markerColumn, 78);
  EXPECT_EQ(run.Text(2, 78, 1), "O");
  EXPECT_EQ(run.Text(2, 79, 2), " \xb3");  // the frame beside it is untouched
  EXPECT_EQ(run.Text(1, 78, 3), "\xcd\xcd\xb8");
  EXPECT_EQ(game.movesTaken, 0);
}

TEST(Hunt, HoldingAnArrowAgainstAnEdgeGivesBumpsBackToBack) {
  GameRun run;
  Start(run, 12, 39);
  // The presses are 0.01 s apart, so the second and third wait in the queue while the first bump
  // sounds; each later tone must start exactly where the one before ended.
  PressAll(run, 1.0, scan::kDown, 3);  // faster than a bump lasts
  run.Run();
  const auto& tones = run.sim().tones();
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_DOUBLE_EQ(tones[1].start, tones[0].end);
  EXPECT_DOUBLE_EQ(tones[2].start, tones[1].end);
}

TEST(Hunt, ClueFrequenciesByDistance) {
  struct Case {
    int rowsApart, columnsApart, frequency;
  };
  // The frequency is 3000 divided by the straight-line distance in board cells, with the fraction
  // dropped: one row and one column apart give 3000 / 1.414 = 2121.3, heard as 2121. The pair 21
  // and 25 is the longest distance on the board.
  const Case cases[] = {
      {0, 1, 3000}, {1, 0, 3000}, {1, 1, 2121}, {0, 2, 1500},  {1, 2, 1341},
      {2, 2, 1060}, {0, 3, 1000}, {3, 4, 600},  {5, 5, 424},   {10, 10, 212},
      {21, 0, 142}, {0, 25, 120}, {21, 25, 91}, {15, 24, 105},
  };
  for (const Case& c : cases) {
    GameRun run;
    // The marker stays on the start cell and the beast is placed around it; a board column is
    // three screen columns wide.
    Start(run, 23 - c.rowsApart, 3 + 3 * c.columnsApart).Type(1, "\r");
    run.Run();
    ASSERT_EQ(run.sim().tones().size(), 1u) << c.rowsApart << "," << c.columnsApart;
    EXPECT_EQ(run.sim().tones()[0], (Tone{c.frequency, 1.0, 1.0 + 5 * kTick}))
        << c.rowsApart << " rows and " << c.columnsApart << " columns apart";
  }
}

TEST(Hunt, TheClueIsTheSameOnEverySideOfTheHidingPlace) {
  const std::pair<int, int> sides[] = {{-3, -4}, {-3, 4}, {3, -4}, {3, 4}};
  for (const auto& [rows, columns] : sides) {
    GameRun run;
    Start(run, 12, 39);
    double t = 1.0;
    // The hiding place is 11 rows above and 12 board columns right of the start cell. For the side
    // {-3, -4} that makes 14 Ups and 8 Rights, ending at (9, 27).
    t = PressAll(run, t, scan::kUp, 11 - rows);  // to (12 + rows, 39 + 3 * columns)
    t = PressAll(run, t, scan::kRight, 12 + columns);
    run.Type(t + 0.5, "\r");
    run.Run();
    ASSERT_EQ(run.sim().tones().size(), 1u);
    // Three rows and four columns make a distance of 5 whatever their signs, and 3000 / 5 is 600.
    EXPECT_EQ(run.sim().tones()[0].frequency, 600) << rows << "," << columns;
  }
}

TEST(Hunt, ASecondEnterOnTheSameCellRepeatsTheToneAndLeavesOneDegreeSign) {
  GameRun run;
  Start(run, 20, 3);
  // The second Enter arrives while the first clue is still sounding. It waits for the end of that
  // tone, then counts as a move of its own.
  run.Type(1.0, "\r").Type(1.1, "\r").Press(2.0, scan::kRight).Press(2.1, scan::kRight);
  run.Run();
  const auto& tones = run.sim().tones();
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_EQ(tones[0].frequency, 1000);
  EXPECT_EQ(tones[1].frequency, 1000);
  EXPECT_DOUBLE_EQ(tones[1].start, tones[0].end);
  EXPECT_EQ(game.movesTaken, 2);
  EXPECT_EQ(run.Text(23, 3, 7), kDegreeText + "  " + kDotText + "  O");
}

TEST(Hunt, ABumpKeepsTheClueMarkForTheNextRealMove) {
  GameRun run;
  Start(run, 10, 30);
  // Left at column 3 is only a bump and leaves no trail, so the degree sign is still owed when Up
  // really leaves the cell.
  run.Type(1.0, "\r").Press(2.0, scan::kLeft).Press(3.0, scan::kUp);
  run.Run();
  EXPECT_EQ(run.sim().tones().back().frequency, 40);
  EXPECT_EQ(run.Text(23, 3, 1), kDegreeText);
  EXPECT_EQ(run.Text(22, 3, 1), "O");
}

TEST(Hunt, WalkingBackOverTheTrailGivesTheMarkThatAppliesOnLeaving) {
  GameRun run;
  Start(run, 10, 30);
  run.Type(1.0, "\r");
  run.Press(2.0, scan::kRight).Press(2.1, scan::kLeft);
  run.Run();
  EXPECT_EQ(run.Text(23, 3, 4), "O  " + kDotText);  // the "O" covers the degree sign

  GameRun again;
  Start(again, 10, 30);
  again.Type(1.0, "\r");
  // The first Right uses up the clue mark. When the marker comes back and leaves a second time,
  // the cell gets an ordinary dot in place of its degree sign.
  again.Press(2.0, scan::kRight).Press(2.1, scan::kLeft).Press(2.2, scan::kRight);
  again.Run();
  EXPECT_EQ(again.Text(23, 3, 4), kDotText + "  O");  // no clue since: now a middle dot
}

TEST(Hunt, StandingOnTheHidingPlaceShowsNothingUntilEnter) {
  GameRun run;
  Start(run, 23, 9);
  run.Press(1.0, scan::kRight).Press(1.1, scan::kRight);
  run.Run();
  EXPECT_EQ(run.Text(23, 9, 1), "O");
  EXPECT_EQ(game.movesTaken, 0);
  EXPECT_TRUE(run.sim().tones().empty());
  EXPECT_EQ(run.Text(25, 38, 5), "     ");
}

struct FindCase {
  int row, column;
  std::string message;  // row 25 from column 38
};

TEST(Hunt, FindMessagesInBoardCoordinates) {
  // The message counts rows and columns of the board from 1: screen row 23 is board row 22, and
  // screen column 78 is (78 - 3) / 3 + 1 = 26.
  const FindCase cases[] = {
      {23, 3, "Found it! in 1 moves at row 22 column 1 "},
      {2, 3, "Found it! in 1 moves at row 1 column 1 "},
      {2, 78, "Found it! in 1 moves at row 1 column 26 "},
  };
  for (const FindCase& c : cases) {
    GameRun run;
    Start(run, c.row, c.column);
    double t = 1.0;
    t = PressAll(run, t, scan::kUp, 23 - c.row);
    t = PressAll(run, t, scan::kRight, (c.column - 3) / 3);
    run.Type(t + 0.5, "\r");
    run.Run();
    ASSERT_EQ(game.foundFlag, kTrue) << c.message;
    const double revealed = run.sim().bells().at(0).time;  // the game-over beep
    const int length = static_cast<int>(c.message.size());
    EXPECT_EQ(run.TextAt(revealed, 25, 38, length), c.message);
    // The rest of the row, up to column 80, has to be blank.
    EXPECT_EQ(run.TextAt(revealed, 25, 38 + length, 81 - 38 - length),
              std::string(static_cast<std::size_t>(81 - 38 - length), ' '));
    EXPECT_EQ(run.TextAt(revealed, 25, 6, 15), "Moves taken: 1 ");
    const Cell heart = run.sim().ScreenAt(revealed).At(c.row, c.column);
    EXPECT_EQ(heart, (Cell{kHeart, 23, 0}));
    // The message must be in normal colour although the heart drawn with it is not.
    EXPECT_EQ(run.sim().ScreenAt(revealed).At(25, 40), (Cell{'u', 7, 0}));
  }
}

// Misses on the start cell, then a walk to the hiding place and the find.
GameRun& FindAfterMoves(GameRun& run, int moves, int row, int column) {
  Start(run, row, column, 2000);
  double t = 1.0;
  // One Enter fewer than the moves wanted, since the find itself is the last of them.
  for (int i = 1; i < moves; ++i) run.Type(t += 0.3, "\r");
  t = PressAll(run, t, scan::kUp, 23 - row);
  t = PressAll(run, t, scan::kRight, (column - 3) / 3);
  run.Type(t + 0.5, "\r");
  return run;
}

TEST(Hunt, LongFindMessagesStayOnRow25) {
  // Columns 38 to 80 hold 43 characters. The first message needs all of them, blank at the end
  // included; the second would need 44 and gives up that blank; the third has 42 and keeps it.
  const FindCase cases[] = {
      {23, 78, "Found it! in 999 moves at row 22 column 26 "},  // fills columns 38 to 80
      {23, 78, "Found it! in 1000 moves at row 22 column 26"},  // would need column 81
      {5, 9, "Found it! in 1000 moves at row 4 column 3 "},
  };
  const int moves[] = {999, 1000, 1000};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    GameRun run;
    FindAfterMoves(run, moves[i], cases[i].row, cases[i].column);
    run.Run();
    ASSERT_EQ(game.movesTaken, moves[i]);
    const double revealed = run.sim().bells().at(0).time;
    const ScreenModel& screen = run.sim().ScreenAt(revealed);
    EXPECT_EQ(TextOf(screen, 25, 38, static_cast<int>(cases[i].message.size())), cases[i].message);
    // Writing past the last column of row 25 could scroll the screen, so the scroll count and the
    // frame's top left corner are both checked.
    EXPECT_EQ(screen.ScrollCount(), 0u) << cases[i].message;
    EXPECT_EQ(TextOf(screen, 1, 1, 2), "\xd5\xcd");
  }
}

TEST(Hunt, TheFanfareAndWhereTheRevealFallsInIt) {
  GameRun run;
  Start(run, 23, 3).Type(1.0, "\r");
  run.Run();
  const auto& tones = run.sim().tones();
  // One opening tone and 90 short ones, which run 15 times through the six frequencies from 500 to
  // 1500.
  ASSERT_EQ(tones.size(), 91u);
  EXPECT_EQ(tones[0], (Tone{6000, 1.0, 1.0 + 8 * kTick}));
  for (int i = 1; i <= 90; ++i) {
    EXPECT_EQ(tones[i].frequency, 500 + 200 * ((i - 1) % 6)) << i;
    EXPECT_NEAR(tones[i].end - tones[i].start, 0.5 * kTick, 1e-9);
    EXPECT_DOUBLE_EQ(tones[i].start, tones[i - 1].end);
  }
  // Eight ticks and 90 halves make 53, with no gap between the tones.
  EXPECT_NEAR(tones[90].end - tones[0].start, 53 * kTick, 1e-9);

  // The heart and the message appear with the last two tones still to sound.
  double firstHeart = -1;
  for (const auto& frame : run.sim().frames()) {
    if (frame.screen.At(23, 3).character == kHeart) {
      firstHeart = frame.time;
      break;
    }
  }
  // Tones 89 and 90 are the last two, so the reveal comes just before the first of them.
  EXPECT_NEAR(firstHeart, tones[89].start - 0.002, 1e-9);
  EXPECT_EQ(TextOf(run.sim().ScreenAt(firstHeart), 25, 38, 12), "Found it! in");
  EXPECT_NE(TextOf(run.sim().ScreenAt(firstHeart - 0.01), 25, 38, 12), "Found it! in");
  // The game-over beep comes once the fanfare has ended.
  EXPECT_NEAR(run.sim().bells().at(0).time, tones[90].end, 1e-9);
}

TEST(Hunt, ArrowsDuringTheFanfareMoveTheMarkerAndBumpBetweenItsTones) {
  GameRun run;
  Start(run, 23, 3).Type(1.0, "\r");
  // Right moves the marker off the beast's cell to (23, 6), Down bumps against the bottom row, and
  // Up goes on to (22, 6).
  run.Press(1.2, scan::kRight).Press(1.5, scan::kDown).Press(2.0, scan::kUp);
  run.Run();
  const auto& tones = run.sim().tones();
  // The 91 tones of the fanfare and one bump: serving the arrows must not cost the fanfare a tone.
  ASSERT_EQ(tones.size(), 92u);
  int bumpAt = -1;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    if (tones[i].frequency == 40) bumpAt = static_cast<int>(i);
  }
  ASSERT_GT(bumpAt, 1);
  EXPECT_NEAR(tones[bumpAt].end - tones[bumpAt].start, 2 * kTick, 1e-9);
  // The bump waits for the tone before it to end and does not cut into it.
  EXPECT_DOUBLE_EQ(tones[bumpAt].start, tones[bumpAt - 1].end);
  // The marker moved on; the heart replaced the trail mark on the hiding place, in its colour,
  // and the marker and its trail stayed in normal colour.
  const ScreenModel& screen = run.sim().ScreenAt(run.sim().bells().at(0).time);
  EXPECT_EQ(screen.At(23, 3), (Cell{kHeart, 23, 0}));
  EXPECT_EQ(screen.At(23, 6), (Cell{kDot, 7, 0}));
  EXPECT_EQ(screen.At(22, 6), (Cell{'O', 7, 0}));
  EXPECT_EQ(TextOf(screen, 25, 38, 40), "Found it! in 1 moves at row 22 column 1 ");
}

}  // namespace
