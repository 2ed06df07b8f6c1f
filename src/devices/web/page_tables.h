// What the web page needs to sound and look as the game does everywhere, from the game's own
// constants: the sixteen text-mode colours, the tones' level and fade, and how long the sound
// may be silent before it rests. The page asks for them once, at load.
#pragma once

#include <string>

// As JSON: {"palette": [16 x 0xRRGGBB], "level", "edgeSeconds", "restAfterSeconds"}.
std::string PageTablesJson();
