// A device in virtual time, for tests and fuzzing: keys are scripted at moments, waits jump the
// clock, and every presented screen, tone and bell is kept for assertions. A five-second pause
// costs no real time.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/device.h"

// Thrown when the program waits for a key and the script has none left: the run is over.
struct ScriptEnded {};

class SimulatedDevice : public Device {
 public:
  struct Frame {
    double time;
    ScreenModel screen;
  };
  struct Bell {
    double time;
  };
  struct Said {
    double time;
    std::string message;  // empty: hushed
  };

  // The wall clock reads this many seconds since midnight when virtual time is 0.
  explicit SimulatedDevice(double wallClockAtStart = 36000.0) : wallAtStart_(wallClockAtStart) {}

  // Scripts a key to arrive at a virtual time; keys are kept in time order.
  void KeyAt(double time, Key key);
  void TextAt(double time, std::string_view text);  // every character at that moment
  // Every wait that ends at its deadline ends this many seconds after it: a busy machine.
  void WakeLate(double seconds) { lateness_ = seconds; }
  // Long runs keep only the latest frame and no tone history.
  void KeepHistory(bool keep) { keepHistory_ = keep; }
  // Called with every presented screen: each one the program shows before it waits.
  void WatchPresents(std::function<void(const ScreenModel&)> watcher) {
    watcher_ = std::move(watcher);
  }

  double MonotonicSeconds() override { return now_; }
  double SecondsSinceMidnight() override;
  void WaitForInput(double deadline) override;
  void TakeKeys(std::vector<Key>& keys) override;
  void Present(const ScreenModel& screen) override;
  void ScheduleTone(const Tone& tone) override;
  void RingBell() override;
  void Say(const std::string& message) override { said_.push_back({now_, message}); }
  void Hush() override { said_.push_back({now_, ""}); }
  bool HushesSpeech() const override { return hushes_; }
  void SetHushes(bool hushes) { hushes_ = hushes; }

  double now() const { return now_; }
  const ScreenModel& screen() const { return frames_.back().screen; }
  // The last screen presented at or before this time.
  const ScreenModel& ScreenAt(double time) const;
  const std::vector<Frame>& frames() const { return frames_; }
  const std::vector<Tone>& tones() const { return tones_; }
  const std::vector<double>& tonesToldAt() const { return tonesToldAt_; }  // when each came
  const std::vector<Bell>& bells() const { return bells_; }
  // Every message said and every hush, in order.
  const std::vector<Said>& said() const { return said_; }
  std::size_t keysLeft() const { return script_.size(); }
  unsigned long toneCount() const { return toneCount_; }
  unsigned long bellCount() const { return bellCount_; }

 private:
  struct ScriptedKey {
    double time;
    Key key;
  };
  double wallAtStart_;
  double now_ = 0.0;
  double lateness_ = 0.0;
  bool keepHistory_ = true;
  std::function<void(const ScreenModel&)> watcher_;
  unsigned long toneCount_ = 0;
  unsigned long bellCount_ = 0;
  std::deque<ScriptedKey> script_;
  std::vector<Frame> frames_{Frame{0.0, ScreenModel{}}};
  std::vector<Tone> tones_;
  std::vector<double> tonesToldAt_;
  std::vector<Bell> bells_;
  std::vector<Said> said_;
  bool hushes_ = true;
};
