/*
 * Looks up the terminal type named by $TERM and gathers its byte strings into one Terminfo.
 * LoadTerminfo calls setupterm before anything else, because the tigetstr, tigetnum and tigetflag
 * calls here read the entry it loads into the library's global state. Strings come through Padded,
 * Capability joins them without their pauses, and OneParameter wraps those that take a number. An
 * unset or unknown type or a missing cursor address throws; other absent strings stay empty.
 */
#include "devices/terminal/terminfo.h"

#include <cstdlib>
#include <functional>
#include <string_view>

#include "devices/terminal/printable.h"
#include "devices/terminal/terminal_colors.h"

// The terminfo database, from ncurses. Last, so its macros do not reach the headers above.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef bell

namespace {

// tigetstr answers null for a capability the terminal lacks and -1 for a name that is no string
// capability; neither may be read as text.
bool Present(const char* value) {
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

std::vector<PausedBytes> Padded(const char* name) {
  const char* value = tigetstr(name);
  return Present(value) ? SplitAtPadding(value) : std::vector<PausedBytes>{};
}

// A terminfo string without its padding marks ($<5>): modern terminals need none.
std::string Capability(const char* name) {
  std::string text;
  for (const PausedBytes& stretch : Padded(name)) text += stretch.bytes;
  return text;
}

// An absent capability gives an empty function, so test it before calling: an empty std::function
// throws.
std::function<std::string(int)> OneParameter(const char* name) {
  const std::string format = Capability(name);
  if (format.empty()) return {};
  // tiparm returns a buffer of the library's that a later call reuses, hence the immediate copy.
  return [format](int value) { return std::string(tiparm(format.c_str(), value)); };
}

// Terminals that take 24-bit colour say so in COLORTERM, or in terminfo's RGB or Tc flags.
bool TakesTrueColour() {
  const char* said = std::getenv("COLORTERM");
  const std::string_view colourTerm = said ? said : "";
  return colourTerm == "truecolor" || colourTerm == "24bit" || tigetflag("RGB") == 1 ||
         tigetflag("Tc") == 1;
}

// The ISO 8613-6 colour sequence every such terminal reads: 38 for text, 48 for background.
std::string RgbSequence(int selector, int rgb) {
  // For example, 38 and 0xFF8000 give ESC[38;2;255;128;0m. The red part is not masked, so rgb must
  // not exceed 0xFFFFFF.
  return "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 255) + ";" + std::to_string(rgb & 255) + "m";
}

}  // namespace

Terminfo LoadTerminfo(bool visualBell) {
  const char* type = std::getenv("TERM");
  int status = 0;
  if (type == nullptr || *type == '\0') throw TerminalUnavailable("TERM is not set");
  // With a status pointer setupterm returns its failure; with null it would print a message and
  // exit the process.
  if (setupterm(type, 1, &status) != OK) {
    throw TerminalUnavailable("unknown terminal type '" + Printable(type) + "'");
  }
  const std::string moveFormat = Capability("cup");
  if (moveFormat.empty()) {
    throw TerminalUnavailable("terminal type '" + Printable(type) + "' cannot place the cursor");
  }

  Terminfo info;
  TerminalCapabilities& caps = info.caps;
  caps.moveTo = [moveFormat](int row, int column) {
    return std::string(tiparm(moveFormat.c_str(), row, column));
  };
  caps.moveToColumn = OneParameter("hpa");
  caps.moveToRow = OneParameter("vpa");
  const int colours = tigetnum("colors");
  if (TakesTrueColour()) {
    caps.foreground = [](int rgb) { return RgbSequence(38, rgb); };
    caps.background = [](int rgb) { return RgbSequence(48, rgb); };
    caps.colours = kTrueColour;
  } else if (colours >= 8) {
    caps.foreground = OneParameter("setaf");
    caps.background = OneParameter("setab");
    if (caps.foreground && caps.background) caps.colours = colours;
  }
  caps.bold = Capability("bold");
  caps.normal = Capability("sgr0");
  caps.clear = Capability("clear");
  caps.showCursor = Capability("cnorm");
  caps.hideCursor = Capability("civis");
  // A terminal with xenl holds the wrap back until the next character, so only am without it
  // counts.
  caps.wrapsAtLastCell = tigetflag("am") == 1 && tigetflag("xenl") != 1;
  info.bell = Capability("bel");
  if (visualBell) info.flash = Padded("flash");
  info.enter = Capability("smcup") + caps.hideCursor;
  info.leave = caps.normal + caps.showCursor + Capability("rmcup");
  return info;
}
