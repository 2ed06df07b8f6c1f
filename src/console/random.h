// The program's own pseudo-random generator: the same sequence for the same seed on every
// compiler and machine (SplitMix64). A test may instead hand it the fractions it wants.
#pragma once

#include <cstdint>
#include <deque>

class RandomGenerator {
 public:
  void Seed(double seed);
  double NextFraction();  // uniform in [0, 1)
  // Fractions handed out before the generator's own, in this order.
  void Script(double fraction) { scripted_.push_back(fraction); }

 private:
  std::uint64_t state_ = 0;
  std::deque<double> scripted_;
};
