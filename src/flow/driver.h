// The program's flow from start-up through every game to the exit notice.
#pragma once

#include "console/announcer.h"
#include "console/tone_cues.h"

// Never returns: the flow ends in EndProgram.
[[noreturn]] void RunProgram();

// What the tones' cues (--show-tones) need to know of this game's sounds and screen.
ToneCueMarks ToneCueMarksOfTheGame();
// What the announcer (--speak) needs to know of this game's screen.
SpeechMarks SpeechMarksOfTheGame();
