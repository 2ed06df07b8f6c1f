// What a player who cannot hear sees of the tones (the --show-tones option): each clue's pitch
// on row 25 in the place of a tag the game shows there, until the next clue or the end of the
// game, and a short cue for the edge bump and for the bell at an end of row 25. The game says
// which tone is the bump and where its tag stands (ToneCueMarks). It is drawn over the screen that
// is presented, never into the model the game writes, so the game plays exactly as it does
// without it and rows 1 to 24 are never touched. Pure code: tones and times in, a screen out.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "console/screen_model.h"
#include "console/tone_queue.h"

// What the cues need to know of the game's sounds and of its row 25.
struct ToneCueMarks {
  int bumpFrequency = 0;  // the tone of a step against the edge
  double clueTicks = 0;   // a clue's length: tones of other lengths (a find's fanfare) are none
  // A clue's pitch stands in the tag's place while the tag shows on row 25, in these colours.
  int tagColumn = 1;
  std::string tag;
  std::uint8_t tagForeground = 0;
  std::uint8_t tagBackground = 0;
};

class ToneCues {
 public:
  explicit ToneCues(ToneCueMarks marks) : marks_(std::move(marks)) {}

  static constexpr double kCueSeconds = 0.5;  // how long the bump's and the bell's cues show

  // Called with every tone queued, with the times the timeline gave it; what the cue says in
  // words ("clue 246 Hz", "bump"), for a player who reads or hears them instead.
  std::optional<std::string> Heard(const Tone& tone);
  // Called when the bell rings.
  void Bell(double now);
  // Called when the screen is cleared: a new screen, a new game, nothing to carry over.
  void Forget();

  // The model as it is to be shown at `now`.
  ScreenModel Over(const ScreenModel& model, double now) const;
  // When Over next changes by time alone; infinity when it does not.
  double NextChange(double now) const;

 private:
  struct Clue {
    int frequency;
    double start;
  };
  ToneCueMarks marks_;
  // The latest clues queued, oldest first: at most two are ever queued ahead of the one heard.
  std::deque<Clue> clues_;
  double bumpUntil_ = -1;
  double bellUntil_ = -1;
};
