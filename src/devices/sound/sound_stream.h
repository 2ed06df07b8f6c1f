// One playback stream on one sound back end, as the sound thread drives it, and the entry a
// back end has in the table the thread opens from. The thread knows no back end by name: the
// differences between servers live inside their streams.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/tone_queue.h"

class SoundStream {
 public:
  // A stream whose server takes nothing for this long while it has something to play is
  // stalled: a server that went away without saying so, or one that never started it.
  static constexpr double kStallSeconds = 0.5;
  // A playing stream is serviced at least four times a second. A stream serviced after a gap
  // longer than this finds the sound thread itself was away (the process was stopped, or
  // starved): the server's progress meanwhile tells nothing, and is judged afresh.
  static constexpr double kAwaySeconds = 0.4;
  // A stream whose next frame fell due this long ago by the console's clock goes on from the
  // frame due now: what fell due meanwhile is never heard, late.
  static constexpr double kMostLateSeconds = 0.25;

  virtual ~SoundStream() = default;

  // Takes the tones just queued, waking a resting stream; returns when, on the monotonic
  // clock, the last of them will have been heard.
  virtual double Play(const std::vector<Tone>& tones, double now) = 0;
  // Called while the stream plays, when it last asked to be: a stream the sound thread feeds
  // is written what is due, one its library's own thread feeds is only looked at. Returns
  // when to be called next.
  virtual double Service(double now) = 0;
  // Nothing has sounded for a while: the stream stops playing (corked, inactive, paused), so
  // that the server may suspend its sink; Play wakes it.
  virtual void Rest(double now) = 0;
  // Broken (the server went away or refused the stream, the device failed) or stalled (the
  // server made no progress of its own while it had something to play): the stream is
  // destroyed and another opened later.
  virtual bool Failed(double now) const = 0;
};

// Told at each service of a playing stream: whether the sound thread itself was away since the
// last one, so that the stream judges its server's progress afresh.
class AwayWatch {
 public:
  bool Back(double now) {
    const bool away = now - servicedAt_ > SoundStream::kAwaySeconds;
    servicedAt_ = now;
    return away;
  }

 private:
  double servicedAt_ = 0;
};

struct SoundBackEnd {
  std::string name;
  // A sound server, spoken to in its own protocol; otherwise a device, tried only where no
  // server is in reach (on a desktop a device leads to the server anyway, through a stack of
  // its own that would stay loaded).
  bool server = false;
  // The server's socket is there (for a device: always): a few stat() calls, no library.
  std::function<bool()> inReach;
  // A stream, or null where nothing answers. `wake` may be called from any thread, when the
  // stream breaks, so that the sound thread looks at it at once.
  std::function<std::unique_ptr<SoundStream>(double now, std::function<void()> wake)> open;
  // False once the back end's library was looked for and is missing: it is never tried again.
  std::function<bool()> installed;
};

// The back ends in the order they are tried: PipeWire, PulseAudio, ALSA's default device.
const std::vector<SoundBackEnd>& SoundBackEnds();
