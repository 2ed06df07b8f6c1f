// Frame and box, the move-limit screen, the status line and the instructions page.
#include <gtest/gtest.h>

#include "game_run.h"
#include "screens/boxes.h"
#include "screens/status_line.h"

namespace {

// Glyph code of the upright sides, shared by the frame and the box.
constexpr int kSide = 179;

// Draws outlines straight on a fresh console, with no game running, so that the cells depend only
// on the calls in the test.
class Outlines : public ::testing::Test {
 protected:
  Outlines() { InstallConsole(sim); }
  std::string Text(int row, int column, int length) {
    return TextOf(TheConsole().screen(), row, column, length);
  }
  SimulatedDevice sim;
};

// The bottom right corner is the delicate cell: it sits in the last column of row 24, where a line
// end after it would scroll the top edge off the screen.
TEST_F(Outlines, TheFrameFillsRows1And24AndColumns1And80WithoutScrolling) {
  SetColor(7, 0);
  DrawFrame(1, 1, 24, 80);
  EXPECT_EQ(Text(1, 1, 80), Glyph(213) + Repeat(205, 78) + Glyph(184));
  EXPECT_EQ(Text(24, 1, 80), Glyph(212) + Repeat(205, 78) + Glyph(190));
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(Text(row, 1, 80), Glyph(kSide) + std::string(78, ' ') + Glyph(kSide)) << row;
  }
  EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(TheConsole().screen().ScrollCount(), 0u);
  EXPECT_EQ(TheConsole().screen().Foreground(), 7);
}

// The rows are filled with x first, so any cell the box wrongly clears shows up. Columns 22 to 62
// make 41 cells, two corners and 39 between them; a side row is therefore 21 x, a side, 39 x, a
// side and 18 x.
TEST_F(Outlines, TheBoxChangesOnlyItsOutline) {
  for (int row = 18; row <= 21; ++row) {
    MoveCursor(row, 1);
    PrintText(std::string(80, 'x'));
  }
  SetColor(0, 7);
  DrawBox(18, 22, 21, 62);
  EXPECT_EQ(Text(18, 22, 41), Glyph(218) + Repeat(196, 39) + Glyph(191));
  EXPECT_EQ(Text(21, 22, 41), Glyph(192) + Repeat(196, 39) + Glyph(217));
  for (int row = 19; row <= 20; ++row) {
    EXPECT_EQ(Text(row, 1, 80), std::string(21, 'x') + Glyph(kSide) + std::string(39, 'x') +
                                    Glyph(kSide) + std::string(18, 'x'));
  }
  EXPECT_EQ(Text(18, 1, 21), std::string(21, 'x'));
  EXPECT_EQ(TheConsole().screen().Foreground(), 0);  // the colour is left as it was
  EXPECT_EQ(TheConsole().screen().At(18, 22).background, 7);
}

// With the top in row 5 and the bottom in row 6 there is no row between them. Row 7 must stay
// blank, which shows that no side is drawn past the bottom edge.
TEST_F(Outlines, AFlatRectangleHasNoSides) {
  DrawBox(5, 10, 6, 20);
  EXPECT_EQ(Text(5, 10, 11), Glyph(218) + Repeat(196, 9) + Glyph(191));
  EXPECT_EQ(Text(6, 10, 11), Glyph(192) + Repeat(196, 9) + Glyph(217));
  EXPECT_EQ(Text(7, 10, 11), std::string(11, ' '));
}

// Expected text of a frame row with nothing inside it: the top edge for 1, the bottom edge for 24,
// and two sides around 78 blanks for the rows between.
std::string FrameRow(int row) {
  if (row == 1) return Glyph(213) + Repeat(205, 78) + Glyph(184);
  if (row == 24) return Glyph(212) + Repeat(205, 78) + Glyph(190);
  return Glyph(kSide) + std::string(78, ' ') + Glyph(kSide);
}

// The answer is typed without Enter, so the run stops at the prompt and the screen can be examined
// with the echo still on it.
TEST(MoveLimit, TheFirstGameShowsTheTitleScreen) {
  GameRun run;
  run.Type(0, "n").Type(1, "123456");
  run.Run();
  const ScreenModel& s = run.screen();
  EXPECT_EQ(run.Text(7, 20, 45), "    Q     U     I     M     B     L     E    ");
  // The title's letters stand six columns apart, from 24 to 60. The loop after this one checks the
  // reversed colours over the whole band, columns 20 to 64, and the cells on either side must not
  // share them.
  for (const int column : {24, 30, 36, 42, 48, 54, 60}) EXPECT_NE(run.Text(7, column, 1), " ");
  for (int column = 20; column <= 64; ++column) {
    EXPECT_EQ(s.At(7, column).foreground, 0);
    EXPECT_EQ(s.At(7, column).background, 7);
  }
  EXPECT_EQ(s.At(7, 19).background, 0);
  EXPECT_EQ(s.At(7, 65).background, 0);
  EXPECT_EQ(run.Text(10, 37, 11), "Version 1.0");
  EXPECT_EQ(run.Text(18, 22, 41), Glyph(218) + Repeat(196, 39) + Glyph(191));
  EXPECT_EQ(run.Text(19, 22, 41), Glyph(kSide) + "  How many moves will be allowed?" +
                                      std::string(6, ' ') + Glyph(kSide));
  // The answer echoes from column 57; its sixth character lands on the box's side.
  EXPECT_EQ(run.Text(20, 22, 41), Glyph(kSide) + "   (<Enter> by itself to quit.)   12345" + "6");
  EXPECT_EQ(run.Text(21, 22, 41), Glyph(192) + Repeat(196, 39) + Glyph(217));
  EXPECT_EQ(run.Text(1, 1, 80), FrameRow(1));
  EXPECT_EQ(run.Text(24, 1, 80), FrameRow(24));
  EXPECT_EQ(run.Row(25), std::string(80, ' '));
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.CursorRow(), 20);
  EXPECT_EQ(s.CursorColumn(), 63);
  EXPECT_EQ(s.Foreground(), 7);
}

// Both sides of the upper limit are tried: 2000 is taken at once, while 2001 and negative numbers
// bring the question back.
TEST(MoveLimit, AnswersOutsideTheRangeRedrawTheScreen) {
  struct Case {
    std::vector<const char*> answers;
    std::int16_t moveLimit;
    int redraws;
  };
  const Case cases[] = {
      {{"2000\r"}, 2000, 0},
      {{"2001\r", "7\r"}, 7, 1},
      {{"-1\r", "7\r"}, 7, 1},
      {{"-1\r", "5000\r", "1\r"}, 1, 2},
  };
  for (const Case& c : cases) {
    GameRun run;
    run.Type(0, "n").HideAt(12, 39);
    // Answers come a second apart, each with its own Enter, so a refused one is followed by a
    // fresh question before the next arrives.
    double t = 0;
    for (const char* answer : c.answers) run.Type(t += 1, answer);
    run.Run();
    EXPECT_EQ(game.moveLimit, c.moveLimit) << c.answers[0];
    // Every frame with the version line counts as one drawing of the title screen. For -1, 5000
    // and 1 that makes three: the first and one for each refused answer.
    int titleScreens = 0;
    for (const auto& frame : run.sim().frames()) {
      if (TextOf(frame.screen, 10, 37, 11) == "Version 1.0") ++titleScreens;
    }
    EXPECT_EQ(titleScreens, 1 + c.redraws) << c.answers[0];
    EXPECT_EQ(run.Text(25, 6, 12), "Moves taken:") << c.answers[0];  // the game began
  }
}

// The first game allows one move, and Enter on the start cell misses, so it ends at once. After
// the replay the question stands in the same columns as before, with its answer from column 57,
// but without title, version line or box, and the refused 3000 does not bring them back.
TEST(MoveLimit, LaterGamesNeverShowTheTitleEvenWhenRedrawn) {
  GameRun run;
  run.Type(0, "n").Type(0, "1\r").HideAt(12, 39).Type(1, "\r");
  run.Type(10, "\r").Type(11, "3000\r");  // replay, then an answer out of range
  run.Type(12, "4");
  run.Run();
  EXPECT_EQ(run.Text(19, 25, 31), "How many moves will be allowed?");
  EXPECT_EQ(run.Text(20, 25, 33), " (<Enter> by itself to quit.)   4");
  EXPECT_EQ(run.Text(7, 20, 45), std::string(45, ' '));
  EXPECT_EQ(run.Text(10, 37, 11), std::string(11, ' '));
  EXPECT_EQ(run.Text(18, 22, 41), std::string(41, ' '));
  EXPECT_EQ(run.screen().At(7, 30).background, 0);
  EXPECT_EQ(run.Text(1, 1, 80), FrameRow(1));
}

// The second HideAt gives the place for the second game. Up arrives between the 5 and its Enter,
// so it must neither spoil the answer nor shift the marker of the new game.
TEST(MoveLimit, AnArrowPressedWhileTheAnswerIsTypedIsServedAfterIt) {
  GameRun run;
  run.Type(0, "n").Type(0, "1\r").HideAt(12, 39).Type(1, "\r");
  run.Type(10, "\r").Type(11, "5").Press(11.5, scan::kUp).Type(12, "\r").HideAt(12, 39);
  run.Run();
  // The press moved the marker from where the last game left it, on the screen of that
  // moment; the board that followed was drawn afresh and the marker put back on its start.
  EXPECT_EQ(game.moveLimit, 5);
  EXPECT_EQ(game.markerRow, 23);
  EXPECT_EQ(run.Text(23, 3, 1), "O");
  EXPECT_EQ(run.Text(22, 3, 1), " ");
  EXPECT_EQ(run.Text(20, 25, 5), std::string(5, ' '));
}

// The parts follow one another without gaps: 12 columns of label from 6, the count from 18, the
// second label from 21, the limit from 29, blanks from 33 and the tag from 54 to 74. The blanks
// around the numbers come from their printed form. Column 75 and the current colours show that the
// reversed colours end with the tag.
TEST(StatusLine, MovesAndAllowanceAndTheTag) {
  GameRun run;
  run.Type(0, "n").Type(0, "20\r").HideAt(2, 78);
  run.Run();
  EXPECT_EQ(run.Text(25, 1, 5), "     ");
  EXPECT_EQ(run.Text(25, 6, 12), "Moves taken:");
  EXPECT_EQ(run.Text(25, 18, 3), " 0 ");
  EXPECT_EQ(run.Text(25, 21, 8), "  Limit:");
  EXPECT_EQ(run.Text(25, 29, 4), " 20 ");
  EXPECT_EQ(run.Text(25, 33, 21), std::string(21, ' '));
  EXPECT_EQ(run.Text(25, 54, 21), " Q  U  I  M  B  L  E ");
  EXPECT_EQ(run.screen().At(25, 54), (Cell{' ', 0, 7}));
  EXPECT_EQ(run.screen().At(25, 74), (Cell{' ', 0, 7}));
  EXPECT_EQ(run.screen().At(25, 75), (Cell{' ', 7, 0}));
  EXPECT_EQ(run.screen().Foreground(), 7);
  EXPECT_EQ(run.screen().Background(), 0);
}

TEST(StatusLine, GrowingCountsCoverTheOldText) {
  SimulatedDevice sim;  // a console for the procedure alone
  InstallConsole(sim);
  // The game state is global and keeps what an earlier test left in it, so it is reset before use.
  game = GameState{};
  game.moveLimit = 2000;
  // A longer count pushes the limit to the right, so each line must cover the one before it. With
  // 2000 for both numbers the text takes 32 columns, 6 to 37, and blanks must follow up to the
  // tag.
  for (const std::int16_t moves : {9, 10, 2000}) {
    game.movesTaken = moves;
    ShowStatus();
  }
  const ScreenModel& s = TheConsole().screen();
  EXPECT_EQ(TextOf(s, 25, 6, 32), "Moves taken: 2000   Limit: 2000 ");
  EXPECT_EQ(TextOf(s, 25, 38, 16), std::string(16, ' '));
  game.movesTaken = 10;
  game.moveLimit = 20;
  // The numbers get shorter here, and a shorter line need not cover a longer one, so the screen is
  // cleared first. The step from 9 to 10 then shifts the limit by one column.
  ClearScreen();
  game.movesTaken = 9;
  ShowStatus();
  game.movesTaken = 10;
  ShowStatus();
  EXPECT_EQ(TextOf(s, 25, 6, 28), "Moves taken: 10   Limit: 20 ");
}

// The page is compared character by character, indents and spacing included, so a change to its
// wording has to be made here as well.
const char* const kInstructions[] = {
    "     The quimble is a heart-shaped beast who is hiding somewhere on the",
    "screen.  Your job is to find him in the fewest possible moves.  A 'move'",
    "is one press of the <Enter> key.",
    "     To begin, first answer the prompt, 'How many moves will be allowed?'",
    "If you're a beginner, you might enter 20 or even a larger number.  Inter-",
    "mediates might enter 15.  10 or fewer is expert territory.  The largest",
    "number you may enter is 2000 (!)",
    "     Your position on the screen is marked by an 'O.'  Move about by",
    "pressing the four arrow keys.  A string of dots will mark the route you",
    "have taken.  When you want a clue to the quimble's location--or if you",
    "think you've found him--press <Enter>.  If the quimble is at that spot,",
    "he will appear.  If he's not there, a tone will tell how how close you are",
    "to him.  The higher the tone, the closer you are.",
    "     The game ends when you have found the quimble or when you have made as",
    "many moves as you are allowed.  You may then begin a new game.  The program",
    "keeps track of the best score for each session of play.",
    "     Press a key to begin . . . .",
};
// Screen row of each line above, in the same order. The rows skipped between 2 and 23 are the
// empty ones, which the test checks separately; a line added to the text needs its row added here,
// since the loop runs over the lines.
constexpr int kInstructionRows[] = {2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22};

TEST(Instructions, ThePageExactly) {
  GameRun run;
  run.Type(0, "y");
  run.Run();
  for (std::size_t i = 0; i < std::size(kInstructions); ++i) {
    const std::string line = kInstructions[i];
    const int row = kInstructionRows[i];
    // A side, two blanks, 76 columns of text and a side make the 80 columns. A line longer than 76
    // would make the unsigned padding length wrap around to a huge number.
    EXPECT_EQ(run.Row(row),
              Glyph(kSide) + "  " + line + std::string(76 - line.size(), ' ') + Glyph(kSide))
        << row;
  }
  for (const int row : {5, 10, 17, 21, 23}) EXPECT_EQ(run.Row(row), FrameRow(row)) << row;
  EXPECT_EQ(run.Row(1), FrameRow(1));
  EXPECT_EQ(run.Row(24), FrameRow(24));
  EXPECT_EQ(run.Row(25), std::string(80, ' '));
  EXPECT_EQ(run.screen().ScrollCount(), 0u);
}

// The keys include arrows and function keys as well as characters. The key must be used up by the
// page: Enter passed on to the next question would be an empty answer, which quits, whereas the
// run has to end waiting there.
TEST(Instructions, AnyKeyLeavesThePageForTheMoveLimitScreen) {
  const Key keys[] = {CharacterKey(13), CharacterKey(27), CharacterKey('q'), SpecialKey(scan::kUp),
                      SpecialKey(scan::kF1)};
  for (const Key& key : keys) {
    GameRun run;
    run.Type(0, "y");
    run.sim().KeyAt(1, key);
    EXPECT_EQ(run.Run(), GameRun::Outcome::waitingForKey);
    EXPECT_EQ(run.Text(19, 25, 31), "How many moves will be allowed?");
    EXPECT_EQ(run.Text(10, 37, 11), "Version 1.0");
  }
}

}  // namespace
