#include "console/random.h"

#include <cmath>

void RandomGenerator::Seed(double seed) {
  // Hundredths of a second are what the clock resolves, so they are what the seed carries.
  state_ = static_cast<std::uint64_t>(std::llround(seed * 100.0)) ^ 0x5DEECE66DULL;
}

double RandomGenerator::NextFraction() {
  if (!scripted_.empty()) {
    const double fraction = scripted_.front();
    scripted_.pop_front();
    return fraction;
  }
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}
