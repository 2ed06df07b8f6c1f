// The text-mode colours on terminals of 24-bit colour and of 256, 16 and 8 colours.
#include "devices/terminal/terminal_colors.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalColors, EachTextModeColourOnEachKindOfTerminal) {
  struct Case {
    int colour;
    int colors;
    TerminalColor expected;
  };
  const Case cases[] = {
      {0, 256, {16, false}},   // black, drawn as true black rather than the theme's colour 0
      {1, 256, {19, false}},   // blue
      {6, 256, {130, false}},  // brown, not dark yellow
      {7, 256, {145, false}},  // light grey
      {8, 256, {59, false}},   // dark grey
      {15, 256, {231, false}},
      {1, 16, {4, false}},  // the PC's blue is ANSI colour 4
      {4, 16, {1, false}},  // and its red is ANSI colour 1
      {6, 16, {3, false}},
      {9, 16, {12, false}},
      {14, 16, {11, false}},
      {3, 8, {6, false}},
      {12, 8, {1, true}},  // bright red: red and bold
      {23 & 15, 256, {145, false}},
      {0, kTrueColour, {0x000000, false}},
      {6, kTrueColour, {0xAA5500, false}},
      {7, kTrueColour, {0xAAAAAA, false}},
      {8, kTrueColour, {0x555555, false}},
      {9, kTrueColour, {0x5555FF, false}},
      {15, kTrueColour, {0xFFFFFF, false}},
  };
  for (const Case& c : cases) {
    const TerminalColor got = ToTerminalColor(c.colour, c.colors);
    EXPECT_EQ(got.index, c.expected.index) << c.colour << " on " << c.colors;
    EXPECT_EQ(got.bold, c.expected.bold) << c.colour << " on " << c.colors;
  }
}

}  // namespace
