// Prints the screen of a scripted game on the simulated device as UTF-8 text: the picture in
// the README is this program's output, never typed by hand (a test keeps the two the same).
#include <cstdio>
#include <string>

#include "console/cp437.h"
#include "game_run.h"

namespace {

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

int main() {
  // A short hunt: two clues on the way up, then the find.
  GameRun run;
  run.Type(0, "n").Type(0, "20\r").HideAt(14, 24);
  double t = 1;
  for (int i = 0; i < 5; ++i) run.Press(t += 0.1, scan::kRight);
  run.Type(t += 0.5, "\r");
  for (int i = 0; i < 6; ++i) run.Press(t += 0.1, scan::kUp);
  run.Type(t += 0.5, "\r");
  for (int i = 0; i < 3; ++i) run.Press(t += 0.1, scan::kUp);
  for (int i = 0; i < 2; ++i) run.Press(t += 0.1, scan::kRight);
  run.Type(t += 0.5, "\r");
  run.Run();
  const ScreenModel& screen = run.sim().ScreenAt(run.sim().bells().at(0).time);
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line;
    for (int column = 1; column <= kScreenColumns; ++column) {
      line += Utf8(Cp437ToUnicode(screen.At(row, column).character));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::printf("%s\n", line.c_str());
  }
}
