// The tone generator's timeline: tones sound back to back, in full, while the program goes on.
// It decides when each queued tone starts and ends on the monotonic clock; the device only
// renders what it is told.
#pragma once

#include <deque>

constexpr double kTicksPerSecond = 18.2;

struct Tone {
  int frequency = 0;   // hertz
  double start = 0.0;  // monotonic seconds
  double end = 0.0;
  // Queued while the tone before it had yet to end: it starts right as that one ends, and a
  // device plays the two as one run, with no gap or click between, however late it is told.
  bool joins = false;
  friend bool operator==(const Tone&, const Tone&) = default;
};

class ToneQueue {
 public:
  // The earliest moment a new tone may be queued: when at most one tone waits to start and the
  // sounding one is within 2 ms of its end.
  double NextQueueTime(double now);
  // Where a tone asked for at `now` falls: right after the last one queued, or at once when
  // nothing is queued. However long the caller then waits for its turn, it goes there.
  Tone Next(double now, int frequency, double ticks) const;
  void Add(const Tone& tone);
  // A sound of another kind (the bell) keeps the timeline from being quiet until then;
  // the tones do not wait for it.
  void Hold(double until);
  // When the last queued tone ends; now if nothing is queued or sounding.
  double SilentFrom(double now);
  // When no tone and no other sound is heard any more: from then on speech may be heard.
  double QuietFrom(double now);
  std::size_t Pending() const { return tones_.size(); }  // queued or sounding, not yet forgotten

 private:
  void Forget(double now);
  std::deque<Tone> tones_;  // not yet ended, in order
  double lastEnd_ = 0.0;    // when the last tone ever queued ends, forgotten or not
  bool anyQueued_ = false;
  double heldUntil_ = 0.0;
};
