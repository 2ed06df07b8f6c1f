// One playback stream on ALSA's default device, which the sound thread feeds a few
// milliseconds at a time: the tones as far as they are known, and after them a little silence
// whenever the device runs low, so that a tone that follows no other comes after little.
// Where the device says nothing of what it holds (ALSA's file and null devices take all at
// once), the clock tells what a real one would still hold.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/sound/alsa_library.h"
#include "devices/sound/pushed_tones.h"
#include "devices/sound/sound_stream.h"

class AlsaStream : public SoundStream {
 public:
  // After the last tone, whenever the device holds less than kLowSeconds, silence is written
  // up to kSilenceAheadSeconds, so that a running stream never runs dry.
  static constexpr double kSilenceAheadSeconds = 0.008;
  static constexpr double kLowSeconds = 0.006;
  static constexpr double kPeriodSeconds = 0.004;  // how often a playing stream is fed
  // The buffer asked of the device. A server behind it takes all of it as soon as it can and
  // sets its sink's latency by it.
  static constexpr unsigned kDeviceBufferMicroseconds = 20000;
  // This many failures with no frame taken in between break the stream: a device whose
  // recovery reports success and fails again is not retried at the pace of the feeding.
  static constexpr int kMostFailures = 3;
  // Through ALSA's pulse plugin, a PulseAudio server loses the start of a new stream's first
  // sound, silence before it or none: the first tone goes this far after what is written.
  static constexpr double kFirstToneLeadSeconds = 0.02;

  // False once libasound was looked for and is missing.
  static bool Installed();
  // The default device, playing silence; null where it cannot be opened.
  static std::unique_ptr<SoundStream> Open(double now);

  ~AlsaStream() override;
  double Play(const std::vector<Tone>& tones, double now) override;
  double Service(double now) override;
  void Rest(double now) override;
  bool Failed(double now) const override;

 private:
  AlsaStream(snd_pcm_t* pcm, std::int64_t bufferFrames, double now);
  void Begin(double now);
  void Anchor(double now);
  bool Measure(double now, std::int64_t& room, std::int64_t& queued);
  void Fail(double now, int error);

  snd_pcm_t* pcm_;
  PushedTones tones_{kFirstToneLeadSeconds};
  std::int64_t bufferFrames_;
  bool prepared_ = true;  // ready to take frames: setting its parameters prepared it
  bool paused_ = false;   // held while resting, what it was given kept
  bool started_ = false;  // asked to play since it was last prepared
  bool resting_ = false;
  bool reportsFill_ = false;  // the device tells how much it holds
  bool broken_ = false;
  bool stalled_ = false;
  double anchorTime_ = 0;  // the clock's estimate of what the device holds counts from
  std::int64_t anchorFrame_ = 0;
  double progressAt_ = 0;  // when the device last took frames
  AwayWatch away_;
  int failures_ = 0;  // since it last did
};
