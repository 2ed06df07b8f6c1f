// What this terminal understands, read from the terminfo database for $TERM: the bytes the
// frame encoder draws with, and those that take the screen, give it back, and ring the bell.
#pragma once

#include <stdexcept>
#include <string>

#include "devices/terminal/frame_encoder.h"

// The terminal cannot be used: not a terminal, an unknown type, no cursor addressing.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Terminfo {
  TerminalCapabilities caps;
  std::string enter;  // alternate screen on, cursor off
  std::string leave;  // attributes off, cursor on, alternate screen off
  std::string bell;
  std::string flash;  // the visual bell with its padding, which is its pause: empty for none
};

// With visualBell, the flash is read too where the terminal has one.
Terminfo LoadTerminfo(bool visualBell);
