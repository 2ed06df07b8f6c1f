// Bytes to the terminal: all of them, whatever the descriptor's mode, and nothing more once the
// terminal is gone.
#pragma once

#include <string>
#include <vector>

#include "devices/terminal/terminal_padding.h"

void WriteAll(const std::string& bytes);

// Writes the stretches with their pauses, as the visual bell's padding is the time the screen
// stays inverted.
void WriteWithPauses(const std::vector<PausedBytes>& stretches);
