/*
 * Turns terminal bytes into keys through one buffer, pending_, which outlives the separate reads.
 * Feed settles what is overdue, appends the new bytes and drains; Drain calls DecodeOne on the
 * front of the buffer until it is empty or DecodeOne returns 0, meaning that more bytes are
 * needed. Expire drains with settle set once the wait is over. DecodeOne then uses at least one
 * byte on each call, so nothing stays pending.
 */
#include "devices/terminal/key_decoder.h"

#include <limits>
#include <optional>

#include "console/cp437.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr std::size_t kLongestSequence = 64;  // an unfinished run this long is no key

// Maps the final byte of both the ESC [ and the ESC O forms. Lower-case a to d, which rxvt-style
// terminals send for modified arrows, give the same scan code as the plain arrows.
std::optional<std::uint8_t> ArrowOrEditScan(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return scan::kUp;
    case 'B':
    case 'b':
      return scan::kDown;
    case 'C':
    case 'c':
      return scan::kRight;
    case 'D':
    case 'd':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return static_cast<std::uint8_t>(scan::kF1 + 1);
    case 'R':
      return static_cast<std::uint8_t>(scan::kF1 + 2);
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + 3);
    default:
      return std::nullopt;
  }
}

// ESC [ number ~ : the editing and function keys of VT220-style terminals.
std::optional<std::uint8_t> TildeScan(int number) {
  // The numbering skips 16 and 22, hence the separate ranges: 15 gives kF1 + 4, which is F5, and
  // 18 gives kF1 + 5 + 1, which is F7.
  switch (number) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kInsert;
    case 3:
      return scan::kDelete;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPageUp;
    case 6:
      return scan::kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::kF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::kF1 + 5 + number - 17);
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      return std::nullopt;
  }
}

// The application keypad (ESC O p .. y and friends) types its characters.
std::optional<std::uint8_t> KeypadCharacter(char final) {
  if (final >= 'p' && final <= 'y') return static_cast<std::uint8_t>('0' + (final - 'p'));
  switch (final) {
    case 'M':
      return 13;
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    default:
      return std::nullopt;
  }
}

bool IsParameterOrIntermediate(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}
bool IsFinal(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

// Infinity lets callers take the minimum with other deadlines without a special case.
double KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::numeric_limits<double>::infinity();
  return lastByteAt_ + kEscapeWait;
}

void KeyDecoder::Feed(std::string_view bytes, double now, std::vector<Key>& keys) {
  // Must come before the append, or late bytes would join an Esc whose time is over: with Esc at
  // 1.000 and [ at 1.030, the deadline of 1.025 has passed, so they become two keys.
  Expire(now, keys);
  // An empty feed must not restart the wait of the bytes already pending.
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByteAt_ = now;
  Drain(false, keys);
}

void KeyDecoder::Expire(double now, std::vector<Key>& keys) {
  if (!pending_.empty() && now >= Deadline()) Drain(true, keys);
}

void KeyDecoder::Drain(bool settle, std::vector<Key>& keys) {
  // A view into pending_, so the buffer may change only after the loop; the used bytes are erased
  // in one go.
  const std::string_view all = pending_;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t used = DecodeOne(all.substr(at), settle, keys);
    if (used == 0) break;
    at += used;
  }
  pending_.erase(0, at);
}

std::size_t KeyDecoder::DecodeOne(std::string_view s, bool settle, std::vector<Key>& keys) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char first = byte(0);

  if (first == static_cast<unsigned char>(kEsc)) {
    if (s.size() == 1) {
      if (!settle) return 0;
      keys.push_back(CharacterKey(27));
      return 1;
    }
    const char introducer = s[1];
    if (introducer == '[' || introducer == 'O') {
      // Linux console function keys: ESC [ [ A .. E.
      if (introducer == '[' && s.size() >= 3 && s[2] == '[') {
        // The fourth byte names the key, so three bytes wait for it, and are dropped if it does
        // not come in time.
        if (s.size() == 3) return settle ? s.size() : 0;
        if (s[3] >= 'A' && s[3] <= 'E') {
          keys.push_back(SpecialKey(static_cast<std::uint8_t>(scan::kF1 + (s[3] - 'A'))));
        }
        return 4;
      }
      // Finds the final byte. For ESC [ 1 ; 5 A, end stops at 5, the parameters are "1;5" and the
      // final A gives the Up key; the modifier 5 is ignored.
      std::size_t end = 2;
      while (end < s.size() && IsParameterOrIntermediate(byte(end))) ++end;
      if (end == s.size()) {
        // The length limit keeps a stream without a final byte from holding back later keys for
        // ever.
        if (!settle && s.size() < kLongestSequence) return 0;
        if (s.size() == 2) keys.push_back(SpecialKey(scan::kAlt));  // Alt-[ or Alt-O
        return s.size();  // unfinished, or a runaway that is no key: dropped
      }
      if (!IsFinal(byte(end))) return end;  // broken sequence: dropped, the byte decoded anew
      const char final = s[end];
      const std::string_view parameters = s.substr(2, end - 2);
      const bool privateForm = !parameters.empty() && parameters[0] >= '<' && parameters[0] <= '?';
      if (privateForm) return end + 1;  // reports and mouse events, not keys
      if (introducer == 'O') {
        // Only after ESC O: the same finals after ESC [ are not keypad characters. Finals missing
        // from the keypad table, such as P for F1, fall through to the tables below.
        if (const auto c = KeypadCharacter(final)) {
          keys.push_back(CharacterKey(*c));
          return end + 1;
        }
      }
      if (final == '~') {
        int number = 0;
        for (const char c : parameters) {
          // Only the first parameter names the key: "3;5" gives 3, Delete, whatever the modifier.
          if (c == ';') break;
          // The bound stops number at four digits, so a long run of digits cannot overflow the
          // int.
          if (c >= '0' && c <= '9' && number < 1000) number = number * 10 + (c - '0');
        }
        if (const auto code = TildeScan(number)) keys.push_back(SpecialKey(*code));
      } else if (final == 'Z' && introducer == '[') {
        keys.push_back(SpecialKey(scan::kShiftTab));
      } else if (const auto code = ArrowOrEditScan(final)) {
        keys.push_back(SpecialKey(*code));
      }
      return end + 1;
    }
    // The next byte starts a key of its own, so this Esc needs no wait; only the Esc is used here.
    if (byte(1) == static_cast<unsigned char>(kEsc) || byte(1) < 0x20) {
      keys.push_back(CharacterKey(27));
      return 1;
    }
    if (byte(1) < 0x80) {
      keys.push_back(SpecialKey(scan::kAlt));  // Alt and a character: no character on the PC
      return 2;
    }
    return 1;  // Esc before a non-ASCII character: the Esc is dropped, the character typed
  }

  if (first < 0x80) {
    if (first == 0)
      keys.push_back(SpecialKey(scan::kNul));
    else if (first == 0x7F)
      keys.push_back(CharacterKey(8));  // the Backspace key sends DEL
    else
      keys.push_back(CharacterKey(first));
    return 1;
  }

  // UTF-8.
  std::size_t length = 0;
  char32_t codePoint = 0;
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so neither
  // counts as a lead byte. For C3 A9 the lead leaves 3, and 3 << 6 | 0x29 makes E9.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    codePoint = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    codePoint = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    codePoint = first & 0x07;
  } else {
    return 1;  // not a lead byte
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return settle ? s.size() : 0;
    // Returning i leaves the offending byte in place, so a key that follows a cut-off character is
    // still decoded.
    if ((byte(i) & 0xC0) != 0x80) return i;  // broken character: dropped
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // Drops overlong forms of ASCII: E0 81 81 would otherwise type 0x41, an A. A character without a
  // CP437 code is used up without a key.
  if (codePoint >= 0x80) {
    if (const auto code = UnicodeToCp437(codePoint)) keys.push_back(CharacterKey(*code));
  }
  return length;
}
