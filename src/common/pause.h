// The five-second pause after a game and after the best score shows.
#pragma once

// Waits until the clock reads five seconds past the start, serving arrow presses meanwhile.
void PauseFiveSeconds();
