// What a line typed at a number prompt means: a whole number, a line to type again, or a value
// too large for a 16-bit integer.
#pragma once

#include <cstdint>
#include <string_view>

struct NumberLine {
  enum class Kind { number, redo, overflow };
  Kind kind = Kind::number;
  std::int16_t value = 0;
  friend bool operator==(const NumberLine&, const NumberLine&) = default;
};

// Blank gives 0; a decimal number (sign, fraction and exponent optional, blanks around it) gives
// its value rounded to the nearest whole number, halves away from zero.
NumberLine ParseNumberLine(std::string_view line);
