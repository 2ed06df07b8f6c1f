// Terminfo's padding marks ($<5>, $<100/>): pauses that old terminals needed after some
// strings, and that the visual bell still uses as the time the screen stays inverted. Read
// once, when the terminfo strings are.
#pragma once

#include <string>
#include <vector>

// A stretch of a terminfo string and the pause its padding mark ($<100/>) asks after it.
struct PausedBytes {
  std::string bytes;
  double pauseSeconds = 0;
  friend bool operator==(const PausedBytes&, const PausedBytes&) = default;
};

// A terminfo string cut at its padding marks; each pause at most a fifth of a second.
std::vector<PausedBytes> SplitAtPadding(const std::string& text);
