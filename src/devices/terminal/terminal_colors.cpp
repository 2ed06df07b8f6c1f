#include "devices/terminal/terminal_colors.h"

#include <array>

namespace {

// The PC orders colours blue-green-red; ANSI orders them red-green-blue.
constexpr std::array<int, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};

// The nearest entries of the 256-colour cube to the PC's palette (AA, 55, FF levels), with
// brown as the PC draws it (AA5500), not dark yellow.
constexpr std::array<int, 16> kCubeOf = {16, 19, 34, 37, 124, 127, 130, 145,
                                         59, 63, 83, 87, 203, 207, 227, 231};

// The text mode's own palette: levels 00, 55, AA and FF, and brown at AA5500.
constexpr std::array<int, 16> kPaletteOf = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

TerminalColor ToTerminalColor(int colour, int colorsAvailable) {
  colour &= 15;
  if (colorsAvailable >= kTrueColour) return {kPaletteOf[colour], false};
  if (colorsAvailable >= 256) return {kCubeOf[colour], false};
  const int ansi = kAnsiOf[colour & 7];
  if (colorsAvailable >= 16) return {ansi + (colour & 8), false};
  return {ansi, (colour & 8) != 0};
}
