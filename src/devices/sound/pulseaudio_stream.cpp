#include "devices/sound/pulseaudio_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devices/monotonic_clock.h"
#include "devices/sound/tone_renderer.h"

namespace {

constexpr int kRate = ToneRenderer::kSampleRate;
constexpr std::uint32_t kFrameBytes = sizeof(std::int16_t);

// The library and the thread that speaks to the server: made the first time a stream is asked
// for, kept for the process, so that looking for a server again is only a connection.
struct Client {
  PulseAudioLibrary library;
  pa_threaded_mainloop* loop = nullptr;
};

Client& TheClient() {
  static Client* const client = [] {
    auto* made = new Client;  // never freed: the library's thread runs until the process ends
    if (!made->library.loaded()) return made;
    made->loop = made->library.newThreadedMainloop();
    if (made->loop != nullptr && made->library.startThreadedMainloop(made->loop) < 0) {
      made->loop = nullptr;
    }
    return made;
  }();
  return *client;
}

// Holds off the library's thread while the stream is looked at or changed from another.
class LoopLock {
 public:
  LoopLock() { TheClient().library.lock(TheClient().loop); }
  ~LoopLock() { TheClient().library.unlock(TheClient().loop); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;
};

}  // namespace

std::string PulseAudioStream::ServerInReach() {
  const char* named = std::getenv("PULSE_SERVER");
  if (named != nullptr && *named != '\0') return named;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return "";
  const std::string socket = std::string(runtime) + "/pulse/native";
  struct stat about {};
  if (stat(socket.c_str(), &about) != 0 || !S_ISSOCK(about.st_mode)) return "";
  return "unix:" + socket;
}

bool PulseAudioStream::Installed() {
  return TheClient().loop != nullptr;
}

bool PulseAudioStream::Open(double now) {
  // The library and its thread only where a server is in reach.
  const std::string server = ServerInReach();
  if (server.empty() || !Installed()) return false;
  PulseAudioLibrary& pa = TheClient().library;
  const double deadline = now + kConnectSeconds;
  {
    LoopLock hold;
    context_ = pa.newContext(pa.mainloopApi(TheClient().loop), "Quimble");
    if (context_ != nullptr &&
        pa.connect(context_, server.c_str(), pulse::kNoAutospawn, nullptr) < 0) {
      pa.unrefContext(context_);
      context_ = nullptr;
    }
  }
  if (context_ == nullptr) return false;
  if (!WaitUntil(&PulseAudioStream::ContextSettled, deadline) ||
      pa.contextState(context_) != pulse::kContextReady) {
    Close();
    return false;
  }
  serverKnown_ = false;
  {
    LoopLock hold;
    // What the server is, asked first: the server answers in order, before the stream.
    pa_operation* asked = pa.serverInfo(context_, OnServerInfo, this);
    if (asked != nullptr) pa.unrefOperation(asked);
    const pulse::SampleSpec spec{pulse::kFormatS16LE, kRate, 1};
    stream_ = asked != nullptr ? pa.newStream(context_, "Quimble", &spec, nullptr) : nullptr;
    if (stream_ != nullptr) {
      pa.setWriteCallback(stream_, OnRequest, this);
      // Playing starts as soon as a request's worth is there, and again so after the stream
      // ran dry.
      const pulse::BufferAttributes attributes{pulse::kServerDefault, kTargetFrames * kFrameBytes,
                                               kRequestFrames * kFrameBytes,
                                               kRequestFrames * kFrameBytes, pulse::kServerDefault};
      if (pa.connectPlayback(stream_, nullptr, &attributes, pulse::kEarlyRequests, nullptr,
                             nullptr) < 0) {
        pa.unrefStream(stream_);
        stream_ = nullptr;
      }
    }
  }
  if (stream_ == nullptr || !WaitUntil(&PulseAudioStream::StreamSettled, deadline) ||
      pa.streamState(stream_) != pulse::kStreamReady || !serverKnown_) {
    Close();  // an answer still on its way is dropped with the connection
    return false;
  }
  corked_ = false;
  wokenAt_ = playedBy_ = now;
  return true;
}

bool PulseAudioStream::WaitUntil(bool (PulseAudioStream::*settled)() const, double deadline) const {
  for (;;) {
    {
      LoopLock hold;
      if ((this->*settled)()) return true;
    }
    if (MonotonicNow() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool PulseAudioStream::ContextSettled() const {
  const int state = TheClient().library.contextState(context_);
  return state == pulse::kContextReady || state == pulse::kContextFailed ||
         state == pulse::kContextTerminated;
}

bool PulseAudioStream::StreamSettled() const {
  const int state = TheClient().library.streamState(stream_);
  return state == pulse::kStreamReady || state == pulse::kStreamFailed ||
         state == pulse::kStreamTerminated;
}

void PulseAudioStream::Close() {
  if (context_ == nullptr) return;
  {
    LoopLock hold;
    PulseAudioLibrary& pa = TheClient().library;
    if (stream_ != nullptr) {
      pa.setWriteCallback(stream_, nullptr, nullptr);
      pa.disconnectStream(stream_);
      pa.unrefStream(stream_);
    }
    pa.disconnect(context_);
    pa.unrefContext(context_);
  }
  stream_ = nullptr;
  context_ = nullptr;
}

bool PulseAudioStream::Broken() const {
  LoopLock hold;
  PulseAudioLibrary& pa = TheClient().library;
  return pa.contextState(context_) != pulse::kContextReady ||
         pa.streamState(stream_) != pulse::kStreamReady;
}

bool PulseAudioStream::StalledFor(double seconds, double now) const {
  return !corked_ && now - std::max({wokenAt_, playedBy_, requestedAt_.load()}) > seconds;
}

std::int64_t PulseAudioStream::Wanted() const {
  std::size_t bytes = 0;
  {
    LoopLock hold;
    bytes = TheClient().library.writableSize(stream_);
  }
  if (bytes == static_cast<std::size_t>(-1)) return 0;  // gone: Broken says so
  return static_cast<std::int64_t>(bytes / kFrameBytes);
}

bool PulseAudioStream::Write(const std::int16_t* samples, std::size_t frames, bool next,
                             double now) {
  int result = 0;
  {
    LoopLock hold;
    result = TheClient().library.write(stream_, samples, frames * kFrameBytes, nullptr, 0,
                                       next ? pulse::kSeekRelativeOnRead : pulse::kSeekRelative);
  }
  playedBy_ = (next ? now : std::max(playedBy_, now)) + static_cast<double>(frames) / kRate;
  return result == 0;
}

void PulseAudioStream::SetCorked(bool corked, double now) {
  if (corked == corked_) return;
  {
    LoopLock hold;
    PulseAudioLibrary& pa = TheClient().library;
    pa_operation* operation = pa.cork(stream_, corked ? 1 : 0, nullptr, nullptr);
    if (operation != nullptr) pa.unrefOperation(operation);
  }
  corked_ = corked;
  if (!corked) wokenAt_ = playedBy_ = now;
}

// In the library's thread, once the server has said what it is.
void PulseAudioStream::OnServerInfo(pa_context*, const pulse::ServerInfo* info, void* self) {
  auto* stream = static_cast<PulseAudioStream*>(self);
  stream->rewinds_ = info == nullptr || info->serverName == nullptr ||
                     std::strstr(info->serverName, "PipeWire") == nullptr;
  stream->serverKnown_ = true;
}

// In the library's thread, whenever the server asks for more.
void PulseAudioStream::OnRequest(pa_stream*, std::size_t, void* self) {
  static_cast<PulseAudioStream*>(self)->requestedAt_ = MonotonicNow();
}
