// Renders the tone timeline as samples: a band-limited square wave per tone, like the PC's
// speaker but without aliasing, silence between tones, and no gaps between back-to-back ones.
// Pure code: frames in, samples out. It never allocates, so a server's real-time thread may
// render with it once the tones' wave tables are built (WaveTable).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/tone_queue.h"

class ToneRenderer {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr double kLevel = 0.2;  // of full scale: square waves are harsh
  // A tone fades in from and out to silence over this many frames, so its edges do not click.
  static constexpr std::int64_t kEdgeFrames = 24;

  // A tone that joins the previous one (Tone::joins) sounds right after it; any other
  // starts where rendering has got to, or at frame `earliest` if that is later. Either way it
  // keeps its whole length. With `atItsTime`, it goes at `earliest` (or right after the one it
  // joins) even where rendering has passed it: what fell due long ago is never rendered.
  void Add(const Tone& tone, std::int64_t earliest = 0, bool atItsTime = false);
  // The tone joins the last one added, and so sounds right after it.
  bool Joins(const Tone& tone) const;
  // Fills out with the frames from firstFrame on; frames must be asked for in order.
  void Render(std::int16_t* out, std::size_t frames, std::int64_t firstFrame);
  // The last tone added sounds `frames` longer, and what joins it that much later; false where
  // there is none still to render.
  bool LengthenLast(std::int64_t frames);
  // The frame after the last tone added; 0 before any.
  std::int64_t EndOfTones() const { return lastEnd_; }
  // Goes on from `frame` without rendering what comes before it: a stalled device's backlog.
  void Skip(std::int64_t frame);
  // Forgets every tone: the stream they were for is gone, and frames count from 0 again.
  void Reset();

 private:
  struct Scheduled {
    int frequency;
    std::int64_t start;  // frames
    std::int64_t end;
  };
  const Scheduled& Front() const { return tones_[first_]; }
  void PopFront() {
    first_ = (first_ + 1) % tones_.size();
    --count_;
  }

  std::int64_t renderedUntil_ = 0;
  std::int64_t lastEnd_ = 0;
  // The tones not yet rendered to their end, oldest first, in a ring that never allocates:
  // a real-time thread adds to it.
  std::array<Scheduled, 1024> tones_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};
