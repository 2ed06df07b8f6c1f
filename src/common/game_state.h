// The one record of everything the game remembers, for the whole run. Every game procedure
// reads and writes it directly; nothing in it outlives the program.
#pragma once

#include <cstdint>
#include <string>

using Flag = std::int16_t;
constexpr Flag kTrue = -1;
constexpr Flag kFalse = 0;

struct GameState {
  std::int16_t hiddenRow = 0;     // screen row of the beast, 2 to 23
  std::int16_t hiddenColumn = 0;  // screen column of the beast, 3, 6, ..., 78
  std::int16_t markerRow = 0;     // screen row of the player's marker
  std::int16_t markerColumn = 0;  // screen column of the player's marker
  std::int16_t movesTaken = 0;    // presses of Enter counted in this game
  Flag clueMarkPending = kFalse;  // a clue sounded here: the next trail mark is a degree sign
  std::int16_t moveLimit = 0;     // the allowance answered, 0 to 2000; 0 means quit
  Flag foundFlag = kFalse;        // the beast was found in this game
  Flag firstPass = kFalse;        // the title panel shows until the first allowance is answered
  std::int16_t topRow = 0;        // board limits for the marker, set once at start-up
  std::int16_t bottomRow = 0;     // also the marker's start row
  std::int16_t leftColumn = 0;    // also the marker's start column
  std::int16_t rightColumn = 0;
  std::int16_t bestScore = 0;  // fewest moves of a find in this run; 0: no find yet
  std::string bestHolders;     // initials of the best score's holders, joined by " and "
};

extern GameState game;
