/*
 * Asks the terminal for its size and derives from it either the offsets that centre the screen or
 * the too-small notice.
 */
#include "devices/terminal/screen_placement.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "console/screen_model.h"

bool TerminalSize::Fits() const {
  return rows >= kScreenRows && columns >= kScreenColumns;
}

TerminalSize MeasureTerminal() {
  winsize size{};
  // A size of zero counts as no answer.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    return {size.ws_row, size.ws_col};
  }
  return {kScreenRows, kScreenColumns};
}

int CentredTop(TerminalSize size) {
  // Meant for a size that Fits: 30 rows give 5 / 2 = 2, the odd row going below.
  return (size.rows - kScreenRows) / 2;
}

int CentredLeft(TerminalSize size) {
  return (size.columns - kScreenColumns) / 2;
}

std::string TooSmallNotice(TerminalSize size, const TerminalCapabilities& caps) {
  std::string notice = caps.normal + caps.clear;
  const std::string lines[] = {
      "Quimble needs a terminal of 80 x 25.",
      "This one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ".",
      "Make it larger to go on."};
  // Stops at the last row, and each line is cut so that it cannot wrap.
  for (int i = 0; i < 3 && i < size.rows; ++i) {
    notice += caps.moveTo(i, 0);
    notice += lines[i].substr(0, static_cast<std::size_t>(size.columns));
  }
  return notice;
}
