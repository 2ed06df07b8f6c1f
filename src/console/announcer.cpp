/*
 * Gathers the console's writes into phrases and turns them into messages to say. Wrote queues each
 * write or joins it to the phrase before; Take filters the queue, words what is left and empties
 * it. Wrote also remembers where the marker was last drawn, which MarkerPlace later checks against
 * the screen.
 */
#include "console/announcer.h"

#include <cctype>

namespace {

struct Word {
  std::string text;
  int gapBefore;  // spaces before it
};

// Splits at every byte that is not visible ASCII, so a drawing between two letters parts them as a
// space does and counts in the gap. The first word's gap is 0 whatever came before it.
std::vector<Word> Words(std::string_view text) {
  std::vector<Word> words;
  int gap = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only printable ASCII is text: the rest of code page 437 draws.
    if (byte <= ' ' || byte > '~') {
      ++gap;
      continue;
    }
    if (gap > 0 || words.empty()) {
      words.push_back({std::string(1, c), words.empty() ? 0 : gap});
    } else {
      words.back().text += c;
    }
    gap = 0;
  }
  return words;
}

// What was typed, as typed; a space by its name, and a control code (shown as a drawing) not.
std::string Typed(std::string_view text) {
  std::string said;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      said += said.empty() ? "space" : " space";
    } else if (byte > ' ' && byte <= '~') {
      said += c;
    }
  }
  return said;
}

bool SingleLetter(const Word& word) {
  return word.text.size() == 1 && std::isalpha(static_cast<unsigned char>(word.text[0]));
}

}  // namespace

std::string Announcer::Spoken(std::string_view written) {
  const std::vector<Word> words = Words(written);
  std::string spoken;
  int alphanumerics = 0;
  for (std::size_t i = 0; i < words.size();) {
    // Three or more single letters the same distance apart are one word, spaced for show.
    std::size_t end = i + 1;
    // The first two letters set the spacing and the rest must match it: in "Q  U  I" both gaps are
    // 2, so it becomes "QUI". "A B" has only two letters and stays two words.
    if (SingleLetter(words[i])) {
      while (end < words.size() && SingleLetter(words[end]) &&
             (end == i + 1 || words[end].gapBefore == words[i + 1].gapBefore)) {
        ++end;
      }
      if (end - i < 3) end = i + 1;
    }
    if (!spoken.empty()) spoken += ' ';
    for (; i < end; ++i) {
      spoken += words[i].text;
      for (const char c : words[i].text) {
        alphanumerics += std::isalnum(static_cast<unsigned char>(c)) != 0;
      }
    }
  }
  // One letter or digit alone is not enough, which keeps a marker drawn as a single O silent.
  return alphanumerics >= 2 ? spoken : std::string();
}

void Announcer::Wrote(int row, int column, std::string_view text, int endRow, int endColumn,
                      bool changed, bool typed) {
  if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) == marks_.markerGlyph) {
    markerRow_ = row;
    markerColumn_ = column;
  }
  if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) == marks_.beastGlyph &&
      marks_.beastAt) {
    // The game's words replace the glyph, and said keeps Take from filtering them through Spoken
    // and later writes from joining them.
    pending_.push_back({marks_.beastAt(row, column), endRow, endColumn, changed, false});
    pending_.back().said = true;
    return;
  }
  Phrase* last = pending_.empty() ? nullptr : &pending_.back();
  // A write joins only where the last phrase left the cursor: one that ended at row 5, column 10
  // takes a write starting there. Typed echoes stay apart, since Take words them differently.
  if (!typed && last != nullptr && !last->typed && !last->said && last->endRow == row &&
      last->endColumn == column) {
    last->text += text;
    last->endRow = endRow;
    last->endColumn = endColumn;
    last->changed = last->changed || changed;
    return;
  }
  pending_.push_back({std::string(text), endRow, endColumn, changed, typed});
}

std::vector<std::string> Announcer::Take() {
  std::vector<std::string> messages;
  for (const Phrase& phrase : pending_) {
    if (!phrase.changed && !phrase.typed) continue;  // a key typed is said, blank or not
    std::string said = phrase.said    ? phrase.text
                       : phrase.typed ? Typed(phrase.text)
                                      : Spoken(phrase.text);
    if (!said.empty()) messages.push_back(std::move(said));
  }
  pending_.clear();
  return messages;
}

std::optional<std::string> Announcer::MarkerPlace(const ScreenModel& screen) const {
  // Screen rows count from 1, so row 0 means that no marker has been drawn yet.
  if (!marks_.placeName || markerRow_ == 0) return std::nullopt;
  for (std::size_t i = 0; i < marks_.tag.size(); ++i) {
    const int column = marks_.tagColumn + static_cast<int>(i);
    if (column > kScreenColumns ||
        screen.At(kScreenRows, column).character != static_cast<std::uint8_t>(marks_.tag[i])) {
      return std::nullopt;  // not at the board
    }
  }
  // Something else may have been written over the remembered cell since, so the marker must still
  // show there.
  if (screen.At(markerRow_, markerColumn_).character != marks_.markerGlyph) return std::nullopt;
  return marks_.placeName(markerRow_, markerColumn_);
}
