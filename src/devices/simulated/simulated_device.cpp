/*
 * Runs a program against a scripted clock that moves only in WaitForInput, to the next key or to
 * the deadline. TakeKeys then hands over the keys that are due, and whatever the program outputs
 * is stamped with the current virtual time.
 */
#include "devices/simulated/simulated_device.h"

#include <algorithm>
#include <cmath>

void SimulatedDevice::KeyAt(double time, Key key) {
  // Inserting after equal times keeps keys of one moment in the order scripted, which TextAt
  // relies on.
  const auto after = std::upper_bound(script_.begin(), script_.end(), time,
                                      [](double t, const ScriptedKey& k) { return t < k.time; });
  script_.insert(after, ScriptedKey{time, key});
}

void SimulatedDevice::TextAt(double time, std::string_view text) {
  for (const char c : text) KeyAt(time, CharacterKey(static_cast<std::uint8_t>(c)));
}

double SimulatedDevice::SecondsSinceMidnight() {
  return std::fmod(wallAtStart_ + now_, 86400.0);
}

void SimulatedDevice::WaitForInput(double deadline) {
  if (!script_.empty() && script_.front().time <= deadline) {
    // The key stays in the script until TakeKeys; one scripted in the past does not turn the clock
    // back.
    now_ = std::max(now_, script_.front().time);
    return;
  }
  if (deadline == kForever) throw ScriptEnded{};
  now_ = std::max(now_, deadline + lateness_);
}

void SimulatedDevice::TakeKeys(std::vector<Key>& keys) {
  while (!script_.empty() && script_.front().time <= now_) {
    keys.push_back(script_.front().key);
    script_.pop_front();
  }
}

void SimulatedDevice::Present(const ScreenModel& screen) {
  if (watcher_) watcher_(screen);
  if (!keepHistory_) {
    frames_.back() = Frame{now_, screen};
    return;
  }
  // A second screen at the same moment replaces the first, so frame times stay strictly ascending
  // for ScreenAt's binary search.
  if (frames_.back().time == now_) {
    frames_.back().screen = screen;
  } else {
    frames_.push_back(Frame{now_, screen});
  }
}

const ScreenModel& SimulatedDevice::ScreenAt(double time) const {
  const auto after = std::upper_bound(frames_.begin(), frames_.end(), time,
                                      [](double t, const Frame& f) { return t < f.time; });
  return after == frames_.begin() ? frames_.front().screen : std::prev(after)->screen;
}

void SimulatedDevice::ScheduleTone(const Tone& tone) {
  ++toneCount_;
  // The count goes on without history, so long runs can still check it.
  if (!keepHistory_) return;
  tones_.push_back(tone);
  tonesToldAt_.push_back(now_);
}

void SimulatedDevice::RingBell() {
  ++bellCount_;
  if (keepHistory_) bells_.push_back(Bell{now_});
}
