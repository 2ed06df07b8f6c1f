// One period of a band-limited square wave for each frequency played, shared by every
// renderer: built once, by a thread that may allocate, before a server's real-time thread
// renders from it, which then only reads.
#pragma once

#include <cstddef>

constexpr std::size_t kWaveTableSize = 2048;  // one period; holds harmonics up to 1024
constexpr int kMostFrequency = 24000;         // half the sample rate

// The table for `frequency`, built on its first use; null outside 1 to kMostFrequency hertz.
// Takes a lock: not for a real-time thread.
const float* WaveTable(int frequency);
// The table if it was built already, else null: never waits and never allocates.
const float* BuiltWaveTable(int frequency);
