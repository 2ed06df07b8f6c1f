#include "devices/sound/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t kTableSize = 2048;  // one period; holds harmonics up to 1024
constexpr double kHighestHarmonic = 0.45 * ToneRenderer::kSampleRate;
// A tone fades in from and out to silence over this many frames, so its edges do not click.
constexpr std::int64_t kEdgeFrames = 24;

}  // namespace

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

bool ToneRenderer::Joins(const Tone& tone) const {
  return std::abs(tone.start - lastTimelineEnd_) < 0.5 / kSampleRate;
}

void ToneRenderer::Add(const Tone& tone, std::int64_t earliest) {
  const bool joins = Joins(tone);
  const std::int64_t length = std::llround((tone.end - tone.start) * kSampleRate);
  // Never in the stretch already rendered: a tone late for its join keeps its length.
  const std::int64_t start =
      joins ? std::max(lastEnd_, renderedUntil_) : std::max(renderedUntil_, earliest);
  tones_.push_back({tone.frequency, start, start + length});
  lastTimelineEnd_ = tone.end;
  lastEnd_ = start + length;
}

void ToneRenderer::Skip(std::int64_t frame) {
  renderedUntil_ = std::max(renderedUntil_, frame);
  while (!tones_.empty() && tones_.front().end <= renderedUntil_) tones_.pop_front();
}

void ToneRenderer::Reset() {
  tones_.clear();
  renderedUntil_ = 0;
  lastEnd_ = 0;
  lastTimelineEnd_ = -1;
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
