// What the terminal tells of the speech itself, for a player who relies on it and for anyone
// beside them: when no server answers or the speech is lost, a line over row 25 for a few
// seconds (drawn over the screen shown, never into the game's), and at the exit a line that
// stays in the terminal when speech was not there at the end.
#pragma once

#include <optional>
#include <string>

#include "console/screen_model.h"
#include "devices/speech/speech_dispatcher.h"

class SpeechNotice {
 public:
  static constexpr double kShownSeconds = 5.0;

  void Changed(SpeechDispatcher::Status status, double now);
  // The screen as it is to be shown at `now`.
  ScreenModel Over(const ScreenModel& screen, double now) const;
  // When Over next changes by time alone; infinity when it does not.
  double NextChange(double now) const;

  // The line for the terminal once the game has given it back, if any.
  static std::optional<std::string> ExitLine(SpeechDispatcher::Status status);

 private:
  std::string text_;
  double until_ = -1;
};
