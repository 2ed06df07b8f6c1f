// Whole-number input fed arbitrary lines: the parser against the C library's reading of the
// same number and the rounding rule stated on its digits, and InputInteger's answer against a
// model of the editing of the typed keys on the simulated device.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/number_line.h"
#include "devices/simulated/simulated_device.h"

namespace {

void CheckParser(const std::string& line) {
  const NumberLine parsed = ParseNumberLine(line);
  if (parsed.kind != NumberLine::Kind::number && parsed.value != 0) std::abort();
  // Where strtod reads the whole trimmed line as a plain decimal number, both must agree.
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) {
    if (parsed != NumberLine{}) std::abort();
    return;
  }
  const std::string trimmed = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  if (trimmed.find_first_not_of("+-.0123456789eE") != std::string::npos) return;
  if (trimmed.size() > 30) return;  // strtod's own rounding of very long mantissas differs
  char* end = nullptr;
  std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size()) {
    if (parsed.kind != NumberLine::Kind::redo) std::abort();
    return;
  }
  // The rule stated on the digits themselves, for plain decimals: the whole part, one more
  // when the first digit of the fraction is 5 or above (halves away from zero).
  if (trimmed.find_first_of("eE") != std::string::npos) return;
  const bool negative = trimmed[0] == '-';
  const std::string digits = trimmed.substr(trimmed[0] == '-' || trimmed[0] == '+' ? 1 : 0);
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  long magnitude = 0;
  for (const char digit : whole) {
    magnitude = std::min(magnitude * 10 + (digit - '0'), 100000L);
  }
  if (!fraction.empty() && fraction[0] >= '5') ++magnitude;
  const long expected = negative ? -magnitude : magnitude;
  if (expected < -32768 || expected > 32767) {
    if (parsed.kind != NumberLine::Kind::overflow) std::abort();
  } else if (parsed.kind != NumberLine::Kind::number || parsed.value != expected) {
    std::abort();
  }
}

// The answer InputInteger gives for these keys, edited as a player edits: printable keys
// typed (255 at most), Backspace rubbing out one, Esc all, Enter ending the line; the first
// line that reads as a number is the answer. False when no line does.
bool ExpectedAnswer(const std::uint8_t* data, std::size_t size, std::int16_t& answer) {
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    if (b >= 0xF8) continue;  // cursor keys
    if (b == 13) {
      const NumberLine parsed = ParseNumberLine(line);
      if (parsed.kind == NumberLine::Kind::number) {
        answer = parsed.value;
        return true;
      }
      line.clear();
    } else if (b == 8) {
      if (!line.empty()) line.pop_back();
    } else if (b == 27) {
      line.clear();
    } else if (b >= 32 && line.size() < 255) {
      line += static_cast<char>(b);
    }
  }
  return false;
}

void CheckEditing(const std::uint8_t* data, std::size_t size) {
  SimulatedDevice sim;
  sim.KeepHistory(false);
  InstallConsole(sim);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    sim.KeyAt(0, b >= 0xF8 ? SpecialKey(scan::kUp + (b & 7)) : CharacterKey(b));
  }
  MoveCursor(20, 25);
  std::int16_t expected = 0;
  const bool answers = ExpectedAnswer(data, size, expected);
  try {
    const std::int16_t value = InputInteger(" (<Enter> by itself to quit.)   ");
    if (!answers || value != expected) std::abort();
  } catch (const ScriptEnded&) {
    if (answers) std::abort();  // it kept asking after a line that reads as a number
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckParser(std::string(reinterpret_cast<const char*>(data), size));
  CheckEditing(data, size);
  return 0;
}
