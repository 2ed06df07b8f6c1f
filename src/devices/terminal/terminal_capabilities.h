// What the frame encoder draws with: the terminal's own bytes for each action, read from
// terminfo by the terminal device and made up by hand in the tests.
#pragma once

#include <functional>
#include <string>

struct TerminalCapabilities {
  // Each returns the bytes for its action, or "" where the terminal cannot do it. Rows and
  // columns are 0-based terminal positions.
  std::function<std::string(int row, int column)> moveTo;
  std::function<std::string(int column)> moveToColumn;
  std::function<std::string(int row)> moveToRow;
  std::function<std::string(int colour)> foreground;
  std::function<std::string(int colour)> background;
  std::string bold;
  std::string normal;  // all attributes off
  std::string clear;
  std::string showCursor;
  std::string hideCursor;
  int colours = 0;               // 0: no colour at all
  bool wrapsAtLastCell = false;  // writing the bottom-right cell would scroll the terminal
};
