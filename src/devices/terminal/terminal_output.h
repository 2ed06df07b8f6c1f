// Bytes to the terminal: all of them, whatever the descriptor's mode, and nothing more once the
// terminal is gone.
#pragma once

#include <string>

void WriteAll(const std::string& bytes);

// Writes a terminfo string whose padding marks ($<100/>) are real pauses, as the visual bell's
// is the time the screen stays inverted; each pause at most a fifth of a second.
void WriteWithPauses(const std::string& bytes);
