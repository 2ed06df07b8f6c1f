// One playback stream on a PulseAudio server (or PipeWire's PulseAudio service), spoken to in
// its own protocol. The sound thread feeds it as it feeds an ALSA device, and two things no
// ALSA device allows make a tone both prompt and whole: a tone that follows silence takes the
// place of the silence the server holds, so it is heard as soon as the server can play it,
// and the server takes more than it asks for, so a tone goes to it whole the moment it is
// known and a busy client cannot break it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "devices/sound/pulseaudio_library.h"

class PulseAudioStream {
 public:
  // What the server keeps queued for the stream, and how much it asks for at a time, which
  // sets its sink's latency and PipeWire's cycle: about 21 ms, PipeWire's own default. With a
  // quarter of it every core busy broke tones already in the server, cycles of its PulseAudio
  // service coming late.
  static constexpr std::uint32_t kRequestFrames = 1024;
  static constexpr std::uint32_t kTargetFrames = 2 * kRequestFrames;
  // A tone in place of silence goes this far after where the server reads, where the server
  // plays whatever it has read: PipeWire's PulseAudio service. It reads a cycle and more ahead
  // of what it plays, and the console tells of a tone that joins a short one only that tone's
  // length and 2 ms before it is due: put right where it read, the fanfare broke at its third
  // tone 1 time in 3 there, the server having read all it had before the next tone came.
  // PulseAudio itself rewinds its sink for what comes after it ran dry, and plays it in time:
  // there a tone goes right where the server reads.
  static constexpr std::uint32_t kLeadFrames = 480;
  // The longest Open waits for a server to take the connection and the stream.
  static constexpr double kConnectSeconds = 0.25;

  PulseAudioStream() = default;
  ~PulseAudioStream() { Close(); }
  PulseAudioStream(const PulseAudioStream&) = delete;
  PulseAudioStream& operator=(const PulseAudioStream&) = delete;

  // The server this process would reach: the one PULSE_SERVER names, or the socket in the
  // user's runtime directory; empty where there is neither (nothing is then made on disk to
  // look for one).
  static std::string ServerInReach();
  // PulseAudio's library is there, and a server may answer some day.
  static bool Installed();

  // Connects and asks for a stream, which plays at once. False, with nothing held, where no
  // server answers within kConnectSeconds.
  bool Open(double now);
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }
  // The server went away or dropped the stream: close it and open anew.
  bool Broken() const;
  // Playing, but the server has asked for nothing for `seconds` after all it had should have
  // been played (a server that stopped without closing the connection).
  bool StalledFor(double seconds, double now) const;

  // Frames the server asks for and has not been given, and what it holds, as far as its
  // requests tell: to within a request, and at least the target while it asks for nothing.
  std::int64_t Wanted() const;
  std::int64_t Queued() const { return std::max<std::int64_t>(0, kTargetFrames - Wanted()); }
  // Frames to play after those written before, or, `next`, as soon as the server can,
  // in place of what it holds (silence); false when the server refuses them.
  bool Write(const std::int16_t* samples, std::size_t frames, bool next, double now);
  // A corked stream keeps what it holds and the server may suspend its sink.
  void SetCorked(bool corked, double now);
  // The server puts what comes after it ran dry in place, in time, as PulseAudio itself does
  // (it rewinds its sink); PipeWire's PulseAudio service plays what it has read.
  bool Rewinds() const { return rewinds_; }
  // The silence before a tone written in place of silence: kLeadFrames or none.
  std::int64_t LeadFrames() const { return rewinds_ ? 0 : kLeadFrames; }

 private:
  static void OnRequest(pa_stream* stream, std::size_t bytes, void* self);
  static void OnServerInfo(pa_context* context, const pulse::ServerInfo* info, void* self);
  bool WaitUntil(bool (PulseAudioStream::*settled)() const, double deadline) const;
  bool ContextSettled() const;
  bool StreamSettled() const;

  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool corked_ = false;
  bool serverKnown_ = false;  // the server has said what it is
  bool rewinds_ = true;
  double wokenAt_ = 0;
  double playedBy_ = 0;                 // when all written should have been played
  std::atomic<double> requestedAt_{0};  // when the server last asked for frames
};
