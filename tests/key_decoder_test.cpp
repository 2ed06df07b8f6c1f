// Terminal bytes to PC keys: characters, Esc against sequences, arrows with any modifiers.
#include "devices/terminal/key_decoder.h"

#include <gtest/gtest.h>

namespace {

const Key kUp = SpecialKey(scan::kUp);
const Key kDown = SpecialKey(scan::kDown);
const Key kLeft = SpecialKey(scan::kLeft);
const Key kRight = SpecialKey(scan::kRight);
const Key kEsc = CharacterKey(27);

// Feeds everything at time 0, then expires at 1.0, far past the escape wait. That second step is
// what delivers a lone Esc as a key and discards a sequence that never got its final byte.
std::vector<Key> DecodeAtOnce(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes, 0.0, keys);
  decoder.Expire(1.0, keys);
  return keys;
}

TEST(KeyDecoder, EveryFormOfTheFourArrowsWithEveryModifier) {
  const std::pair<char, Key> arrows[] = {{'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}};
  for (const auto& [letter, arrow] : arrows) {
    const std::string plain(1, letter);
    // Keeps the letter's place in the alphabet: 'B' - 'A' + 'a' gives 'b'.
    const std::string lower(1, static_cast<char>(letter - 'A' + 'a'));
    std::vector<std::string> forms = {"\x1b[" + plain, "\x1bO" + plain,   // normal, application
                                      "\x1b[" + lower, "\x1bO" + lower};  // rxvt Shift, Ctrl
    // xterm's modifiers 2 (Shift) to 16 (Meta with all), in both cursor modes.
    for (int modifier = 2; modifier <= 16; ++modifier) {
      // Fifteen modifiers in two modes add 30 forms to the four above, so each arrow is tried in
      // 34 spellings.
      forms.push_back("\x1b[1;" + std::to_string(modifier) + plain);
      forms.push_back("\x1bO1;" + std::to_string(modifier) + plain);
    }
    for (const std::string& form : forms) {
      // The failure message leaves out the leading Esc, so that a terminal prints the form instead
      // of acting on it.
      EXPECT_EQ(DecodeAtOnce(form), std::vector<Key>{arrow}) << form.substr(1);
    }
  }
}

TEST(KeyDecoder, BytesSentTogether) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
  };
  // An empty key list means the bytes must vanish without leaving stray characters behind.
  // Characters beyond ASCII arrive as UTF-8 and come out as code page 437 numbers, so e acute is
  // 130. Some literals are split in two because a hex escape takes in every hex digit after it,
  // and "\xffa" would be one oversized escape. The zero byte needs a counted string, as a plain
  // literal would end before it.
  const Case cases[] = {
      {"letter", "a", {CharacterKey('a')}},
      {"enter", "\r", {CharacterKey(13)}},
      {"backspace as DEL", "\x7f", {CharacterKey(8)}},
      {"backspace as BS", "\x08", {CharacterKey(8)}},
      {"ctrl-space", std::string(1, '\0'), {SpecialKey(scan::kNul)}},
      {"lone esc", "\x1b", {kEsc}},
      {"up, normal mode", "\x1b[A", {kUp}},
      {"up, application mode", "\x1bOA", {kUp}},
      {"ctrl-up", "\x1b[1;5A", {kUp}},
      {"shift-down", "\x1b[1;2B", {kDown}},
      {"ctrl-alt-shift-right", "\x1b[1;8C", {kRight}},
      {"rxvt shift-up", "\x1b[a", {kUp}},
      {"rxvt ctrl-left", "\x1bOd", {kLeft}},
      {"left", "\x1b[D", {kLeft}},
      {"home", "\x1b[H", {SpecialKey(scan::kHome)}},
      {"insert", "\x1b[2~", {SpecialKey(scan::kInsert)}},
      {"ctrl-delete", "\x1b[3;5~", {SpecialKey(scan::kDelete)}},
      {"F5", "\x1b[15~", {SpecialKey(scan::kF1 + 4)}},
      {"F1 by SS3", "\x1bOP", {SpecialKey(scan::kF1)}},
      {"F1 on the Linux console", "\x1b[[A", {SpecialKey(scan::kF1)}},
      {"F12", "\x1b[24~", {SpecialKey(scan::kF12)}},
      {"keypad 0", "\x1bOp", {CharacterKey('0')}},
      {"keypad enter", "\x1bOM", {CharacterKey(13)}},
      {"unknown tilde key", "\x1b[99~", {}},
      {"paste marker", "\x1b[200~", {}},
      {"mouse report", "\x1b[<0;10;5M", {}},
      {"alt-x", "\x1bx", {SpecialKey(scan::kAlt)}},
      {"esc esc up", "\x1b\x1b[A", {kEsc, kUp}},
      {"esc then enter", "\x1b\r", {kEsc, CharacterKey(13)}},
      {"mixed", "ab\x1b[Bc", {CharacterKey('a'), CharacterKey('b'), kDown, CharacterKey('c')}},
      {"e acute", "\xc3\xa9", {CharacterKey(130)}},
      {"heart", "\xe2\x99\xa5", {CharacterKey(3)}},
      {"no code page 437 glyph", "\xe2\x82\xac", {}},
      {"not a lead byte",
       "\xff"
       "a",
       {CharacterKey('a')}},
      {"broken character",
       "\xc3"
       "a",
       {CharacterKey('a')}},
      {"overlong slash", "\xc0\xaf", {}},
      {"incomplete sequence then settled", "\x1b[1;5", {}},
      {"long parameters", "\x1b[" + std::string(100, '1') + "A", {kUp}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeAtOnce(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, LoneEscIsAKeyOnceItsWaitIsOver) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", 10.0, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_DOUBLE_EQ(decoder.Deadline(), 10.0 + KeyDecoder::kEscapeWait);
  // 20 ms after the Esc it may still open a sequence, so nothing comes out; at 25 ms the wait is
  // over. The two calls hold kEscapeWait between those values.
  decoder.Expire(10.02, keys);
  EXPECT_TRUE(keys.empty());
  decoder.Expire(10.025, keys);
  EXPECT_EQ(keys, std::vector<Key>{kEsc});
  // Infinity says that nothing is pending, so a caller has no time to wake up for.
  EXPECT_EQ(decoder.Deadline(), std::numeric_limits<double>::infinity());
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsWithinTheWaitIsOneKey) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", 0.0, keys);
  // Each part comes 10 ms after the one before, and the decoder must carry the half-read
  // parameters from one Feed to the next.
  decoder.Feed("[1;", 0.01, keys);
  decoder.Feed("5A", 0.02, keys);
  EXPECT_EQ(keys, std::vector<Key>{kUp});
}

TEST(KeyDecoder, BytesAfterTheWaitStartAfresh) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed("\x1b", 0.0, keys);
  // No Expire is called here: Feed itself must first settle the Esc that is 50 ms old, and only
  // then read the new bytes, which become plain text instead of an Up arrow.
  decoder.Feed("[A", 0.05, keys);
  EXPECT_EQ(keys, (std::vector<Key>{kEsc, CharacterKey('['), CharacterKey('A')}));
}

TEST(KeyDecoder, AMegabyteOfTextDecodesEveryCharacter) {
  const std::string paste(1 << 20, 'p');
  KeyDecoder decoder;
  std::vector<Key> keys;
  // 256 pieces of 4096 bytes. No Expire follows, because plain characters are never held back.
  for (std::size_t at = 0; at < paste.size(); at += 4096) {
    decoder.Feed(std::string_view(paste).substr(at, 4096), 0.0, keys);
  }
  EXPECT_EQ(keys.size(), paste.size());
}

}  // namespace

namespace {

TEST(KeyDecoder, AnUnfinishedRunawaySequenceIsDroppedWithoutWaiting) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // The same 100 digits followed by a final letter in one Feed still give an arrow; here the input
  // stops before that letter, and the decoder gives up at once.
  decoder.Feed("\x1b[" + std::string(100, '1'), 0.0, keys);
  EXPECT_EQ(decoder.Deadline(), std::numeric_limits<double>::infinity());
  // Were the sequence still open, this letter would complete it as the rxvt form of Shift-Up.
  // Coming out as a plain character proves the sequence is gone.
  decoder.Feed("a", 0.001, keys);
  EXPECT_EQ(keys, std::vector<Key>{CharacterKey('a')});
}

}  // namespace
