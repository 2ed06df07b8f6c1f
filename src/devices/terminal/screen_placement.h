// Where the 80 x 25 screen stands in a terminal of any size: centred when it fits, and a
// notice asking for a larger terminal when it does not.
#pragma once

#include <string>

#include "devices/terminal/terminal_capabilities.h"

struct TerminalSize {
  int rows = 0;
  int columns = 0;
  bool Fits() const;
};

// The terminal's size now; 80 x 25 when it will not say.
TerminalSize MeasureTerminal();

// Row and column (0-based) of the screen's top-left cell in a terminal of this size.
int CentredTop(TerminalSize size);
int CentredLeft(TerminalSize size);

// The bytes that clear a terminal too small for the game and say so, cut to its width.
std::string TooSmallNotice(TerminalSize size, const TerminalCapabilities& caps);
