// The glyphs the game draws on its board, which the screens, the hunt and the series share.
#pragma once

constexpr char kMarkerGlyph = 'O';  // the player's marker
constexpr char kBeastGlyph = 3;     // the heart, where the beast is revealed
