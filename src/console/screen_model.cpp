/*
 * Holds the cell grid, cursor and current colours, turning 1-based rows and columns into array
 * indexes. Glyphs and blanked rows take the colours current at that moment.
 */
#include "console/screen_model.h"

#include <algorithm>

ScreenModel::ScreenModel() {
  Clear();
}

void ScreenModel::BlankRow(int row) {
  cells_[row - 1].fill(Cell{' ', foreground_, background_});
}

void ScreenModel::Clear() {
  for (int row = 1; row <= kScreenRows; ++row) BlankRow(row);
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void ScreenModel::ClearScrollingRows() {
  for (int row = 1; row <= kScrollingRows; ++row) BlankRow(row);
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void ScreenModel::MoveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, kScreenRows);
  cursorColumn_ = std::clamp(column, 1, kScreenColumns);
}

void ScreenModel::SetColor(std::uint8_t foreground, std::uint8_t background) {
  foreground_ = foreground & 31;
  background_ = background & 7;
}

void ScreenModel::PutGlyph(std::uint8_t character) {
  // The wrap waits for the next glyph, so filling column 80 of row 24 does not scroll by itself.
  if (cursorColumn_ > kScreenColumns) LineEnd();
  cells_[cursorRow_ - 1][cursorColumn_ - 1] = Cell{character, foreground_, background_};
  ++cursorColumn_;
}

void ScreenModel::LineEnd() {
  cursorColumn_ = 1;
  if (cursorRow_ < kScrollingRows) {
    ++cursorRow_;
    return;
  }
  cursorRow_ = kScrollingRows;
  // Rows 2 to 24 move up one; row 25 is untouched, even when the cursor came from it.
  std::move(cells_.begin() + 1, cells_.begin() + kScrollingRows, cells_.begin());
  BlankRow(kScrollingRows);
  ++scrollCount_;
}

void ScreenModel::StepCursor(std::uint8_t code) {
  // Stepping down stops at row 24 unless the cursor is already on row 25.
  const int lastRow = cursorRow_ == kScreenRows ? kScreenRows : kScrollingRows;
  switch (code) {
    case 28:
      cursorColumn_ = std::min(cursorColumn_ + 1, kScreenColumns);
      break;
    case 29:
      // Column 81 counts as 80 here, so a step left lands on 79.
      cursorColumn_ = std::max(std::min(cursorColumn_, kScreenColumns) - 1, 1);
      break;
    case 30:
      cursorRow_ = std::max(cursorRow_ - 1, 1);
      break;
    case 31:
      cursorRow_ = std::min(cursorRow_ + 1, lastRow);
      break;
    default:
      break;
  }
}

void ScreenModel::Poke(int row, int column, std::uint8_t character) {
  // There is no clamping as in MoveCursor: row and column must already be on the screen.
  cells_[row - 1][column - 1] = Cell{character, foreground_, background_};
}
