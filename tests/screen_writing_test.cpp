// The text screen's writing rules: line ends, the last column, scrolling and control codes.
#include <gtest/gtest.h>

#include "game_run.h"

namespace {

// Each test writes through the installed console to a simulated device and then reads the
// resulting cells back from its screen model. The device is a member, so every test starts with a
// fresh screen, and installing the console in the constructor must come before any print.
class ScreenWriting : public ::testing::Test {
 protected:
  ScreenWriting() { InstallConsole(sim); }
  const ScreenModel& screen() { return TheConsole().screen(); }
  std::string Text(int row, int column, int length) {
    return TextOf(screen(), row, column, length);
  }
  // Marks every row with its number, so a scroll shows.
  void LabelRows() {
    for (int row = 1; row <= 25; ++row) {
      MoveCursor(row, 1);
      PrintText("row" + std::to_string(row));
    }
  }
  SimulatedDevice sim;
};

// The cursor starts on the label's third letter, so only that cell changes. Row 23 is the last row
// whose line end merely moves down; one from row 24 would scroll.
TEST_F(ScreenWriting, LineEndOnRow23ReachesRow24WithoutScrolling) {
  LabelRows();
  MoveCursor(23, 3);
  PrintText("O", kEndLine);
  EXPECT_EQ(screen().CursorRow(), 24);
  EXPECT_EQ(screen().CursorColumn(), 1);
  EXPECT_EQ(Text(1, 1, 4), "row1");
  EXPECT_EQ(Text(23, 3, 1), "O");
  EXPECT_EQ(screen().ScrollCount(), 0u);
}

// A full row leaves the cursor waiting in column 81, and the line end is put off until another
// character arrives. Without that delay, writing the last cell of row 24 or 25 would scroll the
// picture away.
TEST_F(ScreenWriting, FillingColumn80ScrollsNothingUntilAFurtherCharacter) {
  LabelRows();
  MoveCursor(25, 1);
  PrintText(std::string(80, ' '));
  EXPECT_EQ(Text(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen().CursorColumn(), 81);
  EXPECT_EQ(Text(1, 1, 4), "row1");

  // Moving the cursor drops the wait in column 81, so the full row 25 causes no scroll later on.
  MoveCursor(24, 80);
  PrintText("x");
  EXPECT_EQ(Text(1, 1, 4), "row1");
  PrintText("y");  // met in column 81: a line end first, from row 24, which scrolls
  EXPECT_EQ(Text(1, 1, 4), "row2");
  EXPECT_EQ(Text(23, 80, 1), "x");
  EXPECT_EQ(Text(24, 1, 2), "y ");
}

TEST_F(ScreenWriting, ScrollMovesRows1To24OnlyAndBlanksRow24InTheCurrentColours) {
  LabelRows();
  SetColor(1, 4);
  // Each of the two line ends scrolls by one: the label of row 3 ends in row 1, that of row 24 in
  // row 22, and rows 23 and 24 are blank. Row 25 stays put even when the line end starts there.
  for (const int fromRow : {24, 25}) {
    MoveCursor(fromRow, 10);
    PrintText("", kEndLine);
    EXPECT_EQ(screen().CursorRow(), 24);
    EXPECT_EQ(screen().CursorColumn(), 1);
  }
  EXPECT_EQ(Text(1, 1, 4), "row3");
  EXPECT_EQ(Text(22, 1, 5), "row24");
  EXPECT_EQ(Text(23, 1, 5), "     ");
  EXPECT_EQ(Text(25, 1, 5), "row25");
  EXPECT_EQ(screen().At(24, 1), (Cell{' ', 1, 4}));
}

// Six columns are left from column 75, too few for ten characters, so the whole text moves to row
// 6. Text that starts in column 1 has no better row to go to and is split, 85 characters becoming
// 80 and 5.
TEST_F(ScreenWriting, TextThatDoesNotFitStartsOnTheNextRowUnlessInColumn1) {
  MoveCursor(5, 75);
  PrintText("0123456789");
  EXPECT_EQ(Text(6, 1, 10), "0123456789");
  EXPECT_EQ(Text(5, 75, 6), "      ");

  MoveCursor(8, 1);
  PrintText(std::string(85, 'a'));
  EXPECT_EQ(Text(8, 1, 80), std::string(80, 'a'));
  EXPECT_EQ(Text(9, 1, 6), "aaaaa ");

  MoveCursor(10, 71);
  PrintText("0123456789");  // exactly the ten columns left
  EXPECT_EQ(Text(10, 71, 10), "0123456789");
  EXPECT_EQ(screen().CursorRow(), 10);
}

TEST_F(ScreenWriting, ControlCodesAct) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    int cursorRow, cursorColumn;
  };
  // Tab stops lie eight columns apart at 1, 9, 17 and so on, and a tab on a stop goes to the next
  // one. A carriage return also moves down a row, just as a line feed does.
  const Case cases[] = {
      {"tab from 1", 3, 1, "\t", 3, 9},       {"tab from 9", 3, 9, "\t", 3, 17},
      {"tab from 12", 3, 12, "\t", 3, 17},    {"line feed", 3, 12, "\n", 4, 1},
      {"carriage return", 3, 12, "\r", 4, 1}, {"home", 7, 12, "\x0b", 1, 1},
      {"right", 7, 12, "\x1c", 7, 13},        {"left", 7, 12, "\x1d", 7, 11},
      {"up", 7, 12, "\x1e", 6, 12},           {"down", 7, 12, "\x1f", 8, 12},
  };
  for (const Case& c : cases) {
    MoveCursor(c.row, c.column);
    PrintText(c.text);
    EXPECT_EQ(screen().CursorRow(), c.cursorRow) << c.name;
    EXPECT_EQ(screen().CursorColumn(), c.cursorColumn) << c.name;
  }
}

TEST_F(ScreenWriting, FormFeedClearsRows1To24AndKeepsRow25) {
  LabelRows();
  MoveCursor(12, 5);
  PrintText("\x0c");
  EXPECT_EQ(Text(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(Text(24, 1, 5), "     ");
  EXPECT_EQ(Text(25, 1, 5), "row25");
  EXPECT_EQ(screen().CursorRow(), 1);
}

// The bell takes no cell, so five characters fill only four. The zero character is appended by
// itself because a plain literal would end there.
TEST_F(ScreenWriting, BellCodeRingsAndOtherCodesShowTheirGlyphs) {
  MoveCursor(2, 1);
  PrintText(std::string("\x07\x03\x1b", 3) + std::string(1, '\0') + "\x7f");
  EXPECT_EQ(sim.bells().size(), 1u);
  EXPECT_EQ(Text(2, 1, 4), std::string("\x03\x1b", 2) + std::string(1, '\0') + "\x7f");
}

TEST_F(ScreenWriting, GlyphsOfTypedTextNeverAct) {
  MoveCursor(25, 70);
  PrintGlyphs("\n\x0c\x07");
  EXPECT_EQ(Text(25, 70, 3), "\n\x0c\x07");
  EXPECT_TRUE(sim.bells().empty());
  EXPECT_EQ(screen().ScrollCount(), 0u);
}

// A number takes a blank or a minus sign in front and one blank behind. The cursor ends just past
// that blank, in column 4 for " 0 ".
TEST_F(ScreenWriting, NumbersInListForm) {
  const std::pair<std::int16_t, const char*> cases[] = {
      {0, " 0 "},       {7, " 7 "},          {-5, "-5 "},
      {2000, " 2000 "}, {-32768, "-32768 "}, {32767, " 32767 "},
  };
  for (const auto& [number, form] : cases) {
    MoveCursor(4, 1);
    PrintNumber(number);
    EXPECT_EQ(Text(4, 1, static_cast<int>(std::string(form).size())), form) << number;
    EXPECT_EQ(screen().CursorColumn(), 1 + static_cast<int>(std::string(form).size()));
  }
}

// The corner cell of row 25 is checked because this clears the bottom row too, which a form feed
// leaves alone.
TEST_F(ScreenWriting, ClearScreenUsesTheCurrentColoursAndHomesTheCursor) {
  SetColor(0, 7);
  MoveCursor(9, 9);
  ClearScreen();
  EXPECT_EQ(screen().At(25, 80), (Cell{' ', 0, 7}));
  EXPECT_EQ(screen().CursorRow(), 1);
  EXPECT_EQ(screen().CursorColumn(), 1);
}

}  // namespace
