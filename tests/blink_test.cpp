// The blink's phase: shown for 0.23 s, hidden for 0.23 s, changing exactly on the half-period.
#include "console/blink.h"

#include <gtest/gtest.h>

namespace {

TEST(Blink, ShownAndHiddenForAHalfPeriodOf023Seconds) {
  struct Case {
    double seconds;
    bool shown;
    double nextChange;
  };
  const Case cases[] = {{0.0, true, 0.23},       {0.2299, true, 0.23}, {0.2301, false, 0.46},
                        {0.4599, false, 0.46},   {0.4601, true, 0.69}, {1000.0, false, 1000.04},
                        {1000.05, true, 1000.27}};
  for (const Case& c : cases) {
    EXPECT_EQ(BlinkShownAt(c.seconds), c.shown) << c.seconds;
    EXPECT_NEAR(NextBlinkChange(c.seconds), c.nextChange, 1e-9) << c.seconds;
  }
}

}  // namespace
