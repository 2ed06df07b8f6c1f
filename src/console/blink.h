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
