// A whole run of the program on the simulated device: keys in at virtual times, screens, tones
// and bells out. Each test gets a fresh console and a fresh game record.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "devices/simulated/simulated_device.h"
#include "common/game_state.h"

// A one-byte text of code page 437, for the game's own characters.
inline std::string Glyph(int code) {
  return std::string(1, static_cast<char>(code));
}
inline std::string Repeat(int code, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

constexpr std::uint8_t kHeart = 3;
constexpr std::uint8_t kDot = 250;
constexpr std::uint8_t kDegree = 248;

class GameRun {
 public:
  enum class Outcome { waitingForKey, ended };

  explicit GameRun(double wallClockAtStart = 36000.0);

  // Keys arriving at a virtual time; all the characters of the text at once.
  GameRun& Type(double time, std::string_view text);
  GameRun& Press(double time, std::uint8_t scanCode);
  // Makes the next game hide the beast on this screen cell.
  GameRun& HideAt(int row, int column);

  // Runs the program until it ends or waits for a key the script does not have.
  Outcome Run();

  SimulatedDevice& sim() { return sim_; }
  const ScreenModel& screen() const { return sim_.screen(); }
  // Text of the presented screen, as code page 437 bytes.
  std::string Text(int row, int column, int length) const;
  std::string Row(int row) const { return Text(row, 1, 80); }
  std::string TextAt(double time, int row, int column, int length) const;

 private:
  SimulatedDevice sim_;
};

std::string TextOf(const ScreenModel& screen, int row, int column, int length);
