#include "console/tone_cues.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr int kBumpFrequency = 40;
constexpr double kShortestClueTicks = 1;  // the fanfare's quick notes are no clues to read
constexpr std::size_t kCluesKept = 4;

// Row 25 where the status line keeps its reversed tag: the clue's pitch stands there while
// the tag does, that is until the game's end writes over it.
constexpr int kTagColumn = 54;
constexpr char kTag[] = " Q  U  I  M  B  L  E ";
constexpr int kTagLength = sizeof(kTag) - 1;
constexpr Cell kReversed{' ', 0, 7};

// The short cues go at an end of row 25 that the game leaves blank at that moment.
constexpr int kCueLength = 4;
constexpr int kCueColumns[] = {kScreenColumns - kCueLength + 1, 1};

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

void Write(ScreenModel& screen, int column, std::string_view text) {
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    Cell cell = kReversed;
    cell.character = static_cast<std::uint8_t>(text[i]);
    screen.Put(kScreenRows, column + i, cell);
  }
}

}  // namespace

void ToneCues::Heard(const Tone& tone) {
  const double ticks = (tone.end - tone.start) * kTicksPerSecond;
  if (tone.frequency == kBumpFrequency) {
    bumpUntil_ = std::max(bumpUntil_, std::max(tone.end, tone.start + kCueSeconds));
    return;
  }
  if (ticks + 1e-9 < kShortestClueTicks) return;
  clues_.push_back({tone.frequency, tone.start});
  if (clues_.size() > kCluesKept) clues_.pop_front();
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
  if (clue && Holds(model, kTagColumn, kTag, &kReversed)) {
    char text[kTagLength + 1];
    std::snprintf(text, sizeof(text), "%-*s", kTagLength, "");
    char number[kTagLength + 1];
    const int length = std::snprintf(number, sizeof(number), "clue %d Hz", clue->frequency);
    const int at = std::max(0, (kTagLength - length) / 2);
    std::copy(number, number + std::min(length, kTagLength - at), text + at);
    Write(shown, kTagColumn, std::string_view(text, kTagLength));
  }
  const char* cue = now < bellUntil_ ? "BELL" : now < bumpUntil_ ? "BUMP" : nullptr;
  if (cue) {
    for (const int column : kCueColumns) {
      if (Holds(model, column, std::string(kCueLength, ' '), nullptr)) {
        Write(shown, column, cue);
        break;
      }
    }
  }
  return shown;
}

double ToneCues::NextChange(double now) const {
  double next = std::numeric_limits<double>::infinity();
  for (const double until : {bumpUntil_, bellUntil_}) {
    if (until > now) next = std::min(next, until);
  }
  for (const Clue& c : clues_) {
    if (c.start > now) next = std::min(next, c.start);
  }
  return next;
}
