// What a braille display shows of the message it holds: as many characters as it has cells,
// from where the player has panned to. A message longer than the display is shown from its
// start; the display's own keys (the commands BRLTTY sends for them) pan it.
#pragma once

#include <string>
#include <vector>

class BrailleWindow {
 public:
  // The commands of BRLTTY's that move a window along a line, as BrlAPI numbers them.
  enum Command {
    kCharacterLeft = 19,
    kCharacterRight = 20,
    kHalfWindowLeft = 21,
    kHalfWindowRight = 22,
    kWindowLeft = 23,
    kWindowRight = 24,
    kWindowLeftSkippingBlanks = 25,
    kWindowRightSkippingBlanks = 26,
    kLineStart = 27,
    kLineEnd = 28,
  };

  void SetCells(int cells);
  // A new message, shown from its start.
  void Hold(const std::string& text);
  // True when the command moved what is shown; other commands are not the window's.
  bool Pan(int command);
  // Exactly as many characters (UTF-8) as the display has cells, blanks after the message.
  std::string Shown() const;

 private:
  int LastStart() const;
  std::vector<std::string> characters_;  // each one UTF-8 character
  int cells_ = 1;
  int start_ = 0;  // the first character shown
};
