/*
 * Places tones on a timeline of frame numbers and turns stretches of it into 16-bit samples. Add
 * fixes each tone's start and end in a ring; Render reads the ring block by block and moves
 * renderedUntil_ on, which bounds where later tones may start. No lock guards this state, so calls
 * must not overlap.
 */
#include "devices/sound/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "devices/sound/wave_tables.h"

bool ToneRenderer::Joins(const Tone& tone) const {
  return tone.joins && lastEnd_ > 0;
}

void ToneRenderer::Add(const Tone& tone, std::int64_t earliest, bool atItsTime) {
  const bool joins = Joins(tone);
  const std::int64_t length = std::llround((tone.end - tone.start) * kSampleRate);
  // Never in the stretch already rendered: a tone late for its join keeps its length.
  const std::int64_t floor = atItsTime ? std::numeric_limits<std::int64_t>::min() : renderedUntil_;
  // With lastEnd_ at 4800 and 5000 frames rendered, a joining tone starts at 5000; with atItsTime
  // it starts at 4800 and its first 200 frames go unheard.
  const std::int64_t start = joins ? std::max(lastEnd_, floor) : std::max(floor, earliest);
  // Room is made first, or the new tone would overwrite the front slot and count_ would outgrow
  // the ring.
  if (count_ == tones_.size()) PopFront();  // the oldest, long due, gives way
  tones_[(first_ + count_++) % tones_.size()] = {tone.frequency, start, start + length};
  lastEnd_ = start + length;
}

bool ToneRenderer::LengthenLast(std::int64_t frames) {
  if (count_ == 0) return false;
  tones_[(first_ + count_ - 1) % tones_.size()].end += frames;
  lastEnd_ += frames;
  return true;
}

void ToneRenderer::Skip(std::int64_t frame) {
  renderedUntil_ = std::max(renderedUntil_, frame);
  while (count_ > 0 && Front().end <= renderedUntil_) PopFront();
}

// first_ may stay where it is, as no slot is read while count_ is 0.
void ToneRenderer::Reset() {
  count_ = 0;
  renderedUntil_ = 0;
  lastEnd_ = 0;
}

void ToneRenderer::Render(std::int16_t* out, std::size_t frames, std::int64_t firstFrame) {
  std::fill(out, out + frames, std::int16_t{0});
  const std::int64_t lastFrame = firstFrame + static_cast<std::int64_t>(frames);
  while (count_ > 0 && Front().end <= firstFrame) PopFront();
  for (std::size_t n = 0; n < count_; ++n) {
    const Scheduled& tone = tones_[(first_ + n) % tones_.size()];
    if (tone.start >= lastFrame) break;
    // Built when the tone was handed over, where a real-time thread renders.
    const float* table = BuiltWaveTable(tone.frequency);
    if (table == nullptr) table = WaveTable(tone.frequency);
    if (table == nullptr) continue;  // no frequency a speaker plays
    // Table entries per frame: 1500 Hz gives 1500 * 2048 / 48000 = 64, so a period lasts 32
    // frames.
    const double step = static_cast<double>(tone.frequency) * kWaveTableSize / kSampleRate;
    const std::int64_t from = std::max(tone.start, firstFrame);
    const std::int64_t to = std::min(tone.end, lastFrame);
    for (std::int64_t frame = from; frame < to; ++frame) {
      const std::int64_t age = frame - tone.start;
      // The phase from the tone's own start, so every tone begins at phase 0.
      const double position = std::fmod(static_cast<double>(age) * step, kWaveTableSize);
      const auto index = static_cast<std::size_t>(position);
      const double fraction = position - static_cast<double>(index);
      const double sample =
          table[index] + (table[(index + 1) % kWaveTableSize] - table[index]) * fraction;
      // The smaller of the two ramps wins, so a tone too short for both still fades: one of 20
      // frames peaks at 10/24.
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
