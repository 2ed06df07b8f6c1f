// The sixteen text-mode colours as a terminal can show them: exact shades on a 256-colour
// terminal, the terminal's own sixteen where it has them, eight and bold as the last resort.
#pragma once

struct TerminalColor {
  int index;  // the terminal's colour number
  bool bold;  // stands for "bright" on an eight-colour terminal
};

// colour: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, and 8 to
// 15 their bright forms; colorsAvailable: what the terminal reports (8, 16, 256, ...).
TerminalColor ToTerminalColor(int colour, int colorsAvailable);
