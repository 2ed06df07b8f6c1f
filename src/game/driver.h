// The program's flow from start-up through every game to the exit notice.
#pragma once

// Never returns: the flow ends in EndProgram.
[[noreturn]] void RunProgram();

// Waits until the clock reads five seconds past the start, serving arrow presses meanwhile.
void PauseFiveSeconds();
