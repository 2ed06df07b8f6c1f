// One playback stream on a PipeWire server, spoken to in its own protocol. The server asks for
// frames each cycle of its graph, in a thread of its library that it may run in real time, and
// they are rendered from the tones right then: nothing is queued ahead, so a tone is heard a
// cycle after it is given, and a busy machine does not break it. That thread takes no lock:
// tones reach it through a handoff, and only it touches the renderer while the stream lives.
#pragma once

#include <atomic>
#include <vector>

#include "console/tone_queue.h"
#include "devices/sound/pipewire_library.h"
#include "devices/sound/tone_handoff.h"
#include "devices/sound/tone_renderer.h"

class PipeWireStream {
 public:
  // Frames asked for a cycle of the server's graph: about 21 ms, the server's own default. With
  // half of it every core busy broke a long tone several times in ten seconds (a plain native
  // client's as well as the game's): a cycle's work came late.
  static constexpr int kCycleFrames = 1024;

  PipeWireStream() = default;
  ~PipeWireStream() { Close(); }
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  // PipeWire's library is there and starts: a server may answer some day.
  static bool Installed();

  // Connects to the server and asks for a stream, which starts at rest. False, with nothing
  // held, where PipeWire is not installed or no server answers.
  bool Open();
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }
  // The server went away or refused the stream: close it and open anew.
  bool Broken() const { return broken_; }
  // Hands over the tones and wakes the stream; when the last of them will have been heard.
  double Play(const std::vector<Tone>& tones, double now);
  // Lets the stream rest: the server stops asking, and may suspend its sink.
  void Rest();
  // The stream was woken for tones but the server has not asked for a frame for `seconds`
  // (a server that connected and never answered, say).
  bool StalledFor(double seconds, double now) const;

 private:
  void SetActive(bool active);
  static void OnStateChanged(void* self, int old, int state, const char* error);
  static void OnProcess(void* self);

  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  pipewire::Hook hook_{};
  bool active_ = false;
  double wokenAt_ = 0;
  std::atomic<bool> broken_{false};

  ToneHandoff handoff_;
  std::atomic<double> askedAt_{0};  // when the server last asked for frames
  // The server's thread's own while the stream lives.
  ToneRenderer renderer_;
  std::int64_t rendered_ = 0;
};
