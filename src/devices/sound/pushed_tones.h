// The tones of a stream that the sound thread writes itself (ALSA's device, a PulseAudio
// stream), rendered in order and counted in the frames written so far. What is written keeps
// to the console's clock: after the process was stopped (Ctrl-Z) or starved, what fell due
// meanwhile is skipped, never heard late.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/sound/sound_stream.h"
#include "devices/sound/tone_renderer.h"

class PushedTones {
 public:
  static constexpr int kRate = ToneRenderer::kSampleRate;

  static std::int64_t FramesIn(double seconds) { return std::llround(seconds * kRate); }

  // A new stream's first tone goes this far after what is written: for a stream whose
  // server would lose the start of its first sound, silence before it or none.
  explicit PushedTones(double firstToneLeadSeconds)
      : firstToneLeadFrames_(FramesIn(firstToneLeadSeconds)) {}

  // Frame written() is heard now: a stream that starts or wakes, or a tone in place of
  // silence. The clock runs from here.
  void HeardNow(double now) {
    clockAt_ = now;
    clockFrame_ = written_;
  }
  // Called before writing. By the clock, frame written() is heard no sooner than it falls due
  // (the server may hold more before it): once it fell due long ago, the frames due meanwhile
  // are dropped unwritten, so the next written is the one due now.
  void KeepToClock(double now) {
    const std::int64_t due = Due(now);
    if (!FarBehind(due)) return;
    written_ = due;
    renderer_.Skip(due);
  }

  // Adds the tones; with leadFrames, the first no sooner than that many frames after what is
  // written (a tone in place of silence). Far behind the clock (the process or the sound
  // thread was stopped), writing goes on from where the clock is: a tone handed over then
  // goes at its own time, and what of it fell due is skipped with the rest. Returns when the
  // last of them will have been heard, all that is written before it played first.
  static constexpr std::int64_t kNoLead = -1;
  double Add(const std::vector<Tone>& tones, double now, std::int64_t leadFrames = kNoLead) {
    const std::int64_t due = Due(now);
    const bool behind = FarBehind(due);
    const std::int64_t from = WritingFrom(now);
    std::int64_t earliest = leadFrames == kNoLead ? 0 : from + leadFrames;
    if (renderer_.EndOfTones() == 0) {
      earliest = std::max(earliest, from + firstToneLeadFrames_);
    }
    for (const Tone& tone : tones) {
      const std::int64_t own = clockFrame_ + FramesIn(tone.start - clockAt_);
      renderer_.Add(tone, behind && own < due ? own : earliest);
    }
    KeepToClock(now);
    return now + static_cast<double>(renderer_.EndOfTones() - written_) / kRate;
  }
  bool Joins(const Tone& tone) const { return renderer_.Joins(tone); }
  // The last tone sounds `frames` longer, and what joins it starts that much later, where the
  // server cannot yet have read where it fades out: it may have read this far past the frame
  // due now. What was written from there is to be written again; returns how many frames
  // that is, or -1 where it is too late.
  std::int64_t LengthenLast(std::int64_t frames, double now, double readAheadSeconds) {
    const std::int64_t from = renderer_.EndOfTones() - ToneRenderer::kEdgeFrames;
    if (from < Due(now) + FramesIn(readAheadSeconds) || !renderer_.LengthenLast(frames)) return -1;
    const std::int64_t again = std::max<std::int64_t>(0, written_ - from);
    written_ -= again;
    return again;
  }
  // The frame the next write starts from at `now`: the one written next, or the one due now
  // where that fell due long ago.
  std::int64_t WritingFrom(double now) const {
    const std::int64_t due = Due(now);
    return FarBehind(due) ? due : written_;
  }
  // The frames from what is written on, ready to write.
  const std::vector<std::int16_t>& Render(std::int64_t frames) {
    samples_.resize(static_cast<std::size_t>(frames));
    renderer_.Render(samples_.data(), samples_.size(), written_);
    return samples_;
  }
  void Wrote(std::int64_t frames) { written_ += frames; }
  // Resting: what was not written is never heard, and the next tone starts afresh.
  void DropUnwritten() {
    written_ = std::max(written_, renderer_.EndOfTones());
    renderer_.Skip(written_);
  }
  std::int64_t written() const { return written_; }
  std::int64_t endOfTones() const { return renderer_.EndOfTones(); }

 private:
  std::int64_t Due(double now) const { return clockFrame_ + FramesIn(now - clockAt_); }
  bool FarBehind(std::int64_t due) const {
    return due - written_ > FramesIn(SoundStream::kMostLateSeconds);
  }

  ToneRenderer renderer_;
  std::vector<std::int16_t> samples_;
  std::int64_t written_ = 0;
  double clockAt_ = 0;  // frame clockFrame_ is heard at clockAt_ on the console's clock
  std::int64_t clockFrame_ = 0;
  std::int64_t firstToneLeadFrames_;
};
