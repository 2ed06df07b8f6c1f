// What a player who cannot see hears of the screen (the --speak option): the text the console
// writes, as the game writes it, turned into messages. A run of writes that follow each other
// on a row is one message; it is said only if it changed what the screen showed (the status
// tag rewritten as it was is silent), and only if it holds words or numbers (the frame, the
// trail and the marker are drawings, not text), and never the status tag that only marks the
// board. What a player types is said as it is typed, a space by its name. Letters spaced out
// for show ("Q  U  I  M  B  L  E") are said as the word, a word broken at a row's end whole.
// The game names what only a drawing shows: the beast's place once it is revealed (unless a
// message names it too), the marker's on request.
// Pure code: writes in, messages out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/announcement.h"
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

  // How a write is to be read.
  enum class Kind {
    words,   // the game's own text
    glyphs,  // text a player typed, shown as it was typed (initials): every space counts
    typed,   // the echo of one key as it is typed
  };
  // A write of `text` from (row, column) that ended at (endRow, endColumn); `changed`: some
  // cell now shows another character.
  void Wrote(int row, int column, std::string_view text, int endRow, int endColumn, bool changed,
             Kind kind = Kind::words);
  // A message of the game's own that the screen does not show (what Backspace erased); with
  // `ownNews`, never merged with one like it (each tone's cue is news of its own).
  void Remark(std::string message, bool ownNews = false);
  // The messages written since the last call, oldest first.
  std::vector<Announcement> Take();
  // The marker's place, where the board is in play and the marker shows on it.
  std::optional<std::string> MarkerPlace(const ScreenModel& screen) const;

  // The text of a message as it is said: drawings, angle brackets and spacing dots dropped,
  // spaced-out letters joined, spaces squeezed; empty when nothing in it is a word or a number.
  static std::string Spoken(std::string_view written);
  // Text a player typed, each space named.
  static std::string Typed(std::string_view typed);

 private:
  struct Segment {
    std::string text;
    bool glyphs;  // read as typed
  };
  struct Phrase {
    int row;
    int column;
    std::vector<Segment> segments;
    int endRow;
    int endColumn;
    bool changed;
    bool typed;
    bool said = false;  // the game's own words for a drawing, or a remark, said as they stand
    std::string place;  // for the beast's place: the words that name it
  };

  std::string SpokenPhrase(const Phrase& phrase) const;
  bool IsStatusTag(const Phrase& phrase) const;

  SpeechMarks marks_;
  std::vector<Phrase> pending_;
  int markerRow_ = 0;
  int markerColumn_ = 0;
};
