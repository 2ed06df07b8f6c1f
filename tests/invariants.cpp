/*
 * Tests one shown screen and the global game record against fixed rules and returns the first
 * broken one as text, or an empty string. The record comes first, a zero row or score meaning
 * there is nothing to check; the frame and scroll rules apply only while the board is judged to be
 * up. Each passing call stores the board state and scroll count for the next, so one object must
 * see the screens in order.
 */
#include "invariants.h"

#include "common/game_state.h"

namespace {

std::string Text(const ScreenModel& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c)
    text += static_cast<char>(screen.At(row, c).character);
  return text;
}

bool OnLattice(int row, int column) {
  return row >= 2 && row <= 23 && column >= 3 && column <= 78 && column % 3 == 0;
}

bool FrameWhole(const ScreenModel& screen) {
  const std::string top = "\xd5" + std::string(78, '\xcd') + "\xb8";
  const std::string bottom = "\xd4" + std::string(78, '\xcd') + "\xbe";
  if (Text(screen, 1, 1, 80) != top || Text(screen, 24, 1, 80) != bottom) return false;
  for (int row = 2; row <= 23; ++row) {
    if (screen.At(row, 1).character != 179 || screen.At(row, 80).character != 179) return false;
  }
  return true;
}

}  // namespace

std::string GameInvariants::Check(const ScreenModel& screen) {
  if (game.markerRow != 0 && !OnLattice(game.markerRow, game.markerColumn)) {
    return "the marker left the board";
  }
  if (game.hiddenRow != 0 && !OnLattice(game.hiddenRow, game.hiddenColumn)) {
    return "the hiding place is off the board";
  }
  if ((game.bestScore == 0) != game.bestHolders.empty()) return "best score without holders";
  if (game.bestScore != 0) {
    if (game.bestScore < 1 || game.bestScore > 2000) return "best score out of range";
    // The first holder takes 3 characters and each tie adds 8, " and " plus three more: lengths 3,
    // 11, 19, which plus 5 divide by 8.
    if ((game.bestHolders.size() + 5) % 8 != 0) return "holders not in groups of three";
  }

  // The board is on screen from its set-up until the next move-limit screen or the exit.
  bool askingAllowance = false;  // wherever refused answers have scrolled the question to
  for (int row = 1; row <= 24; ++row) {
    askingAllowance |=
        Text(screen, row, 1, 80).find("(<Enter> by itself to quit.)") != std::string::npos;
  }
  const bool exitNotice = Text(screen, 1, 1, 9) == "Thank you";
  const bool boardShown = game.markerRow != 0 && !askingAllowance && !exitNotice;
  if (boardShown) {
    if (Text(screen, 25, 6, 12) == "Moves taken:" &&
        (game.moveLimit < 1 || game.moveLimit > 2000 || game.movesTaken < 0 ||
         game.movesTaken > game.moveLimit)) {
      return "moves out of range during play";
    }
    if (!FrameWhole(screen)) return "the frame is broken while the board is shown";
    // Compared only when the previous screen showed the board too, since scrolling between two
    // boards is allowed.
    if (boardWasShown_ && screen.ScrollCount() != boardScrollCount_) {
      return "the board scrolled";
    }
  }
  boardWasShown_ = boardShown;
  boardScrollCount_ = screen.ScrollCount();
  return {};
}
