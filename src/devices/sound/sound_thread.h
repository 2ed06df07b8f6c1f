// What the sound thread decides, apart from its waiting: which back end to open, handing the
// tones over, servicing the stream, letting it rest after the hold and trying again after a
// failure. No clock and no thread of its own: the times come in, so tests drive it through a
// fake back end on a virtual clock.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "devices/sound/sound_stream.h"

class SoundThread {
 public:
  // Silence after the last tone until the stream rests.
  static constexpr double kHoldSeconds = 2.0;
  // Between attempts to open a stream, after none could be, or after one failed; and between
  // looks at a better back end while a lower one plays.
  static constexpr double kRetrySeconds = 1.0;

  static constexpr double kNever = std::numeric_limits<double>::infinity();

  // `wake` is handed to each stream opened, to call when it breaks.
  SoundThread(std::vector<SoundBackEnd> backEnds, std::function<void()> wake);

  // The tones that arrived since the last step (maybe none), at `now`.
  void Step(const std::vector<Tone>& arrived, double now);
  // When the next step is due without a tone or a wake; kNever for none.
  double NextWake() const;
  // The back end whose stream is open, as its index in the table; -1 for none.
  int Open() const { return stream_ ? current_ : -1; }

 private:
  void OpenBest(double now);
  int FirstInReach() const;
  void Close(double now);

  std::vector<SoundBackEnd> backEnds_;
  std::function<void()> wake_;
  std::unique_ptr<SoundStream> stream_;
  int current_ = -1;
  bool resting_ = true;
  double quietFrom_ = 0;  // when the last tone given has been heard
  double serviceAt_ = 0;  // when the playing stream wants its next service
  double retryAt_ = 0;    // when to look for a stream, or a better one
};
