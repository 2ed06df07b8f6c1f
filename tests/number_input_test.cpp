// Whole-number input: what a typed line means, and how the line is echoed, edited and refused.
#include <gtest/gtest.h>

#include "console/number_line.h"
#include "game_run.h"

namespace {

using Kind = NumberLine::Kind;

TEST(NumberLine, LinesAndWhatTheyGive) {
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range is judged after
  // rounding: 32767.4 becomes 32767 and fits, while 32767.5 becomes 32768 and overflows. A blank
  // line counts as 0, but a sign, point or exponent without its digits is refused. Overflow and
  // redo both carry the value 0, so the kind must be looked at first.
  const std::pair<const char*, NumberLine> cases[] = {
      {"", {Kind::number, 0}},
      {"   ", {Kind::number, 0}},
      {"20", {Kind::number, 20}},
      {"  15  ", {Kind::number, 15}},
      {"\t7", {Kind::number, 7}},
      {"+12", {Kind::number, 12}},
      {"-1", {Kind::number, -1}},
      {"-0", {Kind::number, 0}},
      {"007", {Kind::number, 7}},
      {"2.5", {Kind::number, 3}},
      {"2.4999", {Kind::number, 2}},
      {"2.49999999999999999999", {Kind::number, 2}},  // nearer 2.5 than any double is
      {"0.000000000000000000005e20", {Kind::number, 1}},
      {"-2.5", {Kind::number, -3}},
      {".5", {Kind::number, 1}},
      {"5.", {Kind::number, 5}},
      {"0.001", {Kind::number, 0}},
      {"1e3", {Kind::number, 1000}},
      {"2E+3", {Kind::number, 2000}},
      {"25e-1", {Kind::number, 3}},
      {"1e-99999999", {Kind::number, 0}},
      {"32767", {Kind::number, 32767}},
      {"-32768", {Kind::number, -32768}},
      {"32767.4", {Kind::number, 32767}},
      {"32767.5", {Kind::overflow, 0}},
      {"32768", {Kind::overflow, 0}},
      {"-32769", {Kind::overflow, 0}},
      {"1e5", {Kind::overflow, 0}},
      {"99999999999999999999999", {Kind::overflow, 0}},
      {"1e99999999999", {Kind::overflow, 0}},
      {"abc", {Kind::redo, 0}},
      {"12a", {Kind::redo, 0}},
      {"1 2", {Kind::redo, 0}},
      {"--1", {Kind::redo, 0}},
      {"+", {Kind::redo, 0}},
      {".", {Kind::redo, 0}},
      {"1e", {Kind::redo, 0}},
      {"e5", {Kind::redo, 0}},
      {"1.2.3", {Kind::redo, 0}},
      {"0x10", {Kind::redo, 0}},
  };
  for (const auto& [line, expected] : cases) {
    // The quotes keep blank and padded lines readable in a failure message.
    EXPECT_EQ(ParseNumberLine(line), expected) << '"' << line << '"';
  }
}

class NumberInput : public ::testing::Test {
 protected:
  NumberInput() { InstallConsole(sim); }
  std::string Text(int row, int column, int length) {
    return TextOf(TheConsole().screen(), row, column, length);
  }
  SimulatedDevice sim;
};

TEST_F(NumberInput, PromptAsGivenEchoAndLineEnd) {
  sim.TextAt(1.0, "42\r");
  MoveCursor(20, 25);
  EXPECT_EQ(InputInteger("How many?"), 42);
  // Nothing is put between prompt and answer: nine characters from column 25, then the echo at
  // column 34.
  EXPECT_EQ(Text(20, 25, 11), "How many?42");
  EXPECT_EQ(CursorRow(), 21);
  EXPECT_EQ(CursorColumn(), 1);
  // The cursor showed while the line was typed, and is hidden again.
  EXPECT_TRUE(sim.ScreenAt(0.5).CursorVisible());
  EXPECT_FALSE(TheConsole().screen().CursorVisible());
}

TEST_F(NumberInput, BackspaceAndEscEditTheLine) {
  // Two backspaces cut 129 to 1, and the 5 makes 15. The blank expected after it shows that the 9
  // was wiped from the screen as well as from the line.
  sim.TextAt(1.0, "129\b\b5\r");
  MoveCursor(3, 1);
  EXPECT_EQ(InputInteger("?"), 15);
  EXPECT_EQ(Text(3, 1, 4), "?15 ");

  // Esc empties the line without ending the input, so only the 8 counts. The literal is split
  // because "\x1b8" would be read as one escape.
  sim.TextAt(2.0,
             "77\x1b"
             "8\r");
  MoveCursor(5, 1);
  EXPECT_EQ(InputInteger("?"), 8);
  EXPECT_EQ(Text(5, 1, 4), "?8  ");
}

TEST_F(NumberInput, BackspaceFollowsTheEchoBackAcrossARowEnd) {
  sim.TextAt(1.0, "123\b\b\b7\r");
  // The echo puts 1 and 2 in columns 79 and 80 and 3 at the start of row 11. Three backspaces must
  // wipe all of them and return to column 79 for the 7.
  MoveCursor(10, 79);
  EXPECT_EQ(InputInteger(""), 7);
  EXPECT_EQ(Text(10, 79, 2), "7 ");
  EXPECT_EQ(Text(11, 1, 1), " ");
}

TEST_F(NumberInput, RefusedLinesAskAgainBelow) {
  sim.TextAt(1.0, "abc\r99999\r2000\r");
  MoveCursor(20, 25);
  EXPECT_EQ(InputInteger("> "), 2000);
  // Each refusal writes a line end, its message and a line end; from row 24 on every line end
  // scrolls, three times in all here.
  EXPECT_EQ(TheConsole().screen().ScrollCount(), 3u);
  // The first question was on row 20 and three scrolls lift it to 17. Repeated questions start in
  // column 1, not at the column of the first.
  EXPECT_EQ(Text(17, 25, 5), "> abc");
  EXPECT_EQ(Text(18, 1, 16), std::string(16, ' '));
  EXPECT_EQ(Text(19, 1, 16), "Redo from start ");
  EXPECT_EQ(Text(20, 1, 8), "> 99999 ");
  EXPECT_EQ(Text(21, 1, 9), std::string(9, ' '));
  EXPECT_EQ(Text(22, 1, 9), "Overflow ");
  EXPECT_EQ(Text(23, 1, 7), "> 2000 ");
}

TEST_F(NumberInput, KeysWithoutACharacterAndControlCodesAreNotPartOfTheLine) {
  sim.KeyAt(1.0, SpecialKey(scan::kLeft));
  sim.KeyAt(1.0, SpecialKey(scan::kF1));
  // The tab is dropped while typing. Had it reached the line, the digits would be separated and
  // the answer refused instead of read as 12.
  sim.TextAt(1.0, "1\x01\x07\t2\r");
  MoveCursor(1, 1);
  EXPECT_EQ(InputInteger(""), 12);
  EXPECT_TRUE(sim.bells().empty());
}

TEST_F(NumberInput, ALineHoldsAtMost255Characters) {
  // Only 255 of the 300 digits are taken, and the backspace removes the last of those, not one of
  // the 45 that were ignored.
  sim.TextAt(1.0, std::string(300, '1') + "\b\r");
  MoveCursor(1, 1);
  // 254 ones remain: far too large, refused as an overflow.
  sim.TextAt(2.0, "3\r");
  EXPECT_EQ(InputInteger(""), 3);
  EXPECT_EQ(Text(4, 1, 14), std::string(14, '1'));  // 80 + 80 + 80 + 14 = 254
  EXPECT_EQ(Text(4, 15, 1), " ");
}

TEST_F(NumberInput, ArrowsWithArmedTrapsNeverReachTheLine) {
  // Static, so that the handler can reach it without a capture; it is set to 0 again below because
  // it keeps its value if the test is repeated.
  static int moves = 0;
  moves = 0;
  BindKeyTrap(kTrapRight, [] { ++moves; });
  EnableKeyTrap(kTrapRight);
  sim.TextAt(1.0, "1");
  sim.KeyAt(1.5, SpecialKey(scan::kRight));
  sim.TextAt(2.0, "0\r");
  MoveCursor(1, 1);
  // The arrow pressed between the two digits goes to its trap, so 1 and 0 still join into 10.
  EXPECT_EQ(InputInteger(""), 10);
  EXPECT_EQ(moves, 0);  // served only at the next check point
  CheckEvents();
  EXPECT_EQ(moves, 1);
}

}  // namespace
