/*
 * Turns the program's arguments into a CommandLine and holds the fixed texts for usage, help and
 * version. The parser prints nothing and never exits: it reports its finding in the returned
 * value, and the caller acts on it. Arguments are read left to right, and the first one that asks
 * for help or the version, or that is not recognized, settles the action.
 */
#include "command_line.h"

#include <string_view>

#include "devices/terminal/printable.h"

// The extern declarations in the header give these const arrays external linkage; without that
// include they would be private to this file.
const char kUsage[] = "Usage: quimble [OPTION]...\n";

const char kHelp[] =
    "Find the quimble, a heart-shaped beast hidden on a board of 22 by 26 cells, by the\n"
    "pitch of a tone: the higher it is, the closer you are. Plays in a UTF-8 terminal of\n"
    "at least 80 x 25, with its tones on the system's sound device.\n"
    "\n"
    "Keys:\n"
    "  arrow keys        move the marker; moving is free\n"
    "  Enter             ask for a clue, or find the beast: one move\n"
    "  Enter, Esc        after a game: play again, quit\n"
    "  Ctrl-C            quit at any moment\n"
    "  Ctrl-Z            suspend the game; fg brings it back\n"
    "  Space             with --speak or --braille, at the board: tell where the\n"
    "                    marker stands\n"
    "\n"
    "Options:\n"
    "      --show-tones  show every tone on the screen too, for playing without sound:\n"
    "                    each clue's pitch in hertz on the bottom row, where the title\n"
    "                    tag stands, until the next clue; BUMP at the edge, and BELL\n"
    "                    with the terminal's visual bell for the bell\n"
    "      --speak       say every question, message and number typed too, for\n"
    "                    playing without sight, through speech-dispatcher (as\n"
    "                    screen readers do); never over a tone, and a key hushes it;\n"
    "                    with --show-tones, each clue's pitch and each cue too\n"
    "      --braille     show every message on a braille display too, for playing\n"
    "                    without sight or hearing, through BRLTTY (BrlAPI, at the\n"
    "                    address BRLAPI_HOST names): what was said since the last\n"
    "                    key, the display's own keys panning a long one; with\n"
    "                    --show-tones, each clue's pitch and each cue too\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0                 the game was quit\n"
    "  1                 the terminal cannot be used (not a terminal, or an unknown type)\n"
    "  2                 the command line was wrong\n"
    "  128+N             ended by signal N (130 for Ctrl-C)\n"
    "\n"
    "Ideas and bug reports: see REPORTING BUGS in the manual page, quimble(6).\n";

const char kVersion[] =
    "quimble 1.0\n"
    "This is free software: you are free to change and redistribute it.\n";

// Options must match in full: "--spea" and "--speak=1" are both misuse. Repeating a switch changes
// nothing.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Starts at 1 to pass over the program's name; with argc 0 or 1 the loop does not run.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Returns at once, so order matters: "--help --bogus" gives help, while "--bogus --help" gives
    // misuse.
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::help;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::version;
      return line;
    }
    if (argument == "--show-tones") {
      line.showTones = true;
      continue;
    }
    if (argument == "--speak") {
      line.speak = true;
      continue;
    }
    if (argument == "--braille") {
      line.braille = true;
      continue;
    }
    line.action = CommandLine::Action::misuse;
    // The parentheses keep the choice to the opening words, as + binds tighter than ?:. A lone "-"
    // counts as an option, an empty argument as unexpected.
    line.problem = (argument.starts_with("-") ? "unrecognized option '" : "unexpected argument '") +
                   Printable(argument) + "'";
    return line;
  }
  // Reached only when every argument was a switch, or there were none, so the action is still
  // play.
  return line;
}
