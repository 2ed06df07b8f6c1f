// Code page 437: the byte every screen cell holds, and the Unicode glyph a terminal shows for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The glyph of a screen byte as the PC's text mode draws it: control codes show their pictures
// (3 is the heart), 0 shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t code);

// The byte whose glyph is this character, so a typed "é" or "♥" reaches the game as the PC
// would have given it. Characters below 32 map to themselves, since keyboards send control
// codes, not their pictures.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// Appends the glyph of a screen byte to a UTF-8 text, as a terminal is sent it.
void AppendGlyph(std::string& utf8, std::uint8_t code);
