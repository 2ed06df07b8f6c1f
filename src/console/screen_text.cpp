/*
 * Finds the last row to keep, then converts each row to UTF-8 and trims it.
 */
#include "console/screen_text.h"

#include <algorithm>

#include "console/cp437.h"

std::string ScreenText(const ScreenModel& screen) {
  int lastRow = screen.CursorRow() - 1;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (screen.At(row, column).character != ' ') lastRow = std::max(lastRow, row);
    }
  }
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    std::string line;
    for (int column = 1; column <= kScreenColumns; ++column) {
      AppendGlyph(line, screen.At(row, column).character);
    }
    // On a blank row the search gives npos, and adding 1 wraps to 0, erasing the whole line.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}
