// After every game: the beast revealed where it hid; a new best or a tie asks for initials;
// the best score of the run and its holders show on row 25 for five seconds.
#include "series/series_record.h"

#include <string>
#include <vector>

#include "common/board_glyphs.h"
#include "common/game_state.h"
#include "common/pause.h"
#include "console/console.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr int kRevealedBeast = 23;  // white and blinking
constexpr char kHolderJoin[] = " and ";

void ClearRow25() {
  MoveCursor(25, 1);
  PrintText(std::string(80, ' '));
}

std::uint8_t ToUpper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

void AskInitials(const char* prompt) {
  CheckEvents();
  Beep();
  CheckEvents();
  ClearRow25();
  CheckEvents();
  MoveCursor(25, 1);
  PrintText(prompt);
}

// The holders as they fit in `width` columns: from the seventh holder on the whole list is
// longer than row 25, so the last ones are summed up as " and N more".
// The holders as shown in `width` columns: as many as fit, then how many more there are.
// Each holder's initials as typed, and the words between.
struct HoldersShown {
  std::vector<std::string> initials;
  std::string more;  // " and 2 more", or nothing
};

HoldersShown HoldersThatFit(const std::string& holders, int width) {
  const std::size_t joinLength = sizeof(kHolderJoin) - 1;
  const std::size_t groupLength = 3 + joinLength;
  const std::size_t count = (holders.size() + joinLength) / groupLength;
  const auto first = [&](std::size_t shown) {
    HoldersShown fit;
    for (std::size_t i = 0; i < shown; ++i)
      fit.initials.push_back(holders.substr(i * groupLength, 3));
    return fit;
  };
  if (static_cast<int>(holders.size()) <= width) return first(count);
  for (std::size_t shown = count - 1; shown >= 1; --shown) {
    HoldersShown fit = first(shown);
    fit.more = " and " + std::to_string(count - shown) + " more";
    if (static_cast<int>(shown * groupLength - joinLength + fit.more.size()) <= width) return fit;
  }
  return {{holders.substr(0, static_cast<std::size_t>(width))}, ""};
}

void PrintHolders(const HoldersShown& shown) {
  for (std::size_t i = 0; i < shown.initials.size(); ++i) {
    if (i > 0) PrintText(kHolderJoin);
    PrintGlyphs(shown.initials[i]);
  }
  if (!shown.more.empty()) PrintText(shown.more);
}

}  // namespace

std::string ReadInitials() {
  // The prompt's step ended here; each echo positions itself, so an arrow handler run at a
  // check point between the keys cannot move it.
  const int row = CursorRow();
  const int column = CursorColumn();
  std::string initials;
  CheckEvents();
  while (initials.size() < 3) {
    const std::uint8_t character = ToUpper(ReadKey());
    // Enter is no initial, but it is a key read like any other: a check point follows it.
    if (character != kEnter) {
      initials += static_cast<char>(character);
      MoveCursor(row, column + static_cast<int>(initials.size()) - 1);
      // A typed control code shows as its glyph: it must not act on the screen.
      PrintGlyphs(std::string(1, static_cast<char>(character)));
    }
    CheckEvents();
  }
  return initials;
}

void UpdateSeriesRecord() {
  CheckEvents();
  MoveCursor(game.hiddenRow, game.hiddenColumn);
  SetColor(kRevealedBeast, 0);
  PrintText(std::string(1, kBeastGlyph), kEndLine);
  SetColor(7, 0);

  if (game.foundFlag == kTrue) {
    if (game.bestScore == 0 || game.bestScore > game.movesTaken) {
      AskInitials("New Best Score for this series!  Type your 3 initials:  ");
      game.bestHolders = ReadInitials();
      game.bestScore = game.movesTaken;
    } else if (game.bestScore == game.movesTaken) {
      AskInitials("You've tied the best score for this series!  Type your 3 initials:  ");
      game.bestHolders += kHolderJoin + ReadInitials();
    }
  }

  CheckEvents();
  ClearRow25();
  if (!game.bestHolders.empty()) {
    CheckEvents();
    MoveCursor(25, 1);
    PrintText("Best score for this series:");
    PrintNumber(game.bestScore);
    PrintText("by ");
    PrintHolders(HoldersThatFit(game.bestHolders, 81 - CursorColumn()));
    CheckEvents();
    PauseFiveSeconds();
    CheckEvents();
    ClearRow25();
  }
}
