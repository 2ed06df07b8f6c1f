/*
 * Builds a frequency's table on first demand under a mutex and publishes its pointer in an atomic
 * array, where readers find it without the lock. WaveTable looks there before locking;
 * BuiltWaveTable does nothing but look. A published pointer is not replaced or freed, so renderers
 * may keep it.
 */
#include "devices/sound/wave_tables.h"

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "devices/sound/tone_renderer.h"

namespace {

constexpr double kHighestHarmonic = 0.45 * ToneRenderer::kSampleRate;

std::array<std::atomic<const float*>, kMostFrequency + 1> built{};
std::mutex building;

const float* Build(int frequency) {
  static const std::vector<double> sine = [] {
    std::vector<double> values(kWaveTableSize);
    for (std::size_t i = 0; i < kWaveTableSize; ++i) {
      values[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / kWaveTableSize);
    }
    return values;
  }();
  // The odd harmonics of a square wave, up to the highest frequency that does not alias.
  std::vector<double> sum(kWaveTableSize, 0.0);
  // At 1000 Hz this sums k = 1 to 21, as 23000 is above the 21600 limit; for very low tones the
  // table size is the bound.
  for (std::size_t k = 1;
       static_cast<double>(k) * frequency < kHighestHarmonic && k < kWaveTableSize / 2; k += 2) {
    for (std::size_t i = 0; i < kWaveTableSize; ++i) sum[i] += sine[k * i % kWaveTableSize] / k;
  }
  auto* table = new float[kWaveTableSize];  // kept for the process: renderers may hold it
  for (std::size_t i = 0; i < kWaveTableSize; ++i) {
    table[i] = static_cast<float>(sum[i] * 4 / std::numbers::pi);
  }
  return table;
}

}  // namespace

const float* BuiltWaveTable(int frequency) {
  if (frequency < 1 || frequency > kMostFrequency) return nullptr;
  return built[frequency].load(std::memory_order_acquire);
}

const float* WaveTable(int frequency) {
  if (frequency < 1 || frequency > kMostFrequency) return nullptr;
  if (const float* table = BuiltWaveTable(frequency)) return table;
  std::lock_guard<std::mutex> hold(building);
  // Another thread may have built it while this one waited for the lock.
  const float* table = built[frequency].load(std::memory_order_relaxed);
  if (table == nullptr) {
    table = Build(frequency);
    // Released only once filled: a reader that acquires the pointer sees the finished samples.
    built[frequency].store(table, std::memory_order_release);
  }
  return table;
}
