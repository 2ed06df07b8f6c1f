// Where the beast hides, and the tone that tells how far the marker is from it.
#pragma once

constexpr double kClueTicks = 5;

void HideBeast();
void SoundClue();
