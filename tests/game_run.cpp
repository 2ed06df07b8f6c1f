/*
 * Plays the whole program against a simulated device: a test queues keys and hiding places, and
 * Run then works through them and turns the exception that stops the program into an outcome.
 */
#include "game_run.h"

#include "flow/driver.h"

GameRun::GameRun(double wallClockAtStart) : sim_(wallClockAtStart) {
  // The console and the game record are global, so a newer GameRun takes over from an older one.
  InstallConsole(sim_);
  game = GameState{};
}

GameRun& GameRun::Type(double time, std::string_view text) {
  sim_.TextAt(time, text);
  return *this;
}

GameRun& GameRun::Press(double time, std::uint8_t scanCode) {
  sim_.KeyAt(time, SpecialKey(scanCode));
  return *this;
}

GameRun& GameRun::HideAt(int row, int column) {
  // Scripts the row's random number, then the column's, each at the middle of its share: row 23
  // gives 21.5 / 22, column 78 gives 25.5 / 26.
  TheConsole().random().Script((row - 2 + 0.5) / 22.0);
  TheConsole().random().Script(((column - 3) / 3 + 0.5) / 26.0);
  return *this;
}

GameRun::Outcome GameRun::Run() {
  try {
    RunProgram();
  } catch (const ScriptEnded&) {
    return Outcome::waitingForKey;
  } catch (const ProgramEnded&) {
    return Outcome::ended;
  }
}

std::string TextOf(const ScreenModel& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    text += static_cast<char>(screen.At(row, c).character);
  }
  return text;
}

std::string GameRun::Text(int row, int column, int length) const {
  return TextOf(screen(), row, column, length);
}

std::string GameRun::TextAt(double time, int row, int column, int length) const {
  return TextOf(sim_.ScreenAt(time), row, column, length);
}
