#include "console/sound_output.h"

#include <cerrno>
#include <chrono>

#include "console/alsa_library.h"
#include "console/monotonic_clock.h"
#include "console/tone_renderer.h"

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(20);
// Behind the clock by more than this (a stalled device), the output skips ahead.
constexpr double kMostBehindSeconds = 0.2;

}  // namespace

SoundOutput::SoundOutput() : thread_([this] { Run(); }) {}

SoundOutput::~SoundOutput() {
  stopping_ = true;
  thread_.join();
}

void SoundOutput::Schedule(const Tone& tone) {
  std::lock_guard<std::mutex> hold(inboxLock_);
  inbox_.push_back(tone);
}

void SoundOutput::Run() {
  static AlsaLibrary alsa;  // loaded once for the process, never unloaded
  snd_pcm_t* pcm = nullptr;
  if (!alsa.loaded() ||
      alsa.open(&pcm, "default", AlsaLibrary::kStreamPlayback, AlsaLibrary::kNonBlocking) < 0) {
    return;  // no sound: the console keeps the tones' timing without us
  }
  if (alsa.setParams(pcm, AlsaLibrary::kFormatS16LE, AlsaLibrary::kAccessInterleaved, 1,
                     ToneRenderer::kSampleRate, 1, kDeviceBufferMicroseconds) < 0) {
    alsa.close(pcm);
    return;
  }

  const double origin = MonotonicNow();
  ToneRenderer renderer(origin, kDelaySeconds);
  std::vector<Tone> arrived;
  std::vector<std::int16_t> samples;
  std::int64_t written = 0;
  bool stopped = true;  // a new or recovered stream waits for a start
  while (!stopping_) {
    {
      std::lock_guard<std::mutex> hold(inboxLock_);
      arrived.swap(inbox_);
    }
    for (const Tone& tone : arrived) renderer.Add(tone);
    arrived.clear();

    const double now = MonotonicNow() - origin;
    const auto target = static_cast<std::int64_t>((now + kLeadSeconds) * ToneRenderer::kSampleRate);
    const auto tooFarBehind =
        static_cast<std::int64_t>((now - kMostBehindSeconds) * ToneRenderer::kSampleRate);
    if (written < tooFarBehind) written = tooFarBehind;
    while (written < target && !stopping_) {
      const auto frames = static_cast<std::size_t>(target - written);
      samples.resize(frames);
      renderer.Render(samples.data(), frames, written);
      const long result = alsa.writeInterleaved(pcm, samples.data(), frames);
      if (result > 0) {
        written += result;
        // A stream starts by itself only once its buffer is nearly full, which the lead never
        // fills: started at once, it plays what is written.
        if (stopped && alsa.state(pcm) == AlsaLibrary::kStatePrepared) alsa.start(pcm);
        stopped = false;
      } else if (result == -EAGAIN) {
        break;  // the device is full: try again next period
      } else if (stopped = true; alsa.recover(pcm, static_cast<int>(result), 1) < 0) {
        alsa.drop(pcm);
        alsa.close(pcm);
        return;  // the device went away: silent from now on
      }
    }
    std::this_thread::sleep_for(kPeriod);
  }
  alsa.drop(pcm);
  alsa.close(pcm);
}
