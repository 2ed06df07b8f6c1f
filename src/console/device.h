// The few things only the outside world can do. The console keeps the whole model of the
// machine and calls these; the real device is the terminal and the sound card, the simulated
// one runs whole games in virtual time for tests.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "console/key.h"
#include "console/screen_model.h"
#include "console/tone_queue.h"

constexpr double kForever = std::numeric_limits<double>::infinity();

class Device {
 public:
  virtual ~Device() = default;

  // Seconds on a clock that never jumps; every wait and every tone is timed on it.
  virtual double MonotonicSeconds() = 0;
  // Local time of day in seconds, for ClockSeconds; 0 again at midnight.
  virtual double SecondsSinceMidnight() = 0;
  // Called by the console when it has nothing to do until a key arrives or the monotonic clock
  // reaches the deadline (kForever: no deadline). May return early; the console checks again.
  virtual void WaitForInput(double deadline) = 0;
  // Called by every console operation that waits or polls: appends the keys that arrived.
  virtual void TakeKeys(std::vector<Key>& keys) = 0;
  // Called before every wait, so the person sees each finished step and nothing half-drawn.
  virtual void Present(const ScreenModel& screen) = 0;
  // Called when a tone is queued, with the start and end the timeline gave it.
  virtual void ScheduleTone(const Tone& tone) = 0;
  // Called by Beep once the queued tones have ended.
  virtual void RingBell() = 0;
  // With speech on: called with each message to be said, once no tone sounds; and when a key
  // makes what is being said no longer current.
  virtual void Say(const std::string& /*message*/) {}
  virtual void Hush() {}
  // Whether Hush stops what is being said (a speech server); where it cannot (a screen
  // reader's live region), a message that only repeats the last one said is not said again.
  virtual bool HushesSpeech() const { return false; }
};
