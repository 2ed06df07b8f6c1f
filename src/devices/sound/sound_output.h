// The tone generator's voice: a background thread that renders the console's tone timeline to
// the PipeWire server where one answers, to the PulseAudio server where one is in reach, and
// to the system's default sound device otherwise. It starts a tone the moment it is queued, stops
// feeding the device once nothing has sounded for a while (so the server may suspend its sink and
// nothing wakes), and comes back by itself when the device does. Without a device the tones
// are silent and the game keeps their timing all the same.
#pragma once

#include <memory>
#include <thread>

#include "console/tone_queue.h"

class SoundOutput {
 public:
  // After the last tone, whenever the device runs low (holds less than the second figure),
  // silence is written up to the first, so that a running stream never runs dry. A tone that
  // follows no other comes after that silence; a tone that follows another is told of well
  // before it is due, and joins it.
  static constexpr double kSilenceAheadSeconds = 0.008;
  static constexpr double kLowSeconds = 0.006;
  // How often the thread feeds a running stream.
  static constexpr double kPeriodSeconds = 0.004;
  // How often it looks at a running stream that the server feeds itself.
  static constexpr double kWatchSeconds = 0.25;
  // The buffer asked of the device. A server takes all of it as soon as it can and sets its
  // sink's latency by it.
  static constexpr unsigned kDeviceBufferMicroseconds = 20000;
  // Silence after the last tone until the stream is stopped.
  static constexpr double kHoldSeconds = 2.0;
  // Between attempts to open a device that is missing, failing or gone.
  static constexpr double kRetrySeconds = 1.0;
  // A stream that takes nothing for this long while frames wait is given up and opened anew
  // (a server that went away without saying so, or a new stream it never started).
  static constexpr double kStallSeconds = 0.5;
  // The longest an exit waits for a thread stuck in a device that never answers.
  static constexpr double kMostExitWaitSeconds = 0.5;

  // Starts the thread; the device is opened there, so start-up never waits for it.
  SoundOutput();
  // Stops the thread, or leaves it behind if it does not stop in time.
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Called by the game's thread whenever a tone is queued; never waits on the device.
  void Schedule(const Tone& tone);

  // True once a thread was left behind, stuck in the sound library: the process must then
  // end without running the library's exit code under it (_exit, not exit).
  static bool ThreadLeftBehind();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};
