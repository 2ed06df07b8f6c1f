// Moves taken and the allowance from column 6, and the reversed tag from column 54. Within a
// game the counts only grow, so each redraw covers the one before.
#include "screens/status_line.h"

#include "common/game_state.h"
#include "console/console.h"

void ShowStatus() {
  CheckEvents();
  MoveCursor(25, 6);
  PrintText("Moves taken:");
  PrintNumber(game.movesTaken);
  PrintText("  Limit:");
  PrintNumber(game.moveLimit);
  CheckEvents();
  MoveCursor(25, kStatusTagColumn);
  SetColor(kStatusTagForeground, kStatusTagBackground);
  PrintText(kStatusTag);
  SetColor(7, 0);
}
