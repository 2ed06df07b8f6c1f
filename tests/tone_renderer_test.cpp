// Rendering the tone timeline to samples: pitch, length, silence, joins and aliasing.
#include "devices/sound/tone_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = ToneRenderer::kSampleRate;

std::vector<std::int16_t> RenderSeconds(ToneRenderer& renderer, double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kRate));
  // In small chunks, as the sound thread asks for them.
  for (std::size_t at = 0; at < samples.size(); at += 240) {
    const std::size_t frames = std::min<std::size_t>(240, samples.size() - at);
    renderer.Render(samples.data() + at, frames, static_cast<std::int64_t>(at));
  }
  return samples;
}

// Frequency from the upward zero crossings between two frames.
double MeasuredFrequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  std::vector<double> ups;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      ups.push_back(static_cast<double>(i - 1) + -s[i - 1] / double(s[i] - s[i - 1]));
    }
  }
  if (ups.size() < 3) return 0;
  return static_cast<double>(ups.size() - 1) / ((ups.back() - ups.front()) / kRate);
}

// The stretches that sound, as [first, last) frames, found in 1 ms windows.
std::vector<std::pair<std::size_t, std::size_t>> Sounding(const std::vector<std::int16_t>& s) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  const std::size_t window = kRate / 1000;
  bool on = false;
  for (std::size_t at = 0; at + window <= s.size(); at += window) {
    int peak = 0;
    for (std::size_t i = at; i < at + window; ++i) peak = std::max(peak, std::abs(int{s[i]}));
    if (peak > 300 && !on) runs.push_back({at, at});
    if (peak > 300) runs.back().second = at + window;
    on = peak > 300;
  }
  return runs;
}

TEST(ToneRenderer, EachToneAtItsPitchForItsLengthAndSilenceBetween) {
  struct Case {
    int frequency;
    double ticks;
  };
  const Case cases[] = {{40, 2}, {91, 5}, {3000, 5}, {6000, 8}, {500, 0.5}, {1500, 0.5}};
  for (const Case& c : cases) {
    ToneRenderer renderer;
    renderer.Add(Tone{c.frequency, 100.1, 100.1 + c.ticks / kTicksPerSecond});
    const auto samples = RenderSeconds(renderer, 1.0);
    const auto runs = Sounding(samples);
    ASSERT_EQ(runs.size(), 1u) << c.frequency;
    const double seconds = double(runs[0].second - runs[0].first) / kRate;
    EXPECT_NEAR(seconds, c.ticks / kTicksPerSecond, 0.0025) << c.frequency;
    EXPECT_LE(runs[0].first, 48u) << c.frequency;  // at once: where rendering had got to
    // Away from the faded edges, where rounding near zero makes crossings of its own.
    EXPECT_NEAR(MeasuredFrequency(samples, runs[0].first + 48, runs[0].second - 48), c.frequency,
                c.frequency * 0.01)
        << c.frequency;
  }
}

TEST(ToneRenderer, BackToBackTonesLeaveNoGap) {
  ToneRenderer renderer;
  double t = 0.05;
  for (int pass = 0; pass < 3; ++pass) {
    for (int f = 500; f <= 1500; f += 200) {
      renderer.Add(Tone{f, t, t + 0.5 / kTicksPerSecond, pass + f > 500});
      t += 0.5 / kTicksPerSecond;
    }
  }
  const auto samples = RenderSeconds(renderer, 0.7);
  const auto runs = Sounding(samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(double(runs[0].second - runs[0].first) / kRate, 9 / kTicksPerSecond, 0.0025);
  // The third tone of the first run sounds at its own pitch in its own stretch.
  const auto third = static_cast<std::size_t>(1 / kTicksPerSecond * kRate);
  EXPECT_NEAR(MeasuredFrequency(samples, third + 100, third + 1200), 900, 9);
}

TEST(ToneRenderer, AToneStartsAtPhaseZeroAndStaysModerate) {
  ToneRenderer renderer;
  renderer.Add(Tone{440, 0.01, 0.5});
  const auto samples = RenderSeconds(renderer, 0.6);
  const std::size_t start = 0;
  EXPECT_EQ(samples[start], 0);
  EXPECT_GT(samples[start + 30], 0);  // rising from zero, as a square wave at phase 0
  int peak = 0;
  for (const auto s : samples) peak = std::max(peak, std::abs(int{s}));
  EXPECT_LE(peak, 32767 / 4);
  EXPECT_GT(peak, 32767 / 8);
}

TEST(ToneRenderer, AToneQueuedInsideTheRenderedStretchIsDelayedNotLost) {
  ToneRenderer renderer;
  std::vector<std::int16_t> first(4800);  // 0.1 s rendered as silence
  renderer.Render(first.data(), first.size(), 0);
  renderer.Add(Tone{3000, 0.05, 0.05 + 5 / kTicksPerSecond});  // queued "in the past"
  std::vector<std::int16_t> rest(48000);
  renderer.Render(rest.data(), rest.size(), 4800);
  const auto runs = Sounding(rest);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].first, 48u);  // right where rendering had got to
  EXPECT_NEAR(double(runs[0].second - runs[0].first) / kRate, 5 / kTicksPerSecond, 0.0025);
}

TEST(ToneRenderer, AJoiningToneThatArrivesLateKeepsItsWholeLength) {
  ToneRenderer renderer;
  renderer.Add(Tone{500, 0.0, 0.02});
  std::vector<std::int16_t> first(4800);  // the first tone and 80 ms of silence after it
  renderer.Render(first.data(), first.size(), 0);
  renderer.Add(Tone{700, 0.02, 0.02 + 5 / kTicksPerSecond, true});  // joins it
  EXPECT_EQ(renderer.EndOfTones(), 4800 + std::llround(5 / kTicksPerSecond * kRate));
  std::vector<std::int16_t> rest(48000);
  renderer.Render(rest.data(), rest.size(), 4800);
  const auto runs = Sounding(rest);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_LE(runs[0].first, 48u);
  EXPECT_NEAR(double(runs[0].second - runs[0].first) / kRate, 5 / kTicksPerSecond, 0.0025);
}

TEST(ToneRenderer, AToneHeldToAnEarliestFrameStartsThereAndTheToneJoiningItRightAfter) {
  ToneRenderer renderer;
  const double half = 0.5 / kTicksPerSecond;
  renderer.Add(Tone{500, 1.0, 1.0 + half}, 480);
  renderer.Add(Tone{700, 1.0 + half, 1.0 + 2 * half, true}, 48000);  // never held back
  const auto runs = Sounding(RenderSeconds(renderer, 0.2));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(double(runs[0].first), 480, 48);
  EXPECT_NEAR(double(runs[0].second - runs[0].first) / kRate, 2 * half, 0.0025);
}

// Power at one frequency (Goertzel, Hann-windowed).
double PowerAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double f) {
  const double w = 2 * std::numbers::pi * f / kRate;
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
    const double s0 = s[from + i] * hann + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

TEST(ToneRenderer, NoAliasesBetweenTheHarmonics) {
  for (const int f : {440, 2121, 6000}) {
    ToneRenderer renderer;
    renderer.Add(Tone{f, 0.0, 1.0});
    const auto samples = RenderSeconds(renderer, 1.0);
    const double fundamental = PowerAt(samples, 1000, 32768, f);
    // Midway between odd harmonics, where a naive square wave's aliases fall.
    for (const double between : {2.0 * f, 2.5 * f, 3.6 * f}) {
      if (between > 0.45 * kRate) continue;
      EXPECT_LT(10 * std::log10(PowerAt(samples, 1000, 32768, between) / fundamental), -60)
          << f << " at " << between;
    }
  }
}

}  // namespace
