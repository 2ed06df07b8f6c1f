#include "devices/terminal/frame_encoder.h"

#include "console/cp437.h"
#include "devices/terminal/terminal_colors.h"

namespace {

Cell Visible(Cell cell, bool blinkOn) {
  if ((cell.foreground & kBlinkBit) == 0) return cell;
  cell.foreground &= 15;
  if (!blinkOn) cell.foreground = cell.background;  // the off phase: glyph in its background
  return cell;
}

}  // namespace

FrameEncoder::FrameEncoder(TerminalCapabilities capabilities) : caps_(std::move(capabilities)) {}

void FrameEncoder::Place(int top, int left, int terminalRows, int terminalColumns) {
  top_ = top;
  left_ = left;
  rows_ = terminalRows;
  columns_ = terminalColumns;
  valid_ = false;
}

void FrameEncoder::MoveTo(std::string& out, int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // A short run of unchanged cells in the colours already set: writing them again is shorter
  // than any movement.
  const int gap = column - cursorColumn_;
  if (row == cursorRow_ && cursorColumn_ >= 0 && gap > 0 && gap <= 4 && caps_.colours != 0) {
    std::string glyphs;
    bool sameColours = true;
    for (int c = cursorColumn_; c < column && sameColours; ++c) {
      const Cell& cell = drawn_[row - top_][c - left_];
      sameColours = ToTerminalColor(cell.foreground, caps_.colours).index == foreground_ &&
                    ToTerminalColor(cell.background, caps_.colours).index == background_ &&
                    !ToTerminalColor(cell.foreground, caps_.colours).bold;
      AppendGlyph(glyphs, cell.character);
    }
    if (sameColours && !bold_) {
      out += glyphs;
      cursorColumn_ = column;
      return;
    }
  }
  std::string best = caps_.moveTo(row, column);
  const auto consider = [&](std::string candidate) {
    if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
  };
  if (row == cursorRow_ && cursorColumn_ >= 0) {
    if (column == cursorColumn_ - 1) consider("\b");
    if (caps_.moveToColumn) consider(caps_.moveToColumn(column));
  }
  if (column == cursorColumn_ && cursorRow_ >= 0 && caps_.moveToRow) {
    consider(caps_.moveToRow(row));
  }
  out += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

void FrameEncoder::SetColours(std::string& out, const Cell& cell) {
  if (caps_.colours == 0) {
    const bool reverse = cell.background != 0;
    if (reverse != bold_ || foreground_ < 0) {
      out += caps_.normal;
      if (reverse) out += caps_.bold;  // monochrome: stand-out for the reversed texts
      bold_ = reverse;
      foreground_ = 0;
    }
    return;
  }
  const TerminalColor fg = ToTerminalColor(cell.foreground, caps_.colours);
  const TerminalColor bg = ToTerminalColor(cell.background, caps_.colours);
  if (bold_ && !fg.bold) {
    out += caps_.normal;  // the only way to end bold: colours must be set again
    bold_ = false;
    foreground_ = background_ = -1;
  }
  if (fg.bold && !bold_) {
    out += caps_.bold;
    bold_ = true;
  }
  if (fg.index != foreground_) {
    out += caps_.foreground(fg.index);
    foreground_ = fg.index;
  }
  if (bg.index != background_) {
    out += caps_.background(bg.index);
    background_ = bg.index;
  }
}

std::string FrameEncoder::Encode(const ScreenModel& screen, bool blinkOn) {
  std::string out;
  if (!valid_) {
    out += caps_.normal;
    out += caps_.clear;
    bold_ = false;
    foreground_ = background_ = -1;
    cursorRow_ = cursorColumn_ = -1;
  }
  blinking_ = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      if (cell.foreground & kBlinkBit) blinking_ = true;
      const Cell visible = Visible(cell, blinkOn);
      Cell& before = drawn_[row - 1][column - 1];
      if (valid_ && before == visible) continue;
      before = visible;
      const int terminalRow = top_ + row - 1;
      const int terminalColumn = left_ + column - 1;
      if (caps_.wrapsAtLastCell && terminalRow == rows_ - 1 && terminalColumn == columns_ - 1) {
        continue;  // writing there would scroll the whole terminal
      }
      MoveTo(out, terminalRow, terminalColumn);
      SetColours(out, visible);
      AppendGlyph(out, visible.character);
      ++cursorColumn_;
      if (cursorColumn_ >= columns_) cursorRow_ = cursorColumn_ = -1;  // pending wrap: unknown
    }
  }
  valid_ = true;
  // Most cells are normal light grey on black: a frame that leaves other colours set ends by
  // setting those, so the next small change (a marker move) needs no colours of its own.
  if (!out.empty()) SetColours(out, Cell{' ', 7, 0});

  const int show = screen.CursorVisible() ? 1 : 0;
  if (show == 1) {
    MoveTo(out, top_ + screen.CursorRow() - 1,
           left_ + std::min(screen.CursorColumn(), kScreenColumns) - 1);
  }
  if (show != cursorShown_) {
    out += show == 1 ? caps_.showCursor : caps_.hideCursor;
    cursorShown_ = show;
  }
  return out;
}
