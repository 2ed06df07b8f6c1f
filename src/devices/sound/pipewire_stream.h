// One playback stream on a PipeWire server, spoken to in its own protocol. The server asks for
// frames each cycle of its graph, in a thread of its library that it may run in real time, and
// they are rendered from the tones right then: nothing is queued ahead, so a tone is heard a
// cycle after it is given, and a busy machine does not break it (RealtimeTones: that thread
// takes no lock and allocates nothing, and keeps to the clock).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "console/tone_queue.h"
#include "devices/sound/pipewire_library.h"
#include "devices/sound/realtime_tones.h"
#include "devices/sound/sound_stream.h"

class PipeWireStream : public SoundStream {
 public:
  // Frames asked for a cycle of the server's graph: about 21 ms, the server's own default.
  // Half of it breaks long tones on a busy machine, a cycle's work coming late.
  static constexpr int kCycleFrames = 1024;
  // How often the sound thread looks at a playing stream that the server feeds itself.
  static constexpr double kWatchSeconds = 0.25;

  // The server's socket: PIPEWIRE_REMOTE, in PIPEWIRE_RUNTIME_DIR or XDG_RUNTIME_DIR.
  static bool InReach();
  // False once PipeWire's library was looked for and is missing.
  static bool Installed();
  // Connects to the server and asks for a stream, which starts at rest; null where no server
  // answers.
  static std::unique_ptr<SoundStream> Open(double now, std::function<void()> wake);

  ~PipeWireStream() override;
  double Play(const std::vector<Tone>& tones, double now) override;
  double Service(double now) override;
  void Rest(double now) override;
  bool Failed(double now) const override;

 private:
  explicit PipeWireStream(std::function<void()> wake) : wake_(std::move(wake)) {}
  bool Connect();
  void SetActive(bool active);
  static void OnStateChanged(void* self, int old, int state, const char* error);
  static void OnProcess(void* self);

  std::function<void()> wake_;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  pipewire::Hook hook_{};
  bool active_ = false;
  double wokenAt_ = 0;  // activated, or judged afresh: a stall counts from here at the soonest
  AwayWatch away_;
  std::atomic<bool> broken_{false};

  RealtimeTones tones_;
  std::atomic<double> askedAt_{0};  // when the server last asked for frames
};
