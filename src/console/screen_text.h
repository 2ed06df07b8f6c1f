// The screen as plain UTF-8 lines: what stays in the person's terminal after the game (the
// exit notice), and the README's picture of the game.
#pragma once

#include <string>

#include "console/screen_model.h"

// The rows up to the last one that holds anything or lies above the cursor, each without
// its trailing blanks and ended by a newline.
std::string ScreenText(const ScreenModel& screen);
