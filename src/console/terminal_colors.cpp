#include "console/terminal_colors.h"

#include <array>

namespace {

// The PC orders colours blue-green-red; ANSI orders them red-green-blue.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest entries of the 256-colour cube to the PC's palette (AA, 55, FF levels), with
// brown as the PC draws it (AA5500), not dark yellow.
constexpr std::array<int, 16> kCubeOf = {16, 19, 34, 37, 124, 127, 130, 145,
                                         59, 63, 83, 87, 203, 207, 227, 231};

}  // namespace

TerminalColor ToTerminalColor(int colour, int colorsAvailable) {
  colour &= 15;
  if (colorsAvailable >= 256) return {kCubeOf[colour], false};
  const int ansi = kAnsiOf[colour & 7];
  if (colorsAvailable >= 16) return {ansi + (colour & 8), false};
  return {ansi, (colour & 8) != 0};
}
