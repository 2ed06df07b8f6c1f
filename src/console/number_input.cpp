// InputInteger: the one line a player types, echoed and edited, read as a whole number.
#include <string>
#include <vector>

#include "console/console.h"
#include "console/number_line.h"

namespace {

constexpr std::size_t kMaxLineLength = 255;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;

// Where each echoed character stands, so Backspace can rub it out even after the echo
// wrapped or scrolled the screen.
struct EchoedCharacter {
  int row;
  int column;
  unsigned long scrollCount;
};

class LineEditor {
 public:
  explicit LineEditor(ScreenModel& screen) : screen_(screen) {}

  void Type(std::uint8_t character) {
    if (line_.size() >= kMaxLineLength) return;
    // As a glyph, ending the line first when the row is full; said as typed, with speech on.
    PrintGlyphs(std::string(1, static_cast<char>(character)));
    echoes_.push_back({screen_.CursorRow(), screen_.CursorColumn() - 1, screen_.ScrollCount()});
    line_ += static_cast<char>(character);
  }

  // Backspace: the last character, said as what it erased.
  void RubOut() {
    const std::string erased = line_.empty() ? std::string() : line_.substr(line_.size() - 1);
    RubOutCharacter();
    SayErased(erased);
  }

  // Esc: the whole line.
  void RubOutAll() {
    const std::string erased = line_;
    while (!line_.empty()) RubOutCharacter();
    SayErased(erased);
  }

  const std::string& line() const { return line_; }

 private:
  void RubOutCharacter() {
    if (line_.empty()) return;
    const EchoedCharacter echo = echoes_.back();
    echoes_.pop_back();
    line_.pop_back();
    const long row = echo.row - static_cast<long>(screen_.ScrollCount() - echo.scrollCount);
    if (row < 1) return;  // scrolled off the top: nothing left to rub out
    screen_.Poke(static_cast<int>(row), echo.column, ' ');
    screen_.MoveCursor(static_cast<int>(row), echo.column);
  }

  static void SayErased(const std::string& erased) {
    Remark(erased.empty() ? "nothing to erase" : "erased " + Announcer::Typed(erased));
  }

  ScreenModel& screen_;
  std::string line_;
  std::vector<EchoedCharacter> echoes_;
};

std::string ReadEchoedLine() {
  Console& console = TheConsole();
  ScreenModel& screen = console.screen();
  LineEditor editor(screen);
  screen.ShowCursor(true);
  for (;;) {
    const Key key = console.WaitForKey();
    if (!key.HasCharacter()) continue;  // cursor and function keys do not edit here
    if (key.character == kEnter) break;
    if (key.character == kBackspace) {
      editor.RubOut();
    } else if (key.character == kEscape) {
      editor.RubOutAll();
    } else if (key.character >= 32) {
      editor.Type(key.character);
    }
  }
  screen.ShowCursor(false);
  screen.LineEnd();
  return editor.line();
}

}  // namespace

std::int16_t InputInteger(std::string_view prompt) {
  for (;;) {
    PrintText(prompt);
    const NumberLine answer = ParseNumberLine(ReadEchoedLine());
    if (answer.kind == NumberLine::Kind::number) return answer.value;
    TheConsole().screen().LineEnd();
    PrintText(answer.kind == NumberLine::Kind::overflow ? "Overflow" : "Redo from start", kEndLine);
  }
}
