// The sixteen text-mode colours as a terminal can show them: the exact palette where it takes
// 24-bit colour, the nearest shades of the 256-colour cube, the terminal's own sixteen where
// it has them, eight and bold as the last resort.
#pragma once

// What a terminal that takes 24-bit colour reports here as its number of colours.
constexpr int kTrueColour = 1 << 24;

struct TerminalColor {
  int index;  // the terminal's colour number; with kTrueColour, 0xRRGGBB
  bool bold;  // stands for "bright" on an eight-colour terminal
};

// colour: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, and 8 to
// 15 their bright forms; colorsAvailable: what the terminal reports (8, 16, 256, ...), or
// kTrueColour.
TerminalColor ToTerminalColor(int colour, int colorsAvailable);
