#include "devices/sound/alsa_stream.h"

#include <algorithm>
#include <cerrno>

namespace {

AlsaLibrary* alsa = nullptr;  // loaded the first time a device is opened, kept for the process

AlsaLibrary& Alsa() {
  if (alsa == nullptr) alsa = new AlsaLibrary;  // never unloaded: ALSA keeps global state
  return *alsa;
}

}  // namespace

bool AlsaStream::Installed() {
  return alsa == nullptr || alsa->loaded();
}

std::unique_ptr<SoundStream> AlsaStream::Open(double now) {
  if (!Alsa().loaded() || !AlsaConfigurationIsPlain()) return nullptr;
  snd_pcm_t* pcm = nullptr;
  if (Alsa().open(&pcm, "default", AlsaLibrary::kStreamPlayback, AlsaLibrary::kNonBlocking) < 0) {
    return nullptr;
  }
  AlsaLibrary::Frames buffer = 0, period = 0;
  if (Alsa().setParams(pcm, AlsaLibrary::kFormatS16LE, AlsaLibrary::kAccessInterleaved, 1,
                       PushedTones::kRate, 1, kDeviceBufferMicroseconds) < 0 ||
      Alsa().getParams(pcm, &buffer, &period) < 0 || buffer == 0) {
    Alsa().close(pcm);
    return nullptr;
  }
  return std::unique_ptr<SoundStream>(new AlsaStream(pcm, static_cast<std::int64_t>(buffer), now));
}

AlsaStream::AlsaStream(snd_pcm_t* pcm, std::int64_t bufferFrames, double now)
    : pcm_(pcm), bufferFrames_(bufferFrames) {
  // A new stream plays silence until it is let go as any other: a fresh server's stream lost
  // the start of its first tone, one that had played lost nothing.
  Begin(now);
}

AlsaStream::~AlsaStream() {
  Alsa().drop(pcm_);
  Alsa().close(pcm_);
}

double AlsaStream::Play(const std::vector<Tone>& tones, double now) {
  if (resting_) Begin(now);
  // A tone that follows no other starts after what the device already holds.
  return tones_.Add(tones, now);
}

void AlsaStream::Rest(double) {
  // A paused stream comes back at once; one that cannot pause is stopped and started afresh
  // by the next tone, which a server may take longer over.
  if (started_ && Alsa().pause(pcm_, 1) == 0) {
    paused_ = true;
  } else {
    Alsa().drop(pcm_);
    started_ = prepared_ = false;
  }
  resting_ = true;
  tones_.DropUnwritten();
}

bool AlsaStream::Failed(double) const {
  return broken_ || stalled_;
}

// From here on the device plays what is written.
void AlsaStream::Begin(double now) {
  resting_ = false;
  progressAt_ = now;
  if (paused_) {
    paused_ = false;
    if (Alsa().pause(pcm_, 0) < 0) {
      Alsa().drop(pcm_);
      started_ = prepared_ = false;
    }
  }
  if (!prepared_) {
    const int result = Alsa().prepare(pcm_);
    if (result < 0) return Fail(now, result);
    prepared_ = true;
  }
  Anchor(now);
  tones_.HeardNow(now);
}

void AlsaStream::Anchor(double now) {
  anchorTime_ = now;
  anchorFrame_ = tones_.written();
}

// How much the device can take now, and how much of what it was given it has yet to play.
// False after a failure.
bool AlsaStream::Measure(double now, std::int64_t& room, std::int64_t& queued) {
  const long avail = Alsa().avail(pcm_);
  if (avail < 0) {
    Fail(now, static_cast<int>(avail));
    return false;
  }
  room = std::min<std::int64_t>(avail, bufferFrames_);
  queued = bufferFrames_ - room;
  if (queued > 0) reportsFill_ = true;
  if (!reportsFill_) {
    queued = tones_.written() - anchorFrame_ - PushedTones::FramesIn(now - anchorTime_);
    if (queued < 0) {  // behind the clock after a stall: catch up, do not stay late
      Anchor(now);
      queued = 0;
    }
  }
  return true;
}

double AlsaStream::Service(double now) {
  const double next = now + kPeriodSeconds;
  if (broken_) return next;
  if (away_.Back(now)) progressAt_ = now;  // the device is judged afresh
  // Before measuring: the clock's estimate of what the device holds counts what is skipped.
  tones_.KeepToClock(now);
  std::int64_t room = 0, queued = 0;
  if (!Measure(now, room, queued)) return next;
  std::int64_t target = tones_.endOfTones();
  if (tones_.written() >= target && queued < PushedTones::FramesIn(kLowSeconds)) {
    target = tones_.written() - queued + PushedTones::FramesIn(kSilenceAheadSeconds);
  }
  const std::int64_t frames = std::min(target - tones_.written(), room);
  if (frames > 0) {
    const std::vector<std::int16_t>& samples = tones_.Render(frames);
    const long result = Alsa().writeInterleaved(pcm_, samples.data(), samples.size());
    if (result < 0 && result != -EAGAIN) {
      Fail(now, static_cast<int>(result));
      return next;
    }
    if (result > 0) {
      tones_.Wrote(result);
      failures_ = 0;
      progressAt_ = now;
    }
  }
  stalled_ = target > tones_.written() && now - progressAt_ > kStallSeconds;
  if (!started_ && (tones_.written() > anchorFrame_ || room < bufferFrames_)) {
    // A stream starts by itself only once its buffer is nearly full, which a short tone may
    // never fill (and a recovered one may be full already): started at once, it plays what
    // it has.
    if (Alsa().state(pcm_) == AlsaLibrary::kStatePrepared) Alsa().start(pcm_);
    started_ = true;
  }
  return next;
}

// An underrun or a suspend is recovered once; anything else, or failures that keep coming,
// break the stream.
void AlsaStream::Fail(double now, int error) {
  const bool recoverable = error == -EPIPE || error == -ESTRPIPE || error == -EINTR;
  if (++failures_ >= kMostFailures || !recoverable ||
      Alsa().state(pcm_) == AlsaLibrary::kStateDisconnected || Alsa().recover(pcm_, error, 1) < 0) {
    broken_ = true;
    return;
  }
  prepared_ = true;
  started_ = false;
  Anchor(now);
}
