// The tone generator's voice: a background thread that renders the console's tone timeline a
// few tens of milliseconds ahead, paced by the monotonic clock, to the system's default sound
// device. Without a device the tones are silent and the game keeps their timing all the same.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "console/tone_queue.h"

class SoundOutput {
 public:
  // How far ahead of the clock samples are written, and how much later than the timeline they
  // sound; the difference keeps a tone queued "now" out of what is already written.
  static constexpr double kLeadSeconds = 0.035;
  static constexpr double kDelaySeconds = 0.037;
  // The buffer asked of the device; a device that does not play in real time (ALSA's file
  // device) holds this much more before a sample comes out.
  static constexpr unsigned kDeviceBufferMicroseconds = 60000;

  // Starts the thread; the device is opened there, so start-up never waits for it.
  SoundOutput();
  ~SoundOutput();
  SoundOutput(const SoundOutput&) = delete;
  SoundOutput& operator=(const SoundOutput&) = delete;

  // Called by the game's thread whenever a tone is queued.
  void Schedule(const Tone& tone);

 private:
  void Run();

  std::mutex inboxLock_;
  std::vector<Tone> inbox_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};
