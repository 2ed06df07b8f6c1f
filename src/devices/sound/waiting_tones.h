// The tones the game's thread has given and the sound thread has not yet taken. A sound
// thread stuck in its device takes none for as long as it is stuck: only the newest are kept,
// so the game does not grow meanwhile, and what is taken at last is what is still current.
#pragma once

#include <cstddef>
#include <vector>

#include "console/tone_queue.h"

class WaitingTones {
 public:
  static constexpr std::size_t kMost = 1024;

  void Put(const Tone& tone) {
    if (tones_.size() >= kMost) tones_.erase(tones_.begin());
    tones_.push_back(tone);
  }
  bool empty() const { return tones_.empty(); }
  // Hands every waiting tone over, oldest first, into an empty vector.
  void TakeAll(std::vector<Tone>& into) { into.swap(tones_); }

 private:
  std::vector<Tone> tones_;
};
