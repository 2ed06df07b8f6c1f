// The tones of a stream whose server asks for frames from a real-time thread of its own
// (PipeWire): handed over by the sound thread, rendered in that thread each cycle. That thread
// takes no lock and allocates nothing: tones reach it through a handoff, their wave tables
// built before, and only it touches the renderer. Rendering keeps to the clock: after the
// process or the server was stopped, it goes on from where the clock says, and what fell due
// meanwhile, of a tone handed over during the stop too, is never heard late.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/tone_queue.h"
#include "devices/sound/tone_handoff.h"
#include "devices/sound/tone_renderer.h"

class RealtimeTones {
 public:
  // The sound thread's side. False, the tone dropped, when the server's thread has fallen
  // far behind in taking them.
  bool Hand(const Tone& tone);
  // The next cycle starts the clock anew: the stream was at rest.
  void Wake() { woken_ = true; }

  // The server's thread's side: fills out with the next `frames` frames, heard from `now`.
  void Cycle(double now, std::int16_t* out, std::size_t frames);

 private:
  ToneHandoff handoff_;
  std::atomic<bool> woken_{false};
  // The server's thread's own.
  ToneRenderer renderer_;
  std::int64_t rendered_ = 0;
  double clockAt_ = 0;  // rendering is on the clock from here, at frame clockFrame_
  std::int64_t clockFrame_ = 0;
  bool runAtItsTime_ = false;  // the run being handed over fell due long ago
};
