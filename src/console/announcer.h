// What a player who cannot see hears of the screen (the --speak option): the text the console
// writes, as the game writes it, turned into messages. A run of writes that follow each other
// on a row is one message; it is said only if it changed what the screen showed (the status
// tag rewritten as it was is silent), and only if it holds words or numbers (the frame, the
// trail and the marker are drawings, not text). What a player types is said as it is typed.
// Letters spaced out for show ("Q  U  I  M  B  L  E") are said as the word. The game names
// what only a drawing shows: the beast's place once it is revealed, the marker's on request.
// Pure code: writes in, messages out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_model.h"

// What the announcer needs to know of the game's screen.
struct SpeechMarks {
  std::uint8_t markerGlyph = 0;  // the player's marker, whose place the place key says
  std::uint8_t beastGlyph = 0;   // the beast, whose place is said when it is drawn
  // The board is in play while row 25 shows this tag at this column.
  int tagColumn = 1;
  std::string tag;
  // How the game names a place of the screen ("row 13, column 8"), and the beast's there.
  std::function<std::string(int row, int column)> placeName;
  std::function<std::string(int row, int column)> beastAt;
};

class Announcer {
 public:
  explicit Announcer(SpeechMarks marks) : marks_(std::move(marks)) {}

  // A write of `text` from (row, column) that ended at (endRow, endColumn); `changed`: some
  // cell now shows another character. `typed`: the echo of what the player typed.
  void Wrote(int row, int column, std::string_view text, int endRow, int endColumn, bool changed,
             bool typed = false);
  // The messages written since the last call, oldest first.
  std::vector<std::string> Take();
  // The marker's place, where the board is in play and the marker shows on it.
  std::optional<std::string> MarkerPlace(const ScreenModel& screen) const;

  // The text of a message as it is said: drawings dropped, spaced-out letters joined, spaces
  // squeezed; empty when nothing in it is a word or a number.
  static std::string Spoken(std::string_view written);

 private:
  struct Phrase {
    std::string text;
    int endRow;
    int endColumn;
    bool changed;
    bool typed;
    bool said = false;  // the game's own words for a drawing, said as they stand
  };

  SpeechMarks marks_;
  std::vector<Phrase> pending_;
  int markerRow_ = 0;
  int markerColumn_ = 0;
};
