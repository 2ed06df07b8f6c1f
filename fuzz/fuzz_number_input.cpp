// Whole-number input fed arbitrary lines: the parser against the C library's reading of the
// same number, and InputInteger's editing of the typed keys on the simulated device.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/number_line.h"
#include "console/simulated_device.h"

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
  const double value = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size()) {
    if (parsed.kind != NumberLine::Kind::redo) std::abort();
    return;
  }
  const double rounded = std::round(value);
  if (rounded < -32768 || rounded > 32767) {
    if (parsed.kind != NumberLine::Kind::overflow) std::abort();
  } else if (parsed.kind != NumberLine::Kind::number || parsed.value != rounded) {
    std::abort();
  }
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
  try {
    const std::int16_t value = InputInteger(" (<Enter> by itself to quit.)   ");
    (void)value;
  } catch (const ScriptEnded&) {
  }
  const ScreenModel& screen = TheConsole().screen();
  if (screen.CursorRow() < 1 || screen.CursorRow() > 25) std::abort();
  if (screen.CursorColumn() < 1 || screen.CursorColumn() > 81) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckParser(std::string(reinterpret_cast<const char*>(data), size));
  CheckEditing(data, size);
  return 0;
}
