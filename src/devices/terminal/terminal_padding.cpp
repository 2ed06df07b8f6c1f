/*
 * Cuts a terminfo string at its padding marks into stretches, each with the pause that follows it.
 */
#include "devices/terminal/terminal_padding.h"

#include <algorithm>
#include <cstdlib>

std::vector<PausedBytes> SplitAtPadding(const std::string& text) {
  std::vector<PausedBytes> stretches;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t pad = text.find("$<", at);
    const std::size_t end = pad == std::string::npos ? pad : text.find('>', pad);
    if (end == std::string::npos) {  // no mark, or one left open: the rest as it stands
      stretches.push_back({text.substr(at), 0});
      break;
    }
    // atof stops at the first character that is no number: "100/>" gives 100, so 0.1 seconds.
    const double milliseconds = std::clamp(std::atof(text.c_str() + pad + 2), 0.0, 200.0);
    stretches.push_back({text.substr(at, pad - at), milliseconds / 1000});
    at = end + 1;
  }
  return stretches;
}
