/*
 * Lays tones end to end on a timeline in seconds. Next only works out a tone's times; Add records
 * them, and the following Next builds on that end.
 */
#include "console/tone_queue.h"

#include <algorithm>

namespace {
constexpr double kCloseToEnd = 0.002;
}

void ToneQueue::Forget(double now) {
  while (!tones_.empty() && tones_.front().end <= now) tones_.pop_front();
}

double ToneQueue::NextQueueTime(double now) {
  Forget(now);
  if (tones_.empty()) return now;
  // The tone before the last must be sounding and near its end; the last may then wait.
  const Tone& gate = tones_.size() >= 2 ? tones_[tones_.size() - 2] : tones_.back();
  // With tones ending at 1.0 and 2.0, a third may be queued from 0.998, unless the first starts
  // later than that.
  return std::max({now, gate.start, gate.end - kCloseToEnd});
}

Tone ToneQueue::Next(double now, int frequency, double ticks) const {
  // lastEnd_ outlives the tones Forget drops.
  const bool joins = anyQueued_ && lastEnd_ >= now;
  const double start = joins ? lastEnd_ : now;
  return Tone{frequency, start, start + ticks / kTicksPerSecond, joins};
}

void ToneQueue::Add(const Tone& tone) {
  tones_.push_back(tone);
  lastEnd_ = tone.end;
  anyQueued_ = true;
}

void ToneQueue::Hold(double until) {
  heldUntil_ = std::max(heldUntil_, until);
}

double ToneQueue::QuietFrom(double now) {
  return std::max(SilentFrom(now), heldUntil_);
}

double ToneQueue::SilentFrom(double now) {
  Forget(now);
  return tones_.empty() ? now : tones_.back().end;
}
