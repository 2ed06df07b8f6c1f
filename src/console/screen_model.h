// The 80 x 25 text screen as the program sees it: cells of a code page 437 byte and a colour,
// the cursor, and the writing rules (line ends, the last column, scrolling of rows 1 to 24).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScrollingRows = 24;  // row 25 never scrolls

constexpr std::uint8_t kBlinkBit = 16;  // added to a foreground colour, the cell blinks

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = 7;  // 0 to 15, plus kBlinkBit
  std::uint8_t background = 0;  // 0 to 7
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenModel {
 public:
  ScreenModel();

  const Cell& At(int row, int column) const { return cells_[row - 1][column - 1]; }
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }  // 81 once column 80 has been written
  bool CursorVisible() const { return cursorVisible_; }
  std::uint8_t Foreground() const { return foreground_; }
  std::uint8_t Background() const { return background_; }
  // Grows by one at every scroll, so number input can follow its echo up the screen.
  unsigned long ScrollCount() const { return scrollCount_; }

  void Clear();
  void ClearScrollingRows();  // rows 1 to 24, cursor home, as form feed does
  void MoveCursor(int row, int column);
  void SetColor(std::uint8_t foreground, std::uint8_t background);
  void ShowCursor(bool visible) { cursorVisible_ = visible; }

  // Shows one byte as its glyph at the cursor, first ending the line when the row is full.
  void PutGlyph(std::uint8_t character);
  // Column 1 of the next row; from row 24 or 25, row 24 with rows 1 to 24 scrolled up.
  void LineEnd();
  // The cursor keys of the PC's text output: codes 28 to 31.
  void StepCursor(std::uint8_t code);
  // Writes one cell without moving the cursor (number input rubs out its echo with it).
  void Poke(int row, int column, std::uint8_t character);
  // Sets one cell, character and colours, and nothing else: for what is drawn over the screen.
  void Put(int row, int column, Cell cell) { cells_[row - 1][column - 1] = cell; }

 private:
  void BlankRow(int row);

  std::array<std::array<Cell, kScreenColumns>, kScreenRows> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = false;
  std::uint8_t foreground_ = 7;
  std::uint8_t background_ = 0;
  unsigned long scrollCount_ = 0;
};
