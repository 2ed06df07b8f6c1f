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
  const auto mostLate = static_cast<std::int64_t>(SoundStream::kMostLateSeconds * kRate);
  const std::int64_t due = clockFrame_ + std::llround((now - clockAt_) * kRate);
  if (woken_.exchange(false) || rendered_ >= due) {
    clockAt_ = now;
    clockFrame_ = rendered_;
  } else if (due - rendered_ > mostLate) {
    // Far behind the clock (the process or the server was stopped): on from where it says.
    renderer_.Skip(due);
    rendered_ = clockFrame_ = due;
    clockAt_ = now;
  }
  // What is rendered now is heard now. A tone a little late is heard whole, a little late; one
  // that fell due long ago (handed over during a stop) goes at its own time, so that what of
  // it, and of the tones that join it, fell due is never heard.
  handoff_.TakeAll([&](const Tone& tone) {
    const std::int64_t own = rendered_ + std::llround((tone.start - now) * kRate);
    runAtItsTime_ = tone.joins ? runAtItsTime_ : own < rendered_ - mostLate;
    renderer_.Add(tone, runAtItsTime_ ? own : 0, runAtItsTime_);
  });
  renderer_.Render(out, frames, rendered_);
  rendered_ += static_cast<std::int64_t>(frames);
}
