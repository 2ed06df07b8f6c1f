// The tone generator's voice: a background thread that hands the console's tones to a stream
// on the PipeWire server where one runs, on the PulseAudio server where one is in reach, and on
// ALSA's default device where no server is. It starts a tone the moment it is queued, lets the
// stream rest once nothing has sounded for a while (so the server may suspend its sink and
// nothing wakes), and comes back by itself when the server does. Without any, the tones are
// silent and the game keeps their timing all the same.
#pragma once

#include <memory>
#include <thread>

#include "console/tone_queue.h"

class SoundOutput {
 public:
  // The longest an exit waits for a thread stuck in a device that never answers.
  static constexpr double kMostExitWaitSeconds = 0.5;

  // Starts the thread; the stream is opened there, so start-up never waits for it.
  SoundOutput();
  // Stops the thread, or leaves it behind if it does not stop in time.
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Called by the game's thread whenever a tone is queued; never waits on the device.
  void Schedule(const Tone& tone);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
