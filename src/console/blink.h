// The text mode's blink, which terminals cannot be trusted to do: the blinking cells show for
// kBlinkHalfPeriod and hide for as long, in phase with the monotonic clock.
#pragma once

#include <cmath>

constexpr double kBlinkHalfPeriod = 0.23;

inline bool BlinkShownAt(double seconds) {
  return static_cast<long long>(std::floor(seconds / kBlinkHalfPeriod)) % 2 == 0;
}

// When the phase next changes, after `seconds`.
inline double NextBlinkChange(double seconds) {
  return (std::floor(seconds / kBlinkHalfPeriod) + 1.0) * kBlinkHalfPeriod;
}

// The phase a device last drew in, so that it redraws the blinking cells only when it changes.
class BlinkPhase {
 public:
  // Takes the phase at `now`; true when it differs from the one drawn before.
  bool Update(double now) {
    const bool on = BlinkShownAt(now);
    const bool changed = on != on_;
    on_ = on;
    return changed;
  }
  bool on() const { return on_; }

 private:
  bool on_ = true;
};
