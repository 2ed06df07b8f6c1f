// What the threads that talk to outside servers (sound, speech) have in common: only the
// game's thread handles the signals that end, stop or resize it, and a thread stuck in a
// server that never answers is left behind at the exit rather than waited for.
#pragma once

// Called first on such a thread; the threads its libraries start inherit the mask.
void BlockAsynchronousSignals();
// Called where a thread was detached, still stuck: the libraries' exit code must not run
// under it, so the process ends by _exit.
void MarkThreadLeftBehind();
bool AnyThreadLeftBehind();
