// One key press as the PC keyboard reports it: a character, or character 0 and a scan code for
// keys that have no character (cursor and function keys).
#pragma once

#include <cstdint>

struct Key {
  std::uint8_t character = 0;
  std::uint8_t scanCode = 0;

  bool HasCharacter() const { return character != 0 || scanCode == 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the keys without a character that the terminal can report.
namespace scan {
constexpr std::uint8_t kNul = 3;  // Ctrl-@ or Ctrl-Space: character 0 on the PC
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPageUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPageDown = 81;
constexpr std::uint8_t kInsert = 82;
constexpr std::uint8_t kDelete = 83;
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;
constexpr std::uint8_t kAlt = 0xFF;  // Alt with a character: no PC scan code worth keeping
}  // namespace scan

constexpr Key CharacterKey(std::uint8_t character) {
  return Key{character, 0};
}
constexpr Key SpecialKey(std::uint8_t scanCode) {
  return Key{0, scanCode};
}
