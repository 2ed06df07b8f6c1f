#include "devices/sound/sound_output.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <vector>

#include "devices/monotonic_clock.h"
#include "devices/sound/alsa_library.h"
#include "devices/sound/pipewire_stream.h"
#include "devices/sound/pulseaudio_stream.h"
#include "devices/sound/tone_renderer.h"

// What the game's thread and the sound thread share; the sound thread keeps it alive, so a
// thread left behind at exit never touches freed memory.
struct SoundOutput::Shared {
  std::mutex lock;
  std::condition_variable wake;  // a tone arrived, a stop was asked, or the thread finished
  std::vector<Tone> inbox;
  bool stopping = false;
  bool finished = false;
};

namespace {

constexpr int kRate = ToneRenderer::kSampleRate;
constexpr double kNever = std::numeric_limits<double>::infinity();
// Tones kept for a thread that does not take them (stuck in the device): the newest.
constexpr std::size_t kMostWaiting = 1024;
// This many failures with no frame taken in between close the stream: a device whose recovery
// reports success and fails again is not retried at the pace of the feeding.
constexpr int kMostFailures = 3;

std::atomic<bool> threadLeftBehind{false};

std::int64_t FramesIn(double seconds) {
  return std::llround(seconds * kRate);
}

// Only the game's own thread handles the signals that end, stop or resize it; the sound
// library's threads, started from this one, inherit the mask. Faults stay deliverable.
void BlockAsynchronousSignals() {
  sigset_t blocked;
  sigfillset(&blocked);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

// The sound thread's whole state: one stream, on the PipeWire server where one answers, on the
// PulseAudio server (or PipeWire's PulseAudio service) where one is in reach, and on ALSA's
// default device otherwise; what it was given; and when to try again after a failure.
class SoundThread {
 public:
  explicit SoundThread(std::shared_ptr<SoundOutput::Shared> shared) : shared_(std::move(shared)) {}

  void Run() {
    BlockAsynchronousSignals();
    std::vector<Tone> arrived;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(shared_->lock);
        const auto ready = [&] { return shared_->stopping || !shared_->inbox.empty(); };
        const double wake = NextWake();
        if (wake == kNever) {
          shared_->wake.wait(hold, ready);
        } else {
          shared_->wake.wait_for(hold, std::chrono::duration<double>(wake - MonotonicNow()), ready);
        }
        if (shared_->stopping) break;
        arrived.swap(shared_->inbox);
      }
      Step(arrived, MonotonicNow());
      arrived.clear();
    }
    Close();
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->finished = true;
    shared_->wake.notify_all();
  }

 private:
  static AlsaLibrary& Alsa() {
    static AlsaLibrary alsa;  // loaded once for the process, never unloaded
    return alsa;
  }

  double NextWake() const {
    if (pipewire_.IsOpen()) {
      // The server's thread feeds it: this one only watches it, and lets it rest.
      return running_ ? MonotonicNow() + SoundOutput::kWatchSeconds : kNever;
    }
    if (!IsOpen()) return retryAt_;
    return running_ ? MonotonicNow() + SoundOutput::kPeriodSeconds : kNever;
  }

  // The stream this thread feeds itself, a server's or ALSA's device.
  bool IsOpen() const { return pcm_ != nullptr || pulse_.IsOpen(); }

  void Step(const std::vector<Tone>& arrived, double now) {
    if (!IsOpen() && !pipewire_.IsOpen()) {
      if (now < retryAt_) return;  // silent; the console keeps the time
      // The servers first, spoken to in their own protocols: PipeWire feeds the stream in time
      // itself, and PulseAudio takes a tone whole.
      if (!pipewire_.Open() && !OpenPulseAudio(now) && !(Alsa().loaded() && Open(now))) {
        // Without any of the libraries there is nothing to try again.
        const bool installed =
            Alsa().loaded() || PipeWireStream::Installed() || PulseAudioStream::Installed();
        retryAt_ = installed ? now + SoundOutput::kRetrySeconds : kNever;
        return;
      }
    }
    if (pipewire_.IsOpen()) return StepPipeWire(arrived, now);
    if (pulse_.IsOpen() &&
        (pulse_.Broken() || (running_ && pulse_.StalledFor(SoundOutput::kStallSeconds, now)))) {
      return GiveUp(now);
    }
    if (!arrived.empty()) {
      if (!running_) Begin(now);
      if (!IsOpen()) return;
      // A tone after silence takes the place of the silence a server holds, once the last
      // tone has surely been heard; one that joins the last never does.
      toneAfterSilence_ = pulse_.IsOpen() && renderer_.EndOfTones() < written_ &&
                          now >= lastToneHeardBy_ && !renderer_.Joins(arrived.front());
      // A tone that follows no other starts after what the device already holds: at once
      // when the stream starts, or after a few milliseconds of silence when it runs; in the
      // place of a server's silence, where the server reads or a little after.
      const std::int64_t earliest = toneAfterSilence_ ? written_ + pulse_.LeadFrames() : 0;
      for (const Tone& tone : arrived) {
        renderer_.Add(tone, earliest);
        lastToneEnds_ = std::max(lastToneEnds_, tone.end);
      }
      // When the last tone should have been heard, whatever the device does meanwhile.
      const double pending = static_cast<double>(renderer_.EndOfTones() - written_) / kRate;
      quietFrom_ = std::max(quietFrom_, now + pending);
    }
    if (running_) Feed(now);
    if (running_ && now >= quietFrom_ + SoundOutput::kHoldSeconds) {
      // Nothing has sounded for a while: let the server suspend its sink, and sleep. A paused
      // stream (a server's is corked) comes back at once; one that cannot pause is stopped
      // and started afresh by the next tone, which a server may take longer over.
      if (pulse_.IsOpen()) {
        pulse_.SetCorked(true, now);
      } else if (started_ && Alsa().pause(pcm_, 1) == 0) {
        paused_ = true;
      } else {
        Alsa().drop(pcm_);
        started_ = prepared_ = false;
      }
      running_ = false;
      written_ = std::max(written_, renderer_.EndOfTones());
      renderer_.Skip(written_);
    }
  }

  void StepPipeWire(const std::vector<Tone>& arrived, double now) {
    if (pipewire_.Broken() || (running_ && pipewire_.StalledFor(SoundOutput::kStallSeconds, now))) {
      return GiveUp(now);
    }
    if (!arrived.empty()) {
      quietFrom_ = std::max(quietFrom_, pipewire_.Play(arrived, now));
      running_ = true;
    }
    if (running_ && now >= quietFrom_ + SoundOutput::kHoldSeconds) {
      pipewire_.Rest();
      running_ = false;
    }
  }

  bool OpenPulseAudio(double now) {
    if (!pulse_.Open(now)) return false;
    Started(now);
    return true;
  }

  bool Open(double now) {
    if (!AlsaConfigurationIsPlain()) return false;
    AlsaLibrary& alsa = Alsa();
    if (alsa.open(&pcm_, "default", AlsaLibrary::kStreamPlayback, AlsaLibrary::kNonBlocking) < 0) {
      pcm_ = nullptr;
      return false;
    }
    AlsaLibrary::Frames buffer = 0, period = 0;
    if (alsa.setParams(pcm_, AlsaLibrary::kFormatS16LE, AlsaLibrary::kAccessInterleaved, 1, kRate,
                       1, SoundOutput::kDeviceBufferMicroseconds) < 0 ||
        alsa.getParams(pcm_, &buffer, &period) < 0 || buffer == 0) {
      Close();
      return false;
    }
    bufferFrames_ = static_cast<std::int64_t>(buffer);
    prepared_ = true;  // setting its parameters prepared it
    reportsFill_ = false;
    Started(now);
    return true;
  }

  // A new stream plays silence until it is let go as any other: a fresh PulseAudio stream's
  // first tone lost its first 15 ms, one it had played before lost nothing.
  void Started(double now) {
    Begin(now);
    quietFrom_ = now;
  }

  void Close() {
    pipewire_.Close();
    pulse_.Close();
    if (pcm_ != nullptr) {
      Alsa().drop(pcm_);
      Alsa().close(pcm_);
      pcm_ = nullptr;
    }
    running_ = started_ = prepared_ = paused_ = toneAfterSilence_ = false;
    written_ = 0;
    renderer_.Reset();
  }

  // The stream is gone or no use: another is looked for after a pause.
  void GiveUp(double now) {
    Close();
    retryAt_ = now + SoundOutput::kRetrySeconds;
  }

  // A tone arrived at a stopped stream, or a new one: from here on it plays what is written.
  void Begin(double now) {
    running_ = true;
    progressAt_ = now;
    if (pulse_.IsOpen()) return pulse_.SetCorked(false, now);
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
  }

  // The clock's estimate of what the device holds counts from here.
  void Anchor(double now) {
    anchorTime_ = now;
    anchorFrame_ = written_;
  }

  // How much the device can take now, and how much of what it was given it has yet to play.
  // False after a failure.
  bool Measure(double now, std::int64_t& room, std::int64_t& queued) {
    const long avail = Alsa().avail(pcm_);
    if (avail < 0) {
      Fail(now, static_cast<int>(avail));
      return false;
    }
    room = std::min<std::int64_t>(avail, bufferFrames_);
    // A server says how much it still holds. ALSA's file and null devices take everything at
    // once and say nothing: there the clock tells what a real device would still hold.
    queued = bufferFrames_ - room;
    if (queued > 0) reportsFill_ = true;
    if (!reportsFill_) {
      queued = written_ - anchorFrame_ - FramesIn(now - anchorTime_);
      if (queued < 0) {  // behind the clock after a stall: catch up, do not stay late
        Anchor(now);
        queued = 0;
      }
    }
    return true;
  }

  // Writes the tones as far as they are known, and silence enough that the device does not
  // run dry before the next feeding.
  void Feed(double now) {
    if (pulse_.IsOpen()) return FeedPulseAudio(now);
    AlsaLibrary& alsa = Alsa();
    std::int64_t room = 0, queued = 0;
    if (!Measure(now, room, queued)) return;
    // The tones as far as they are known; after them, silence only when the device runs low,
    // and little of it, since a tone that follows no other comes after it.
    std::int64_t target = renderer_.EndOfTones();
    if (written_ >= target && queued < FramesIn(SoundOutput::kLowSeconds)) {
      target = written_ - queued + FramesIn(SoundOutput::kSilenceAheadSeconds);
    }
    const std::int64_t frames = std::min(target - written_, room);
    if (frames > 0) {
      Render(frames);
      const long result = alsa.writeInterleaved(pcm_, samples_.data(), samples_.size());
      if (result < 0 && result != -EAGAIN) return Fail(now, static_cast<int>(result));
      if (result > 0) {
        written_ += result;
        failures_ = 0;
        progressAt_ = now;
      }
    }
    if (target > written_ && now - progressAt_ > SoundOutput::kStallSeconds) {
      Close();
      retryAt_ = now;
      return;
    }
    if (!started_ && (written_ > anchorFrame_ || room < bufferFrames_)) {
      // A stream starts by itself only once its buffer is nearly full, which a short tone may
      // never fill (and a recovered one may be full already): started at once, it plays what
      // it has.
      if (alsa.state(pcm_) == AlsaLibrary::kStatePrepared) alsa.start(pcm_);
      started_ = true;
    }
  }

  // A server's stream: the tones whole, as far as they are known; after them, silence as far
  // as the server asks once it holds nothing else, so that the next tone, whether it joins
  // the last or follows the silence, never cuts into one. A server that puts a late tone in
  // place gets no silence before the last tone has ended on the console's clock: until then a
  // tone may still come to join it, late on a busy machine.
  void FeedPulseAudio(double now) {
    std::int64_t frames = renderer_.EndOfTones() - written_;
    if (frames > 0) {
      // Heard by then at the latest: after what the server holds before it, and its cycle.
      const std::int64_t before = toneAfterSilence_ ? 0 : pulse_.Queued();
      lastToneHeardBy_ =
          now + static_cast<double>(before + frames + PulseAudioStream::kRequestFrames) / kRate;
    } else if (pulse_.Queued() < FramesIn(SoundOutput::kLowSeconds) &&
               (!pulse_.Rewinds() || now >= lastToneEnds_)) {
      frames = pulse_.Wanted();
    }
    if (frames <= 0) return;
    Render(frames);
    if (!pulse_.Write(samples_.data(), samples_.size(), toneAfterSilence_, now)) {
      return GiveUp(now);
    }
    toneAfterSilence_ = false;
    written_ += frames;
  }

  // The next frames, from what is written on, into samples_.
  void Render(std::int64_t frames) {
    samples_.resize(static_cast<std::size_t>(frames));
    renderer_.Render(samples_.data(), samples_.size(), written_);
  }

  // An underrun or a suspend is recovered once; anything else, or failures that keep coming,
  // close the stream and try a new one after a pause.
  void Fail(double now, int error) {
    AlsaLibrary& alsa = Alsa();
    const bool recoverable = error == -EPIPE || error == -ESTRPIPE || error == -EINTR;
    if (++failures_ >= kMostFailures || !recoverable ||
        alsa.state(pcm_) == AlsaLibrary::kStateDisconnected || alsa.recover(pcm_, error, 1) < 0) {
      return GiveUp(now);
    }
    prepared_ = true;
    started_ = false;
    Anchor(now);
  }

  std::shared_ptr<SoundOutput::Shared> shared_;
  PipeWireStream pipewire_;
  PulseAudioStream pulse_;
  snd_pcm_t* pcm_ = nullptr;
  ToneRenderer renderer_;
  std::vector<std::int16_t> samples_;
  std::int64_t bufferFrames_ = 0;
  std::int64_t written_ = 0;       // frames given to this stream
  bool prepared_ = false;          // ready to take frames
  bool paused_ = false;            // held while silent, what it was given kept
  bool running_ = false;           // being fed
  bool started_ = false;           // asked to play since it was last prepared
  bool reportsFill_ = false;       // the device tells how much it holds
  bool toneAfterSilence_ = false;  // what is written next begins with a tone after silence
  double lastToneHeardBy_ = 0;
  double lastToneEnds_ = 0;  // on the console's clock
  double anchorTime_ = 0;
  std::int64_t anchorFrame_ = 0;
  double retryAt_ = 0;
  double quietFrom_ = 0;   // when the last tone given has been heard
  double progressAt_ = 0;  // when the device last took frames
  int failures_ = 0;       // since it last did
};

}  // namespace

SoundOutput::SoundOutput()
    : shared_(std::make_shared<Shared>()),
      thread_([shared = shared_] { SoundThread(shared).Run(); }) {}

SoundOutput::~SoundOutput() {
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->stopping = true;
  shared_->wake.notify_all();
  const bool finished = shared_->wake.wait_for(
      hold, std::chrono::duration<double>(kMostExitWaitSeconds), [&] { return shared_->finished; });
  hold.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();  // stuck in the device: the process ends without it
    threadLeftBehind = true;
  }
}

void SoundOutput::Schedule(const Tone& tone) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->inbox.size() >= kMostWaiting) shared_->inbox.erase(shared_->inbox.begin());
    shared_->inbox.push_back(tone);
  }
  shared_->wake.notify_all();
}

bool SoundOutput::ThreadLeftBehind() {
  return threadLeftBehind;
}
