// Seconds on the system's clock that never jumps: the real device times every wait, tone and
// blink on it, and the sound thread paces its samples by the same clock.
#pragma once

#include <time.h>

inline double MonotonicNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
