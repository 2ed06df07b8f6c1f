// RunProgram: start-up, then set-up, moves, end and replay for each game, then the exit notice.
// A check point (CheckEvents) comes before every step and in every pass of a waiting loop, so
// arrow presses move the marker at once; none falls inside a step, so a handler never moves the
// cursor between a positioning and the writes that rely on it.
#include "flow/driver.h"

#include <string>

#include "common/board_glyphs.h"
#include "common/game_state.h"
#include "common/pause.h"
#include "console/console.h"
#include "hunt/find_celebration.h"
#include "hunt/hiding_place.h"
#include "hunt/marker.h"
#include "screens/boxes.h"
#include "screens/instructions.h"
#include "screens/move_limit.h"
#include "screens/status_line.h"
#include "series/series_record.h"

namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;

std::uint8_t ToLower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

void StartUp() {
  game.topRow = 2;
  game.bottomRow = 23;
  game.leftColumn = 3;
  game.rightColumn = 78;
  ClearScreen();
  game.firstPass = kTrue;
  SeedRandom(ClockSeconds());
  MoveCursor(10, 17);
  PrintText("Do you want instructions?", kEndLine);
  if (ToLower(ReadKey()) == 'y') ShowInstructions();
}

[[noreturn]] void QuitProgram() {
  CheckEvents();
  // No check point from here on: a handler would draw on the cleared screen and move the
  // cursor away from where the notice begins.
  ClearScreen();
  DisableKeyTrap(kTrapUp);
  DisableKeyTrap(kTrapLeft);
  DisableKeyTrap(kTrapRight);
  DisableKeyTrap(kTrapDown);
  PrintText("Thank you for playing QUIMBLE.", kEndLine);
  PrintText("Quimble 1.0 -- ideas and bug reports welcome: see man quimble, REPORTING BUGS.",
            kEndLine);
  PrintText("", kEndLine);
  EndProgram();
}

void StartGame() {
  CheckEvents();
  game.movesTaken = 0;
  game.clueMarkPending = kFalse;
  game.foundFlag = kFalse;
  CheckEvents();
  AskMoveLimit();
  CheckEvents();
  game.firstPass = kFalse;
  CheckEvents();
  if (game.moveLimit == 0) QuitProgram();
  CheckEvents();
  ClearScreen();
  CheckEvents();
  DrawFrame(1, 1, 24, 80);
  CheckEvents();
  HideBeast();
  CheckEvents();
  ShowStatus();
  CheckEvents();
  PlaceMarker();
}

void WaitForEnter() {
  for (;;) {
    const std::string key = PollKey();
    if (key == std::string(1, kEnter)) return;
    CheckEvents();
    if (key.empty()) YieldProcessor();
  }
}

void PlayMoves() {
  for (;;) {
    CheckEvents();
    if (game.movesTaken == game.moveLimit) return;
    CheckEvents();
    WaitForEnter();
    CheckEvents();
    ++game.movesTaken;
    CheckEvents();
    ShowStatus();
    CheckEvents();
    if (game.hiddenRow == game.markerRow && game.hiddenColumn == game.markerColumn) {
      CelebrateFind();
      game.foundFlag = kTrue;
      return;
    }
    SoundClue();
  }
}

void DropTypedKeys() {
  while (!PollKey().empty()) CheckEvents();
}

void GameOver() {
  CheckEvents();
  Beep();
  CheckEvents();
  if (game.foundFlag == kFalse) {
    MoveCursor(25, 43);
    PrintText("Sorry:  G A M E   O V E R  !          ");
  }
  CheckEvents();
  PauseFiveSeconds();
  CheckEvents();
  UpdateSeriesRecord();
  CheckEvents();
  DropTypedKeys();
  CheckEvents();
  MoveCursor(25, 1);
  PrintText("Press <Enter> to play again or press <Esc> to quit.");
}

void AskPlayAgain() {
  for (;;) {
    CheckEvents();
    const std::uint8_t key = ReadKey();
    if (key == kEnter) return;
    if (key == kEscape) QuitProgram();
  }
}

}  // namespace

ToneCueMarks ToneCueMarksOfTheGame() {
  return {kBumpFrequency, kClueTicks,           kStatusTagColumn,
          kStatusTag,     kStatusTagForeground, kStatusTagBackground};
}

SpeechMarks SpeechMarksOfTheGame() {
  // Places as the find's message and the status line count them: rows from the board's top,
  // columns of three cells.
  const auto place = [](int row, int column) {
    return "row " + std::to_string(row - 1) + ", column " + std::to_string(column / 3);
  };
  SpeechMarks marks;
  marks.markerGlyph = kMarkerGlyph;
  marks.beastGlyph = kBeastGlyph;
  marks.tagColumn = kStatusTagColumn;
  marks.tag = kStatusTag;
  marks.placeName = place;
  marks.beastAt = [place](int row, int column) { return "The quimble: " + place(row, column); };
  return marks;
}

void RunProgram() {
  StartUp();
  for (;;) {
    StartGame();
    PlayMoves();
    GameOver();
    AskPlayAgain();
  }
}
