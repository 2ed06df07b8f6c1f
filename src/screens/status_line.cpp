// Moves taken and the allowance from column 6, and the reversed tag from column 54. Within a
// game the counts only grow, so each redraw covers the one before.
#include "screens/status_line.h"

#include "console/console.h"
#include "game/game_state.h"

void ShowStatus() {
  CheckEvents();
  MoveCursor(25, 6);
  PrintText("Moves taken:");
  PrintNumber(game.movesTaken);
  PrintText("  Limit:");
  PrintNumber(game.moveLimit);
  CheckEvents();
  MoveCursor(25, 54);
  SetColor(0, 7);
  PrintText(" Q  U  I  M  B  L  E ");
  SetColor(7, 0);
}
