// The screen that asks how many moves the coming game allows; the title screen on the first.
#pragma once

void AskMoveLimit();
