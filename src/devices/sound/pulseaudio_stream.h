// One playback stream on a PulseAudio server (or PipeWire's PulseAudio service), spoken to in
// its own protocol and fed by the sound thread. Two things no ALSA device allows make a tone
// both prompt and whole: a tone that follows silence takes the place of the silence the
// server holds (seek on read), so it is heard as soon as the server can play it, and the
// server takes more than it asks for, so a tone goes to it whole the moment it is known and a
// busy client cannot break it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/sound/pulseaudio_library.h"
#include "devices/sound/pushed_tones.h"
#include "devices/sound/sound_stream.h"

class PulseAudioStream : public SoundStream {
 public:
  // What the server keeps queued for the stream, and how much it asks for at a time, which
  // sets its sink's latency and PipeWire's cycle: PipeWire's own default, as the native
  // PipeWire stream asks. Smaller requests set the whole graph's cycle, and cycles of
  // PipeWire's PulseAudio service then come late on a busy machine.
  static constexpr std::uint32_t kRequestFrames = 1024;
  static constexpr std::uint32_t kTargetFrames = 2 * kRequestFrames;
  // A server that plays whatever it has read, and reads a cycle and more ahead of what it
  // plays (PipeWire's PulseAudio service), needs a run of short tones this far ahead of where
  // it reads: a tone that joins a short one is told of only that tone's length before it is
  // due, and must reach the server before it has read everything. A tone in place of silence
  // goes right where the server reads, so that it is heard at once; where a short tone joins
  // it, it sounds this much longer (written again from where it fades out), and the run
  // follows that much later. A run that starts with a short tone has the lead before it. A
  // server that rewinds its sink for what comes after it ran dry (PulseAudio itself) plays
  // every tone in time, and needs none.
  static constexpr std::uint32_t kLeadFrames = 480;
  static constexpr double kShortToneSeconds = 0.05;
  // How far past the frame due now such a server may have read: two cycles and more.
  static constexpr double kServerReadAheadSeconds = 0.08;
  // The longest Open waits for a server to take the connection and the stream.
  static constexpr double kConnectSeconds = 0.25;
  // After the last tone, whenever the server holds less than this, silence as far as it asks.
  static constexpr double kLowSeconds = 0.006;
  static constexpr double kPeriodSeconds = 0.004;  // how often a playing stream is fed
  // How long the server may go without asking before it is asked how far it has read; and
  // after how long without any progress it is given nothing more, since a server that hung
  // would play it when it came back, late.
  static constexpr double kAskProgressSeconds = 0.1;
  static constexpr double kHoldBackSeconds = 0.3;

  // The server this process would reach: the one PULSE_SERVER names, or the socket in the
  // user's runtime directory; empty where there is neither (nothing is then made on disk to
  // look for one).
  static std::string ServerInReach();
  // False once libpulse was looked for and is missing.
  static bool Installed();
  // Connects and asks for a stream, which plays silence at once; null where no server
  // answers within kConnectSeconds.
  static std::unique_ptr<SoundStream> Open(double now, std::function<void()> wake);

  ~PulseAudioStream() override;
  double Play(const std::vector<Tone>& tones, double now) override;
  double Service(double now) override;
  void Rest(double now) override;
  bool Failed(double now) const override;

 private:
  explicit PulseAudioStream(std::function<void()> wake) : wake_(std::move(wake)) {}
  bool Connect(const std::string& server, double now);
  void Close();
  // Frames the server asks for and has not been given, and what it holds, as far as its
  // requests tell: to within a request, and at least the target while it asks for nothing.
  std::int64_t Wanted() const;
  std::int64_t Queued() const { return std::max<std::int64_t>(0, kTargetFrames - Wanted()); }
  // In place of silence, or over the last `again` frames written, or after them.
  bool Write(const std::vector<std::int16_t>& samples, bool inPlaceOfSilence, std::int64_t again);
  void SetCorked(bool corked, double now);
  void AskProgress(double now);

  static void OnRequest(pa_stream* stream, std::size_t bytes, void* self);
  static void OnServerInfo(pa_context* context, const pulse::ServerInfo* info, void* self);
  static void OnProgress(pa_stream* stream, int success, void* self);
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  bool WaitUntil(bool (PulseAudioStream::*settled)() const, double deadline) const;
  bool ContextSettled() const;
  bool StreamSettled() const;

  std::function<void()> wake_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  PushedTones tones_{0};  // PulseAudio and PipeWire alike play a first tone whole
  bool corked_ = false;
  // The server went away or dropped the stream (its library's thread says so), or refused a
  // write.
  std::atomic<bool> broken_{false};
  bool serverKnown_ = false;  // the server has said what it is
  bool rewinds_ = true;       // it puts what comes after it ran dry in place, in time
  // What is written next begins with a tone after silence, in place of that silence.
  bool toneAfterSilence_ = false;
  // The run playing began with a tone after silence and no lead before it: a short tone that
  // joins it lengthens the tone before.
  bool runWithoutLead_ = false;
  std::int64_t writeAgain_ = 0;  // frames already written that the next write replaces
  double lastToneHeardBy_ = 0;
  double lastToneEnds_ = 0;  // on the console's clock
  double wokenAt_ = 0;       // uncorked, or judged afresh: a stall counts from here at the soonest
  AwayWatch away_;
  // The server's own progress, told by its library's thread: when it last asked for frames
  // or was seen to have read further, and how far it had read.
  std::atomic<double> progressAt_{0};
  std::int64_t readIndex_ = -1;
  bool progressAsked_ = false;
};
