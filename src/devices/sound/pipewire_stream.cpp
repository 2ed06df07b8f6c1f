#include "devices/sound/pipewire_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/monotonic_clock.h"
#include "devices/sound/socket_file.h"

namespace {

// The library, the thread that speaks to the server and the context it speaks in: made the
// first time a server is in reach, kept for the process, so that looking for a server again
// is only a connection.
struct Client {
  PipeWireLibrary library;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
};

Client* client = nullptr;  // the sound thread's

Client& TheClient() {
  if (client == nullptr)
    client = [] {
      auto* made = new Client;  // never freed: the library's threads run until the process ends
      PipeWireLibrary& pw = made->library;
      if (!pw.loaded()) return made;
      made->loop = pw.newThreadLoop("quimble-sound", nullptr);
      if (made->loop == nullptr) return made;
      // As audio clients are: the library's thread that the server wakes each cycle asks for
      // real-time scheduling, where the system grants it.
      made->context = pw.newContext(pw.threadLoopGetLoop(made->loop),
                                    pw.newProperties("config.name", "client-rt.conf", nullptr), 0);
      if (made->context == nullptr) {
        made->context = pw.newContext(pw.threadLoopGetLoop(made->loop), nullptr, 0);
      }
      if (made->context != nullptr && pw.startThreadLoop(made->loop) < 0) made->context = nullptr;
      return made;
    }();
  return *client;
}

// The stream's one format, as the server's object notation spells it: mono 16-bit audio at
// the renderer's rate. Each property: key, flags, value size, value type, value, padding.
constexpr std::uint32_t kObject = 15, kFormatObject = 0x40003, kEnumFormat = 3;
constexpr std::uint32_t kId = 3, kInt = 4;
// clang-format off
const std::uint32_t kFormat[] = {
    128,     kObject, kFormatObject, kEnumFormat,
    1,       0, 4, kId,  1,                         0,  // media type: audio
    2,       0, 4, kId,  1,                         0,  // media subtype: raw
    0x10001, 0, 4, kId,  0x103,                     0,  // sample format: signed 16-bit, little end
    0x10003, 0, 4, kInt, ToneRenderer::kSampleRate, 0,  // rate
    0x10004, 0, 4, kInt, 1,                         0,  // channels
};
// clang-format on
static_assert(sizeof(kFormat) == 8 + 128, "the format object's size is its body's");

// Holds off the library's thread while the stream is changed from another.
class LoopLock {
 public:
  LoopLock() { TheClient().library.lock(TheClient().loop); }
  ~LoopLock() { TheClient().library.unlock(TheClient().loop); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;
};

}  // namespace

bool PipeWireStream::InReach() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  const std::string name = remote != nullptr && *remote != '\0' ? remote : "pipewire-0";
  if (name[0] == '/') return IsSocket(name);
  // The first of these that is set is where the library looks.
  for (const char* variable : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE"}) {
    const char* directory = std::getenv(variable);
    if (directory != nullptr && *directory != '\0')
      return IsSocket(std::string(directory) + "/" + name);
  }
  return false;
}

bool PipeWireStream::Installed() {
  return client == nullptr || client->context != nullptr;
}

std::unique_ptr<SoundStream> PipeWireStream::Open(double, std::function<void()> wake) {
  if (!InReach() || TheClient().context == nullptr) return nullptr;
  std::unique_ptr<PipeWireStream> stream(new PipeWireStream(std::move(wake)));
  if (!stream->Connect()) return nullptr;
  return stream;
}

bool PipeWireStream::Connect() {
  Client& client = TheClient();
  PipeWireLibrary& pw = client.library;
  static const pipewire::StreamEvents events = [] {
    pipewire::StreamEvents made{};
    made.version = pipewire::kStreamEventsVersion;
    made.stateChanged = OnStateChanged;
    made.process = OnProcess;
    return made;
  }();
  broken_ = false;
  active_ = false;
  {
    LoopLock hold;
    core_ = pw.connect(client.context, nullptr, 0);
    if (core_ != nullptr) {
      static const std::string latency =
          std::to_string(kCycleFrames) + "/" + std::to_string(ToneRenderer::kSampleRate);
      stream_ = pw.newStream(
          core_, "Quimble",
          pw.newProperties("media.type", "Audio", "media.category", "Playback", "media.role",
                           "Game", "node.latency", latency.c_str(), nullptr));
    }
    if (stream_ != nullptr) {
      pw.addStreamListener(stream_, &hook_, &events, this);
      const void* params[] = {kFormat};
      // At rest until the first tone: an idle stream would keep the sink up.
      const int flags = pipewire::kFlagAutoconnect | pipewire::kFlagInactive |
                        pipewire::kFlagMapBuffers | pipewire::kFlagRealtimeProcess;
      broken_ = pw.connectStream(stream_, pipewire::kDirectionOutput, pipewire::kAnyTarget, flags,
                                 params, 1) < 0;
    }
  }
  return stream_ != nullptr && !broken_;
}

PipeWireStream::~PipeWireStream() {
  if (core_ == nullptr) return;
  LoopLock hold;
  PipeWireLibrary& pw = TheClient().library;
  if (stream_ != nullptr) pw.destroyStream(stream_);
  pw.disconnect(core_);
}

double PipeWireStream::Play(const std::vector<Tone>& tones, double now) {
  double heardBy = now;
  for (const Tone& tone : tones) {
    tones_.Hand(tone);
    // Right after the tone before it, or where rendering has got to if it came late.
    heardBy = std::max(heardBy, std::max(now, tone.start) + (tone.end - tone.start));
  }
  if (!active_) {
    tones_.Wake();
    SetActive(true);
    wokenAt_ = now;
  }
  return heardBy;
}

double PipeWireStream::Service(double now) {
  if (away_.Back(now)) wokenAt_ = now;  // the server is judged afresh
  return now + kWatchSeconds;
}

void PipeWireStream::Rest(double) {
  if (active_) SetActive(false);
}

void PipeWireStream::SetActive(bool active) {
  LoopLock hold;
  TheClient().library.setActive(stream_, active);
  active_ = active;
}

bool PipeWireStream::Failed(double now) const {
  // A stream at work is asked for frames every cycle, tones or none.
  return broken_ || (active_ && now - std::max(wokenAt_, askedAt_.load()) > kStallSeconds);
}

void PipeWireStream::OnStateChanged(void* self, int old, int state, const char*) {
  auto* stream = static_cast<PipeWireStream*>(self);
  if (state == pipewire::kStateError || (state == pipewire::kStateUnconnected && old != state)) {
    stream->broken_ = true;
    if (stream->wake_) stream->wake_();
  }
}

// In the server's thread, once a cycle.
void PipeWireStream::OnProcess(void* self) {
  auto* stream = static_cast<PipeWireStream*>(self);
  PipeWireLibrary& pw = TheClient().library;
  pipewire::Buffer* buffer = pw.dequeueBuffer(stream->stream_);
  if (buffer == nullptr) return;
  pipewire::Data& data = buffer->buffer->datas[0];
  if (data.data != nullptr) {
    std::uint64_t frames = data.maxSize / sizeof(std::int16_t);
    if (buffer->requested > 0 && buffer->requested < frames) frames = buffer->requested;
    const double now = MonotonicNow();
    stream->tones_.Cycle(now, static_cast<std::int16_t*>(data.data), frames);
    stream->askedAt_ = now;
    data.chunk->offset = 0;
    data.chunk->stride = sizeof(std::int16_t);
    data.chunk->size = static_cast<std::uint32_t>(frames * sizeof(std::int16_t));
  }
  pw.queueBuffer(stream->stream_, buffer);
}
