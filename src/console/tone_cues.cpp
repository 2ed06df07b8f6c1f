/*
 * Remembers recent clue tones and two cue deadlines, and draws them over a copy of the screen.
 * Heard, Bell and Forget change that record; Over and NextChange only read it against a given
 * time. Tones are noted when queued, which can be before they sound, so a clue's start time
 * decides when it shows.
 */
#include "console/tone_cues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kCluesKept = 4;

// The short cues go at an end of row 25 that the game leaves blank at that moment.
constexpr int kCueLength = 4;
// Tried in this order. Columns count from 1, hence the + 1: on 80 columns the first cue would fill
// 77 to 80.
constexpr int kCueColumns[] = {kScreenColumns - kCueLength + 1, 1};

// The cues take the colours of the tag they stand in for.
bool Holds(const ScreenModel& screen, int column, std::string_view text, const Cell* colours) {
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const Cell& cell = screen.At(kScreenRows, column + i);
    if (cell.character != static_cast<std::uint8_t>(text[i])) return false;
    if (colours &&
        (cell.foreground != colours->foreground || cell.background != colours->background)) {
      return false;
    }
  }
  return true;
}

void Write(ScreenModel& screen, int column, std::string_view text, Cell colours) {
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    Cell cell = colours;
    cell.character = static_cast<std::uint8_t>(text[i]);
    screen.Put(kScreenRows, column + i, cell);
  }
}

}  // namespace

std::optional<std::string> ToneCues::Heard(const Tone& tone) {
  const double ticks = (tone.end - tone.start) * kTicksPerSecond;
  if (tone.frequency == marks_.bumpFrequency) {
    // A bump shorter than kCueSeconds still shows that long, and a later deadline already set is
    // never shortened.
    bumpUntil_ = std::max(bumpUntil_, std::max(tone.end, tone.start + kCueSeconds));
    return "bump";
  }
  // The length is worked back from seconds, so rounding rules out an exact comparison.
  if (std::abs(ticks - marks_.clueTicks) > 1e-6) return std::nullopt;
  clues_.push_back({tone.frequency, tone.start});
  if (clues_.size() > kCluesKept) clues_.pop_front();
  return "clue " + std::to_string(tone.frequency) + " Hz";
}

void ToneCues::Bell(double now) {
  bellUntil_ = now + kCueSeconds;
}

void ToneCues::Forget() {
  clues_.clear();
  bumpUntil_ = bellUntil_ = -1;
}

ScreenModel ToneCues::Over(const ScreenModel& model, double now) const {
  ScreenModel shown = model;
  const Clue* clue = nullptr;
  for (const Clue& c : clues_) {
    if (c.start <= now) clue = &c;
  }
  const Cell colours{' ', marks_.tagForeground, marks_.tagBackground};
  const int tagLength = static_cast<int>(marks_.tag.size());
  // The tag is looked for in the model, not in the copy being drawn on.
  if (clue && tagLength > 0 && Holds(model, marks_.tagColumn, marks_.tag, &colours)) {
    std::string text(static_cast<std::size_t>(tagLength), ' ');
    char number[32];
    const int length = std::snprintf(number, sizeof(number), "clue %d Hz", clue->frequency);
    // Centres the text: 11 characters in a tag of 20 start at offset 4. In a tag of 8 the offset
    // is 0 and the text is cut to 8.
    const int at = std::max(0, (tagLength - length) / 2);
    std::copy(number, number + std::min(length, tagLength - at), text.begin() + at);
    Write(shown, marks_.tagColumn, text, colours);
  }
  // The bell hides a bump that is still due.
  const char* cue = now < bellUntil_ ? "BELL" : now < bumpUntil_ ? "BUMP" : nullptr;
  if (cue) {
    for (const int column : kCueColumns) {
      if (Holds(model, column, std::string(kCueLength, ' '), nullptr)) {
        Write(shown, column, cue, colours);
        break;
      }
    }
  }
  return shown;
}

double ToneCues::NextChange(double now) const {
  double next = std::numeric_limits<double>::infinity();
  for (const double until : {bumpUntil_, bellUntil_}) {
    // Strictly later, to match Over: at the deadline itself the cue is already gone.
    if (until > now) next = std::min(next, until);
  }
  for (const Clue& c : clues_) {
    if (c.start > now) next = std::min(next, c.start);
  }
  return next;
}
