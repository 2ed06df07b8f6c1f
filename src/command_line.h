// The command line, in GNU style: no arguments; --help and --version, which answer without a
// terminal, --show-tones, for playing without hearing, --speak, for playing without sight, and
// --braille, for playing without either.
#pragma once

#include <string>

struct CommandLine {
  enum class Action { play, help, version, misuse };
  Action action = Action::play;
  std::string problem;     // with misuse: one line saying what is wrong
  bool showTones = false;  // every tone shown on the screen too
  bool speak = false;      // every message said too
  bool braille = false;    // every message on a braille display too
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

extern const char kUsage[];    // the first line of --help, also shown after a misuse
extern const char kHelp[];     // the rest of --help
extern const char kVersion[];  // all of --version
