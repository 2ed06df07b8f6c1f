#include "devices/sound/realtime_tones.h"

#include <cmath>

#include "devices/sound/sound_stream.h"
#include "devices/sound/wave_tables.h"

bool RealtimeTones::Hand(const Tone& tone) {
  WaveTable(tone.frequency);  // built here: the server's thread only reads it
  return handoff_.Put(tone);
}

void RealtimeTones::Cycle(double now, std::int16_t* out, std::size_t frames) {
  constexpr int kRate = ToneRenderer::kSampleRate;
  const std::int64_t due = clockFrame_ + std::llround((now - clockAt_) * kRate);
  const bool woken = woken_.exchange(false);
  if (woken || rendered_ >= due) {
    clockAt_ = now;
    clockFrame_ = rendered_;
  }
  // Each tone where the clock puts it, a tone after silence no sooner than its own start;
  // placed before any skip, so that what of it fell due during a stop is skipped with the rest.
  handoff_.TakeAll([&](const Tone& tone) {
    const std::int64_t at = clockFrame_ + std::llround((tone.start - clockAt_) * kRate);
    renderer_.Add(tone, woken ? 0 : at);
  });
  if (!woken && due - rendered_ > SoundStream::kMostLateSeconds * kRate) {
    // Far behind the clock (the process or the server was stopped): on from where it says.
    renderer_.Skip(due);
    rendered_ = clockFrame_ = due;
    clockAt_ = now;
  }
  renderer_.Render(out, frames, rendered_);
  rendered_ += static_cast<std::int64_t>(frames);
}
