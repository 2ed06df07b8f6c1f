// What this terminal understands, read from the terminfo database for $TERM: the bytes the
// frame encoder draws with, and those that take the screen, give it back, and ring the bell.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "devices/terminal/terminal_capabilities.h"
#include "devices/terminal/terminal_output.h"

// The terminal cannot be used: not a terminal, an unknown type, no cursor addressing.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Terminfo {
  TerminalCapabilities caps;
  std::string enter;  // alternate screen on, cursor off
  std::string leave;  // attributes off, cursor on, alternate screen off
  std::string bell;
  // The visual bell, its padding the time the screen stays inverted: empty for none.
  std::vector<PausedBytes> flash;
};

// With visualBell, the flash is read too where the terminal has one.
Terminfo LoadTerminfo(bool visualBell);
