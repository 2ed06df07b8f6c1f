// A find: the 6000 Hz call, fifteen rising runs, the blinking heart on its cell and the find
// message on row 25 in board coordinates.
#include "hunt/find_celebration.h"

#include <string>

#include "common/board_glyphs.h"
#include "common/game_state.h"
#include "console/console.h"

namespace {

constexpr int kRevealedBeast = 23;  // white and blinking

}  // namespace

void CelebrateFind() {
  CheckEvents();
  PlayTone(6000, 8);
  for (int pass = 1; pass <= 15; ++pass) {
    for (int frequency = 500; frequency <= 1500; frequency += 200) {
      CheckEvents();
      PlayTone(frequency, 0.5);
    }
  }
  CheckEvents();
  MoveCursor(game.hiddenRow, game.hiddenColumn);
  SetColor(kRevealedBeast, 0);
  PrintText(std::string(1, kBeastGlyph), kEndLine);
  SetColor(7, 0);
  CheckEvents();

  MoveCursor(25, 38);
  PrintText("Found it! in");
  PrintNumber(game.movesTaken);
  PrintText("moves at row");
  PrintNumber(static_cast<std::int16_t>(game.hiddenRow - 1));
  PrintText("column");
  // After 1000 moves, with two two-digit coordinates, the last number's trailing space would
  // need a column 81; writing it there would scroll the board, so it is left off.
  std::string column = ListForm(static_cast<std::int16_t>(game.hiddenColumn / 3));
  if (CursorColumn() + static_cast<int>(column.size()) > 81) column.pop_back();
  PrintText(column);
}
