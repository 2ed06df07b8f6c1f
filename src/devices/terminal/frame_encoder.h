// Turns the screen model into the fewest bytes that bring the terminal up to date: only the
// cells that changed, the shortest cursor movement to each, colours only where they change,
// one string per frame. The terminal's own escape sequences come in as capabilities, so the
// encoder is pure code.
#pragma once

#include <array>
#include <string>

#include "console/screen_model.h"
#include "devices/terminal/terminal_capabilities.h"

class FrameEncoder {
 public:
  explicit FrameEncoder(TerminalCapabilities capabilities);

  // Where row 1, column 1 of the game stands, and how large the terminal is.
  void Place(int top, int left, int terminalRows, int terminalColumns);
  // The terminal's contents are unknown (new, resized, resumed): the next frame clears it and
  // draws every cell.
  void Invalidate() {
    valid_ = false;
    cursorShown_ = -1;
  }
  // The bytes for this screen; blinking cells show their glyph only while blinkOn.
  std::string Encode(const ScreenModel& screen, bool blinkOn);
  // Some cell of the last frame blinks.
  bool blinking() const { return blinking_; }

 private:
  struct Shown {
    Cell cell;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  void MoveTo(std::string& out, int row, int column);
  void SetColours(std::string& out, const Cell& cell);

  TerminalCapabilities caps_;
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> drawn_{};
  bool valid_ = false;
  bool blinking_ = false;
  int top_ = 0, left_ = 0, rows_ = kScreenRows, columns_ = kScreenColumns;
  // Where the terminal's cursor is, -1 when unknown (after a write into the last column).
  int cursorRow_ = -1, cursorColumn_ = -1;
  // The colours in force on the terminal, -1 when unknown.
  int foreground_ = -1, background_ = -1;
  bool bold_ = false;
  int cursorShown_ = -1;
};
