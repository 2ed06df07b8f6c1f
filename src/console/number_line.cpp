/*
 * Reads sign, digits, fraction and exponent in one pass from left to right, then rounds using the
 * decimal digits and integers alone, so no floating-point error can tip a half. Characters left
 * over after the number make the line a redo.
 */
#include "console/number_line.h"

#include <string>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

NumberLine ParseNumberLine(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty()) return {};

  std::size_t at = 0;
  const auto more = [&] { return at < line.size(); };
  bool negative = false;
  if (line[at] == '+' || line[at] == '-') negative = line[at++] == '-';

  // The significant digits, without leading zeros, and where the decimal point falls in them.
  std::string digits;
  // "12.5" gives digits 125 and 2 here; "0.05" gives digits 5 and -1, since each zero skipped
  // after the point lowers it.
  long long pointAfter = 0;  // digits before the point, leading zeros excluded
  bool sawDigit = false;
  while (more() && IsDigit(line[at])) {
    sawDigit = true;
    if (!digits.empty() || line[at] != '0') {
      digits += line[at];
      ++pointAfter;
    }
    ++at;
  }
  if (more() && line[at] == '.') {
    ++at;
    while (more() && IsDigit(line[at])) {
      sawDigit = true;
      if (!digits.empty() || line[at] != '0') {
        digits += line[at];
      } else {
        --pointAfter;
      }
      ++at;
    }
  }
  // Catches a lone sign or point, while ".5" and "5." pass.
  if (!sawDigit) return {NumberLine::Kind::redo, 0};

  long long exponent = 0;
  if (more() && (line[at] == 'e' || line[at] == 'E')) {
    ++at;
    bool negativeExponent = false;
    if (more() && (line[at] == '+' || line[at] == '-')) negativeExponent = line[at++] == '-';
    if (!more() || !IsDigit(line[at])) return {NumberLine::Kind::redo, 0};
    while (more() && IsDigit(line[at])) {
      // The cap keeps a long exponent from overflowing; its remaining digits are still consumed.
      if (exponent < 1000000) exponent = exponent * 10 + (line[at] - '0');
      ++at;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (more()) return {NumberLine::Kind::redo, 0};
  // Must come before the magnitude tests, so that "0e99" is 0 and not an overflow.
  if (digits.empty()) return {NumberLine::Kind::number, 0};

  // The value is 0.digits times ten to the magnitude.
  const long long magnitude = pointAfter + exponent;
  if (magnitude > 6) return {NumberLine::Kind::overflow, 0};
  if (magnitude < -1) return {NumberLine::Kind::number, 0};  // below 0.01: rounds to 0

  // Rounded half away from zero, exactly, from the digits themselves.
  long long whole = 0;
  for (long long i = 0; i < magnitude; ++i) {
    // Zeros fill in past the last digit: "3e2" has magnitude 3 and becomes 300.
    whole = whole * 10 + (i < static_cast<long long>(digits.size()) ? digits[i] - '0' : 0);
  }
  // The first dropped digit alone decides: 2.5 becomes 3, and -2.5 becomes -3 because the sign is
  // applied afterwards. Magnitude -1 must not index digits.
  if (magnitude >= 0 && magnitude < static_cast<long long>(digits.size()) &&
      digits[magnitude] >= '5') {
    ++whole;
  }
  const long long value = negative ? -whole : whole;
  // Checked after rounding: 32767.5 overflows, -32768.4 fits.
  if (value < -32768 || value > 32767) return {NumberLine::Kind::overflow, 0};
  return {NumberLine::Kind::number, static_cast<std::int16_t>(value)};
}
