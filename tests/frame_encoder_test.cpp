// The bytes that bring a terminal up to date with the screen model, and the padding marks of
// the terminal's strings.
#include "devices/terminal/frame_encoder.h"

#include <gtest/gtest.h>

#include "devices/terminal/terminal_padding.h"

namespace {

TerminalCapabilities XtermLike(int colours = 256) {
  TerminalCapabilities caps;
  caps.moveTo = [](int r, int c) {
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
  };
  caps.moveToColumn = [](int c) { return "\x1b[" + std::to_string(c + 1) + "G"; };
  caps.moveToRow = [](int r) { return "\x1b[" + std::to_string(r + 1) + "d"; };
  caps.foreground = [](int n) { return "\x1b[38;5;" + std::to_string(n) + "m"; };
  caps.background = [](int n) { return "\x1b[48;5;" + std::to_string(n) + "m"; };
  caps.bold = "\x1b[1m";
  caps.normal = "\x1b[m";
  caps.clear = "\x1b[H\x1b[2J";
  caps.showCursor = "\x1b[?25h";
  caps.hideCursor = "\x1b[?25l";
  caps.colours = colours;
  return caps;
}

// The encoder remembers what it last sent, so most tests encode once to get the full first frame
// out of the way and then check only the difference. The terminal is exactly the size of the game,
// so screen and terminal positions agree.
class Encoding : public ::testing::Test {
 protected:
  Encoding() : encoder(XtermLike()) { encoder.Place(0, 0, 25, 80); }
  void Write(int row, int column, std::uint8_t character, std::uint8_t fg = 7,
             std::uint8_t bg = 0) {
    screen.SetColor(fg, bg);
    screen.MoveCursor(row, column);
    screen.PutGlyph(character);
    // Back to normal colours, so that glyphs a test puts directly on the screen afterwards are not
    // drawn in this cell's colours.
    screen.SetColor(7, 0);
  }
  FrameEncoder encoder;
  ScreenModel screen;
};

TEST_F(Encoding, TheFirstFrameClearsAndDrawsEveryCellThenNothingIsResent) {
  const std::string first = encoder.Encode(screen, true);
  // Ten bytes: three to reset the colours, three to go home and four to clear.
  EXPECT_EQ(first.substr(0, 10), "\x1b[m\x1b[H\x1b[2J");
  EXPECT_NE(first.find("\x1b[38;5;145m\x1b[48;5;16m"), std::string::npos);
  // 25 rows of 80 cells need at least one byte each, blanks included.
  EXPECT_GE(first.size(), 2000u);
  EXPECT_EQ(encoder.Encode(screen, true), "");
}

TEST_F(Encoding, AMarkerMoveIsTwoPositionsAndTwoGlyphs) {
  Write(23, 3, 'O');
  encoder.Encode(screen, true);
  Write(23, 3, 250);
  Write(22, 3, 'O');
  const std::string move = encoder.Encode(screen, true);
  // Rows go out from top to bottom, so the new marker on row 22 comes before the trail mark on row
  // 23, although it was written later. Glyph 250 leaves as the two UTF-8 bytes of a middle dot,
  // and no colour is sent because none changes.
  EXPECT_EQ(move, "\x1b[22;3HO\x1b[23;3H\xc2\xb7");
  EXPECT_LE(move.size(), 26u);
}

TEST_F(Encoding, ShortGapsAreRewrittenAndLongOnesJumped) {
  encoder.Encode(screen, true);
  screen.MoveCursor(10, 17);
  for (const char c : std::string("Do you   want")) screen.PutGlyph(static_cast<std::uint8_t>(c));
  Write(10, 60, 'x');
  // The blanks inside the text are unchanged cells, yet sending up to three of them costs less
  // than a jump. The 30 columns from 30 to 59 are skipped by a move within the row.
  EXPECT_EQ(encoder.Encode(screen, true), "\x1b[10;17HDo you   want\x1b[60Gx");
}

TEST_F(Encoding, ColoursAreSentOnlyWhereTheyChange) {
  encoder.Encode(screen, true);
  Write(7, 20, 'Q', 0, 7);
  Write(7, 21, 'U', 0, 7);
  Write(7, 22, 'I');
  // "U" shares the colours of "Q" and adds only its own byte; "I" needs both colours set back.
  EXPECT_EQ(encoder.Encode(screen, true),
            "\x1b[7;20H\x1b[38;5;16m\x1b[48;5;145mQU\x1b[38;5;145m\x1b[48;5;16mI");
}

TEST_F(Encoding, BlinkingCellsShowTheirGlyphInTheOnPhaseOnly) {
  // Foreground 23 is the blinking white of the revealed beast.
  Write(5, 30, 3, 23, 0);
  encoder.Encode(screen, true);
  EXPECT_TRUE(encoder.blinking());
  // The off phase draws the heart in black and sets normal colours back for what follows.
  EXPECT_EQ(encoder.Encode(screen, false), "\x1b[5;30H\x1b[38;5;16m\xe2\x99\xa5\x1b[38;5;145m");
  // The cursor stands just past the heart and the colours are already normal, so a backspace and
  // the glyph are enough.
  EXPECT_EQ(encoder.Encode(screen, true), "\b\xe2\x99\xa5");  // one step back
}

TEST_F(Encoding, TheGameStandsWhereItIsPlacedAndTheCursorShowsOnlyWhenAsked) {
  encoder.Place(5, 10, 35, 100);
  encoder.Encode(screen, true);
  Write(1, 1, 'A');
  screen.ShowCursor(true);
  screen.MoveCursor(20, 57);
  // Offsets 5 and 10 put the game's (1, 1) at terminal (6, 11) and its cursor (20, 57) at (25,
  // 67). The cursor is placed before it is shown.
  EXPECT_EQ(encoder.Encode(screen, true), "\x1b[6;11HA\x1b[25;67H\x1b[?25h");
  screen.ShowCursor(false);
  EXPECT_EQ(encoder.Encode(screen, true), "\x1b[?25l");
}

TEST(FrameEncoder, AnAutoWrappingTerminalKeepsItsBottomRightCell) {
  TerminalCapabilities caps = XtermLike();
  caps.wrapsAtLastCell = true;
  FrameEncoder encoder(caps);
  encoder.Place(0, 0, 25, 80);
  ScreenModel screen;
  const std::string first = encoder.Encode(screen, true);
  const std::size_t lastRow = first.rfind("\x1b[25;1H");
  ASSERT_NE(lastRow, std::string::npos);
  // A glyph in the last cell could make such a terminal scroll, so row 25 gets 79 blanks and its
  // final cell is left to the clearing.
  EXPECT_EQ(first.substr(lastRow + 7), std::string(79, ' ') + "\x1b[?25l");
}

TEST(FrameEncoder, EightColoursUseBoldForBrightForegrounds) {
  FrameEncoder encoder(XtermLike(8));
  encoder.Place(0, 0, 25, 80);
  ScreenModel screen;
  encoder.Encode(screen, true);
  screen.SetColor(12, 0);
  screen.MoveCursor(1, 1);
  screen.PutGlyph('r');
  screen.SetColor(7, 0);
  screen.PutGlyph('g');
  // Bright red, 12, becomes bold plus the terminal's red, 1. Bold is only ended by the full reset,
  // which drops the colours too, so foreground and background are both sent again for "g".
  EXPECT_EQ(encoder.Encode(screen, true),
            "\x1b[1;1H\x1b[1m\x1b[38;5;1mr\x1b[m\x1b[38;5;7m\x1b[48;5;0mg");
}

// Terminfo's padding marks, read once: each stretch of bytes and the pause after it.
TEST(TerminalPadding, SplitsAtEachMarkIntoBytesAndThePauseAfterThem) {
  struct Case {
    const char* text;
    std::vector<PausedBytes> stretches;
  };
  const Case cases[] = {
      {"", {}},
      {"\x1b[H", {{"\x1b[H", 0}}},
      // xterm's visual bell: reversed, a tenth of a second, back.
      {"\x1b[?5h$<100/>\x1b[?5l", {{"\x1b[?5h", 0.1}, {"\x1b[?5l", 0}}},
      {"$<5*>x", {{"", 0.005}, {"x", 0}}},
      {"a$<900>b", {{"a", 0.2}, {"b", 0}}},  // never longer than a fifth of a second
      {"a$<5", {{"a$<5", 0}}},               // a mark left open is no mark
  };
  for (const Case& one : cases) {
    const std::vector<PausedBytes> split = SplitAtPadding(one.text);
    // The sizes must agree before the loop below may index both lists.
    ASSERT_EQ(split.size(), one.stretches.size()) << one.text;
    for (std::size_t i = 0; i < split.size(); ++i) {
      EXPECT_EQ(split[i].bytes, one.stretches[i].bytes) << one.text;
      EXPECT_DOUBLE_EQ(split[i].pauseSeconds, one.stretches[i].pauseSeconds) << one.text;
    }
  }
}

}  // namespace
