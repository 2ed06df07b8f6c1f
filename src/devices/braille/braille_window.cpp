/*
 * Splits a UTF-8 message into characters and shows a run of them, one to a cell. Hold replaces the
 * message and goes back to its start, Pan moves that start, and Shown pads the run with blanks to
 * the display's width. SetCells may come before or after Hold, since it brings the start back into
 * range.
 */
#include "devices/braille/braille_window.h"

#include <algorithm>

namespace {

std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    // A byte that leads no longer sequence, a stray continuation byte too, counts as one
    // character, so the loop moves on by at least one.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    length = std::min(length, text.size() - i);
    // A line break is a blank on a line of cells.
    const std::string character = text.substr(i, length);
    characters.push_back(character == "\n" || character == "\r" ? " " : character);
    i += length;
  }
  return characters;
}

}  // namespace

void BrailleWindow::SetCells(int cells) {
  cells_ = std::max(1, cells);
  // With 60 characters panned to 40, a change to 80 cells shows from 0 again.
  start_ = std::min(start_, LastStart());
}

void BrailleWindow::Hold(const std::string& text) {
  characters_ = Characters(text);
  start_ = 0;
}

int BrailleWindow::LastStart() const {
  const int count = static_cast<int>(characters_.size());
  // For 100 characters on 40 cells this is 80; for exactly 80 it is 40, as the -1 avoids a blank
  // last window.
  return count <= cells_ ? 0 : (count - 1) / cells_ * cells_;
}

bool BrailleWindow::Pan(int command) {
  const int before = start_;
  switch (command) {
    case kCharacterLeft:
      start_ -= 1;
      break;
    case kCharacterRight:
      start_ += 1;
      break;
    case kHalfWindowLeft:
      start_ -= std::max(1, cells_ / 2);
      break;
    case kHalfWindowRight:
      start_ += std::max(1, cells_ / 2);
      break;
    case kWindowLeft:
    case kWindowLeftSkippingBlanks:
      start_ -= cells_;
      break;
    case kWindowRight:
    case kWindowRightSkippingBlanks:
      start_ += cells_;
      break;
    case kLineStart:
      start_ = 0;
      break;
    case kLineEnd:
      start_ = LastStart();
      break;
    default:
      return false;
  }
  // Never before the message's first character; to the right only while its end is not shown.
  const int count = static_cast<int>(characters_.size());
  // With 40 cells and 100 characters, a move right from 80 is undone, as 80 + 40 passes the end.
  if (start_ > before && before + cells_ >= count) start_ = before;
  start_ = std::clamp(start_, 0, std::max(0, count - 1));
  return start_ != before;
}

std::string BrailleWindow::Shown() const {
  std::string shown;
  const int count = static_cast<int>(characters_.size());
  for (int i = start_; i < start_ + cells_; ++i) shown += i < count ? characters_[i] : " ";
  return shown;
}
