// The marker "O" moves one cell per arrow press and leaves a trail mark on the cell it leaves:
// a middle dot, or a degree sign where the player asked for a clue. Moving is free; only Enter
// counts. The handlers run only from CheckEvents, one at a time.
#include "hunt/marker.h"

#include <string>

#include "common/board_glyphs.h"
#include "common/game_state.h"
#include "console/console.h"

namespace {

const std::string kTrailDot(1, static_cast<char>(250));
const std::string kClueMark(1, static_cast<char>(248));
constexpr double kBumpTicks = 2;

void DrawMarker() {
  MoveCursor(game.markerRow, game.markerColumn);
  PrintText(std::string(1, kMarkerGlyph), kEndLine);
}

// The marker never leaves the board: against an edge a press only bumps.
void Step(bool atEdge, int rowStep, int columnStep) {
  if (atEdge) {
    PlayTone(kBumpFrequency, kBumpTicks);
    return;
  }
  MarkTrail();
  game.markerRow = static_cast<std::int16_t>(game.markerRow + rowStep);
  game.markerColumn = static_cast<std::int16_t>(game.markerColumn + columnStep);
  DrawMarker();
}

}  // namespace

void PlaceMarker() {
  game.markerRow = game.bottomRow;
  game.markerColumn = game.leftColumn;
  DrawMarker();
  BindKeyTrap(kTrapUp, MoveUp);
  BindKeyTrap(kTrapLeft, MoveLeft);
  BindKeyTrap(kTrapRight, MoveRight);
  BindKeyTrap(kTrapDown, MoveDown);
  EnableKeyTrap(kTrapUp);
  EnableKeyTrap(kTrapLeft);
  EnableKeyTrap(kTrapRight);
  EnableKeyTrap(kTrapDown);
}

void MoveUp() {
  Step(game.markerRow == game.topRow, -1, 0);
}
void MoveLeft() {
  Step(game.markerColumn == game.leftColumn, 0, -3);
}
void MoveRight() {
  Step(game.markerColumn == game.rightColumn, 0, 3);
}
void MoveDown() {
  Step(game.markerRow == game.bottomRow, 1, 0);
}

void MarkTrail() {
  MoveCursor(game.markerRow, game.markerColumn);
  if (game.clueMarkPending == kTrue) {
    PrintText(kClueMark, kEndLine);
    game.clueMarkPending = kFalse;
  } else {
    PrintText(kTrailDot, kEndLine);
  }
}
