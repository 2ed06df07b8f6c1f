// The one framed page of instructions offered at start-up.
#pragma once

void ShowInstructions();
