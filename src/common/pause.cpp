#include "common/pause.h"

#include <cmath>

#include "console/console.h"

namespace {

constexpr long kHundredthsPerDay = 8640000;

}  // namespace

void PauseFiveSeconds() {
  // The clock counts hundredths; counting them whole keeps the single-precision readings from
  // ending the pause a hair early or never.
  const auto hundredths = [](float seconds) { return std::lround(seconds * 100.0); };
  const long start = hundredths(ClockSeconds());
  for (;;) {
    long elapsed = hundredths(ClockSeconds()) - start;
    if (elapsed < 0) elapsed += kHundredthsPerDay;  // the clock passed midnight
    if (elapsed >= 500) return;
    CheckEvents();
    YieldProcessor((500 - elapsed) / 100.0);
  }
}
