// Prints the screen of a scripted game on the simulated device as UTF-8 text: the picture in
// the README is this program's output, never typed by hand (a test keeps the two the same).
#include <cstdio>

#include "console/screen_text.h"
#include "game_run.h"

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
  std::fputs(ScreenText(run.sim().ScreenAt(run.sim().bells().at(0).time)).c_str(), stdout);
}
