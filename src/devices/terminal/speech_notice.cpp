/*
 * Turns changes of the speech status into a line of text with an end time, which Over paints on a
 * copy of the screen until that time. Text and time are kept after the line has gone, because
 * Changed reads them to decide whether a connection is news. The times given to its methods must
 * come from one clock.
 */
#include "devices/terminal/speech_notice.h"

#include <limits>

namespace {

constexpr std::uint8_t kForeground = 15;  // bright white on red: not one of the game's rows
constexpr std::uint8_t kBackground = 4;

}  // namespace

void SpeechNotice::Changed(SpeechDispatcher::Status status, double now) {
  using Status = SpeechDispatcher::Status;
  // The old text is the only record of a loss, so this prefix must match the lost message below.
  const bool wasLost = text_.rfind("Speech lost", 0) == 0;
  switch (status) {
    case Status::absent:
      text_ = "No speech server answers (speech-dispatcher): playing without speech.";
      break;
    case Status::lost:
      text_ = "Speech lost: speech-dispatcher stopped answering. Trying again.";
      break;
    case Status::connected:
      if (!wasLost && until_ < 0) return;  // speech as it should be: nothing to tell
      text_ = "Speech is back.";
      break;
    case Status::trying:
      return;
  }
  until_ = now + kShownSeconds;
}

ScreenModel SpeechNotice::Over(const ScreenModel& screen, double now) const {
  if (now >= until_) return screen;
  ScreenModel shown = screen;
  // The 15 characters of "Speech is back." start at 1 + 65 / 2 = 33 on 80 columns. The cast keeps
  // the difference signed if a text is wider than the row.
  const int start = 1 + (kScreenColumns - static_cast<int>(text_.size())) / 2;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const int i = column - start;
    const char c = i >= 0 && i < static_cast<int>(text_.size()) ? text_[i] : ' ';
    shown.Put(kScreenRows, column, Cell{static_cast<std::uint8_t>(c), kForeground, kBackground});
  }
  return shown;
}

// The strict comparison agrees with Over: at until_ itself the notice is already gone.
double SpeechNotice::NextChange(double now) const {
  return now < until_ ? until_ : std::numeric_limits<double>::infinity();
}

std::optional<std::string> SpeechNotice::ExitLine(SpeechDispatcher::Status status) {
  using Status = SpeechDispatcher::Status;
  if (status == Status::absent) {
    return "quimble: no speech server answered (speech-dispatcher): the game was played "
           "without speech";
  }
  if (status == Status::lost) {
    return "quimble: speech was lost during the game (speech-dispatcher stopped answering)";
  }
  return std::nullopt;
}
