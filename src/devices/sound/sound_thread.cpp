#include "devices/sound/sound_thread.h"

#include <algorithm>

SoundThread::SoundThread(std::vector<SoundBackEnd> backEnds, std::function<void()> wake)
    : backEnds_(std::move(backEnds)), wake_(std::move(wake)) {}

void SoundThread::Step(const std::vector<Tone>& arrived, double now) {
  // A playing stream is judged after its service: it may find the thread was away.
  if (stream_ && resting_ && stream_->Failed(now)) Close(now);
  // A better back end than the one playing is taken only while it rests: never mid-tone.
  if (now >= retryAt_ && (!stream_ || (resting_ && FirstInReach() < current_))) OpenBest(now);
  if (!stream_) return;  // silent; the console keeps the time
  if (!arrived.empty()) {
    const bool woken = resting_;
    quietFrom_ = std::max(quietFrom_, stream_->Play(arrived, now));
    if (woken && stream_->Failed(now)) {
      // It broke while resting and says so only now (ALSA's devices tell nothing before they
      // are used): another takes the tones at once.
      Close(now);
      OpenBest(now);
      if (!stream_) return;
      quietFrom_ = std::max(quietFrom_, stream_->Play(arrived, now));
    }
    resting_ = false;
    serviceAt_ = now;  // a tone is written the moment it is known
  }
  if (resting_) return;
  if (now >= serviceAt_) serviceAt_ = stream_->Service(now);
  if (stream_->Failed(now)) return Close(now);
  if (now >= quietFrom_ + kHoldSeconds) {
    stream_->Rest(now);
    resting_ = true;
  }
}

double SoundThread::NextWake() const {
  if (!stream_) return retryAt_;
  if (resting_) return FirstInReach() < current_ ? retryAt_ : kNever;
  return std::min(serviceAt_, quietFrom_ + kHoldSeconds);
}

// The servers come before the devices in the table.
int SoundThread::FirstInReach() const {
  for (std::size_t i = 0; i < backEnds_.size(); ++i) {
    const SoundBackEnd& backEnd = backEnds_[i];
    if (backEnd.installed() && backEnd.inReach()) return static_cast<int>(i);
  }
  return static_cast<int>(backEnds_.size());
}

void SoundThread::OpenBest(double now) {
  const int first = FirstInReach();
  const int below = stream_ ? current_ : static_cast<int>(backEnds_.size());
  for (int i = first; i < below; ++i) {
    const SoundBackEnd& backEnd = backEnds_[i];
    // Where a server is in reach, only servers; the device is for where none is. A server
    // tried above may have found its library missing: it is in reach no longer.
    if (!backEnd.installed() || !backEnd.inReach() ||
        (!backEnd.server && backEnds_[FirstInReach()].server)) {
      continue;
    }
    std::unique_ptr<SoundStream> opened = backEnd.open(now, wake_);
    if (!opened) continue;
    // A new stream plays silence until it is let go as any other.
    stream_ = std::move(opened);
    current_ = i;
    resting_ = false;
    quietFrom_ = serviceAt_ = now;
    break;
  }
  const bool anyInstalled = std::any_of(backEnds_.begin(), backEnds_.end(),
                                        [](const SoundBackEnd& b) { return b.installed(); });
  retryAt_ = anyInstalled ? now + kRetrySeconds : kNever;
}

void SoundThread::Close(double now) {
  stream_.reset();
  current_ = -1;
  resting_ = true;
  retryAt_ = now + kRetrySeconds;
}
