// What must hold whenever the program shows a screen, whatever keys were typed: the game record
// on its lattice and in its ranges, the frame whole while the board is shown, and the board
// never scrolled. Used by the long-run tests and the whole-program fuzzer.
#pragma once

#include <string>

#include "console/screen_model.h"

class GameInvariants {
 public:
  // Empty when everything holds; otherwise what broke.
  std::string Check(const ScreenModel& screen);

 private:
  bool boardWasShown_ = false;
  unsigned long boardScrollCount_ = 0;
};
