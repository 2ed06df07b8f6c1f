// Asks the allowance for the coming game until it lies between 0 and 2000; on the first game
// the same screen carries the title panel, the version line and a box around the question.
#include "screens/move_limit.h"

#include <string>

#include "common/game_state.h"
#include "console/console.h"
#include "screens/boxes.h"

void AskMoveLimit() {
  do {
    CheckEvents();
    ClearScreen();
    CheckEvents();
    DrawFrame(1, 1, 24, 80);
    if (game.firstPass == kTrue) {
      CheckEvents();
      DrawBox(18, 22, 21, 62);
      CheckEvents();
      MoveCursor(7, 20);
      SetColor(0, 7);
      PrintText("    Q     U     I     M     B     L     E    ", kEndLine);
      SetColor(7, 0);
      CheckEvents();
      MoveCursor(10, 37);
      PrintText("Version 1.0", kEndLine);
    }
    CheckEvents();
    MoveCursor(19, 25);
    PrintText("How many moves will be allowed?", kEndLine);
    CheckEvents();
    MoveCursor(20, 25);
    game.moveLimit = InputInteger(" (<Enter> by itself to quit.)   ");
    CheckEvents();
    if (game.moveLimit < 0 || game.moveLimit > 2000) {
      Remark(std::to_string(game.moveLimit) + " is not allowed: from 0 to 2000");
    }
  } while (game.moveLimit < 0 || game.moveLimit > 2000);
}
