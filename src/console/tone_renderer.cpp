#include "console/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t kTableSize = 2048;  // one period; holds harmonics up to 1024
constexpr double kHighestHarmonic = 0.45 * ToneRenderer::kSampleRate;
// A tone fades in from and out to silence over this many frames, so its edges do not click.
constexpr std::int64_t kEdgeFrames = 24;

}  // namespace

ToneRenderer::ToneRenderer(double originSeconds, double delaySeconds)
    : origin_(originSeconds), delay_(delaySeconds) {}

const std::vector<float>& ToneRenderer::TableFor(int frequency) {
  auto found = tables_.find(frequency);
  if (found != tables_.end()) return found->second;
  static const std::vector<double> sine = [] {
    std::vector<double> values(kTableSize);
    for (std::size_t i = 0; i < kTableSize; ++i) {
      values[i] = std::sin(2 * std::numbers::pi * static_cast<double>(i) / kTableSize);
    }
    return values;
  }();
  // The odd harmonics of a square wave, up to the highest frequency that does not alias.
  std::vector<double> sum(kTableSize, 0.0);
  for (std::size_t k = 1;
       static_cast<double>(k) * frequency < kHighestHarmonic && k < kTableSize / 2; k += 2) {
    for (std::size_t i = 0; i < kTableSize; ++i) sum[i] += sine[k * i % kTableSize] / k;
  }
  std::vector<float> table(kTableSize);
  for (std::size_t i = 0; i < kTableSize; ++i) {
    table[i] = static_cast<float>(sum[i] * 4 / std::numbers::pi);
  }
  return tables_.emplace(frequency, std::move(table)).first->second;
}

void ToneRenderer::Add(const Tone& tone) {
  const auto frameOf = [&](double seconds) {
    return static_cast<std::int64_t>(std::llround((seconds + delay_ - origin_) * kSampleRate));
  };
  const bool joins = std::abs(tone.start - lastMappedEnd_) < 0.5 / kSampleRate;
  const std::int64_t length = frameOf(tone.end) - frameOf(tone.start);
  // Never in the stretch already rendered, and right after the previous tone if it joins it.
  std::int64_t start = std::max(frameOf(tone.start), renderedUntil_);
  if (joins) start = lastEnd_;
  tones_.push_back({tone.frequency, start, start + length});
  lastMappedEnd_ = tone.end;
  lastEnd_ = start + length;
}

void ToneRenderer::Render(std::int16_t* out, std::size_t frames, std::int64_t firstFrame) {
  std::fill(out, out + frames, std::int16_t{0});
  const std::int64_t lastFrame = firstFrame + static_cast<std::int64_t>(frames);
  while (!tones_.empty() && tones_.front().end <= firstFrame) tones_.pop_front();
  for (const Scheduled& tone : tones_) {
    if (tone.start >= lastFrame) break;
    const std::vector<float>& table = TableFor(tone.frequency);
    const double step = static_cast<double>(tone.frequency) * kTableSize / kSampleRate;
    const std::int64_t from = std::max(tone.start, firstFrame);
    const std::int64_t to = std::min(tone.end, lastFrame);
    for (std::int64_t frame = from; frame < to; ++frame) {
      const std::int64_t age = frame - tone.start;
      // The phase from the tone's own start, so every tone begins at phase 0.
      const double position = std::fmod(static_cast<double>(age) * step, kTableSize);
      const auto index = static_cast<std::size_t>(position);
      const double fraction = position - static_cast<double>(index);
      const double sample =
          table[index] + (table[(index + 1) % kTableSize] - table[index]) * fraction;
      double gain = 1.0;
      if (age < kEdgeFrames) gain = static_cast<double>(age) / kEdgeFrames;
      const std::int64_t left = tone.end - frame;
      if (left < kEdgeFrames) gain = std::min(gain, static_cast<double>(left) / kEdgeFrames);
      out[frame - firstFrame] =
          static_cast<std::int16_t>(std::lround(sample * gain * kLevel * 32767));
    }
  }
  renderedUntil_ = std::max(renderedUntil_, lastFrame);
}
