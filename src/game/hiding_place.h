// Where the beast hides, and the tone that tells how far the marker is from it.
#pragma once

void HideBeast();
void SoundClue();
