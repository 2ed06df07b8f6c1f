#include "console/announcer.h"

#include <algorithm>
#include <cctype>

namespace {

struct Word {
  std::string text;
  int gapBefore;       // spaces before it
  bool typed = false;  // from what a player typed: said as it stands
};

bool Printable(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > ' ' && byte <= '~';  // the rest of code page 437 draws
}

// The game's own words. Angle brackets around a key's name are not read, nor dots spaced out
// to lead the eye ("Press a key to begin . . . .").
void AddWords(std::string_view text, std::vector<Word>& words) {
  int gap = words.empty() ? 0 : 1;
  std::string word;
  const auto finish = [&] {
    if (word.empty()) return;
    if (std::all_of(word.begin(), word.end(), [](char c) { return c == '.'; })) {
      word.clear();
      return;
    }
    words.push_back({word, gap});
    word.clear();
    gap = 0;
  };
  for (const char c : text) {
    if (!Printable(c)) {
      finish();
      ++gap;
    } else if (c != '<' && c != '>') {
      word += c;
    }
  }
  finish();
}

// What a player typed: runs of characters as they stand, each space by its name, a control
// code (shown as a drawing) not at all.
void AddTyped(std::string_view text, std::vector<Word>& words) {
  std::string run;
  const auto finish = [&] {
    if (!run.empty()) words.push_back({run, 1, true});
    run.clear();
  };
  for (const char c : text) {
    if (c == ' ') {
      finish();
      words.push_back({"space", 1, true});
    } else if (Printable(c)) {
      run += c;
    } else {
      finish();
    }
  }
  finish();
}

bool SingleLetter(const Word& word) {
  return !word.typed && word.text.size() == 1 &&
         std::isalpha(static_cast<unsigned char>(word.text[0]));
}

// Words joined as said; empty when fewer than two letters or digits are in them.
std::string Said(const std::vector<Word>& words) {
  std::string spoken;
  int alphanumerics = 0;
  for (std::size_t i = 0; i < words.size();) {
    // Three or more single letters the same distance apart are one word, spaced for show.
    std::size_t end = i + 1;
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
      if (words[i].typed) alphanumerics = std::max(alphanumerics, 2);  // a key is always said
    }
  }
  return alphanumerics >= 2 ? spoken : std::string();
}

// Only the letters, digits and single spaces: "row 21, column 2" as "row 21 column 2".
std::string Bare(std::string_view text) {
  std::string bare;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      bare += c;
    } else if (c == ' ' && !bare.empty() && bare.back() != ' ') {
      bare += ' ';
    }
  }
  return bare;
}

// A word broken at a row's end ("Inter-" then "mediates") is said whole, with what follows.
void MendBrokenWord(std::string& first, std::string& second) {
  const std::size_t size = first.size();
  if (size < 3 || first[size - 1] != '-' ||
      !std::isalpha(static_cast<unsigned char>(first[size - 2])) || second.empty() ||
      !std::islower(static_cast<unsigned char>(second[0]))) {
    return;
  }
  const std::size_t space = first.rfind(' ');
  const std::size_t start = space == std::string::npos ? 0 : space + 1;
  second = first.substr(start, size - 1 - start) + second;
  first.erase(space == std::string::npos ? 0 : space);
}

}  // namespace

std::string Announcer::Spoken(std::string_view written) {
  std::vector<Word> words;
  AddWords(written, words);
  return Said(words);
}

std::string Announcer::Typed(std::string_view typed) {
  std::vector<Word> words;
  AddTyped(typed, words);
  return Said(words);
}

void Announcer::Wrote(int row, int column, std::string_view text, int endRow, int endColumn,
                      bool changed, Kind kind) {
  if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) == marks_.markerGlyph) {
    markerRow_ = row;
    markerColumn_ = column;
  }
  if (text.size() == 1 && static_cast<std::uint8_t>(text[0]) == marks_.beastGlyph &&
      marks_.beastAt) {
    const std::string place = marks_.placeName ? Bare(marks_.placeName(row, column)) : "";
    pending_.push_back({row,
                        column,
                        {{marks_.beastAt(row, column), false}},
                        endRow,
                        endColumn,
                        changed,
                        false,
                        true,
                        place});
    return;
  }
  const bool typed = kind == Kind::typed;
  const Segment segment{std::string(text), kind != Kind::words};
  Phrase* last = pending_.empty() ? nullptr : &pending_.back();
  if (!typed && last != nullptr && !last->typed && !last->said && last->endRow == row &&
      last->endColumn == column) {
    if (!segment.glyphs && !last->segments.back().glyphs) {
      last->segments.back().text += text;
    } else {
      last->segments.push_back(segment);
    }
    last->endRow = endRow;
    last->endColumn = endColumn;
    last->changed = last->changed || changed;
    return;
  }
  pending_.push_back({row, column, {segment}, endRow, endColumn, changed, typed, false, {}});
}

void Announcer::Remark(std::string message, bool ownNews) {
  // Own news goes as a key typed does: never merged with a message like it.
  pending_.push_back({0, 0, {{std::move(message), false}}, 0, 0, true, ownNews, true, {}});
}

std::string Announcer::SpokenPhrase(const Phrase& phrase) const {
  if (phrase.said) return phrase.segments.front().text;
  std::vector<Word> words;
  for (const Segment& segment : phrase.segments) {
    if (segment.glyphs) {
      AddTyped(segment.text, words);
    } else {
      AddWords(segment.text, words);
    }
  }
  return Said(words);
}

bool Announcer::IsStatusTag(const Phrase& phrase) const {
  return !marks_.tag.empty() && phrase.row == kScreenRows && phrase.column == marks_.tagColumn &&
         phrase.segments.size() == 1 && phrase.segments.front().text == marks_.tag;
}

std::vector<Announcement> Announcer::Take() {
  std::vector<std::string> messages;
  std::vector<const Phrase*> from;  // the phrase each message came from
  for (const Phrase& phrase : pending_) {
    if (!phrase.changed && !phrase.typed) continue;  // a key typed is said, blank or not
    if (IsStatusTag(phrase)) continue;
    std::string said = SpokenPhrase(phrase);
    if (said.empty()) continue;
    if (!messages.empty() && from.back()->endRow + 1 == phrase.row && !from.back()->said &&
        !phrase.said && !phrase.typed) {
      MendBrokenWord(messages.back(), said);
      if (messages.back().empty()) {
        messages.pop_back();
        from.pop_back();
      }
    }
    messages.push_back(std::move(said));
    from.push_back(&phrase);
  }
  // The beast's place is said once: not where a message of the same moment names it.
  std::vector<Announcement> kept;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string& place = from[i]->place;
    const bool namedElsewhere =
        !place.empty() && std::any_of(messages.begin(), messages.end(), [&](const auto& other) {
          return &other != &messages[i] && Bare(other).find(place) != std::string::npos;
        });
    if (!namedElsewhere) kept.push_back({std::move(messages[i]), from[i]->typed});
  }
  pending_.clear();
  return kept;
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
