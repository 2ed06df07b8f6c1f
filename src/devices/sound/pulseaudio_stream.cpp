#include "devices/sound/pulseaudio_stream.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "devices/monotonic_clock.h"
#include "devices/sound/socket_file.h"

namespace {

constexpr std::uint32_t kFrameBytes = sizeof(std::int16_t);

// The library and the thread that speaks to the server: made the first time a server is in
// reach, kept for the process, so that looking for a server again is only a connection.
struct Client {
  PulseAudioLibrary library;
  pa_threaded_mainloop* loop = nullptr;
};

Client* client = nullptr;  // the sound thread's

Client& TheClient() {
  if (client == nullptr) {
    client = new Client;  // never freed: the library's thread runs until the process ends
    if (client->library.loaded()) {
      client->loop = client->library.newThreadedMainloop();
      if (client->loop != nullptr && client->library.startThreadedMainloop(client->loop) < 0) {
        client->loop = nullptr;
      }
    }
  }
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

// One of PULSE_SERVER's servers is worth asking: a local socket that is there, or any other
// kind (a host, tcp:), which only a connection can tell.
bool AnyWorthAsking(const std::string& servers) {
  for (std::size_t at = servers.find_first_not_of(" \t\n"); at != std::string::npos;
       at = servers.find_first_not_of(" \t\n", at)) {
    const std::size_t end = servers.find_first_of(" \t\n", at);
    std::string server = servers.substr(at, end - at);
    at = end;
    if (server.rfind("{", 0) == 0) server = server.substr(server.find('}') + 1);  // {machine}
    if (server.rfind("unix:", 0) == 0) server = server.substr(5);
    if (server.empty()) continue;
    if (server[0] != '/' || IsSocket(server)) return true;
  }
  return false;
}

}  // namespace

std::string PulseAudioStream::ServerInReach() {
  const char* named = std::getenv("PULSE_SERVER");
  if (named != nullptr && *named != '\0') return AnyWorthAsking(named) ? named : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return "";
  const std::string socket = std::string(runtime) + "/pulse/native";
  return IsSocket(socket) ? "unix:" + socket : "";
}

bool PulseAudioStream::Installed() {
  return client == nullptr || client->loop != nullptr;
}

std::unique_ptr<SoundStream> PulseAudioStream::Open(double now, std::function<void()> wake) {
  // The library and its thread only where a server is in reach.
  const std::string server = ServerInReach();
  if (server.empty() || TheClient().loop == nullptr) return nullptr;
  std::unique_ptr<PulseAudioStream> stream(new PulseAudioStream(std::move(wake)));
  if (!stream->Connect(server, now)) return nullptr;
  return stream;
}

bool PulseAudioStream::Connect(const std::string& server, double now) {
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
    return false;
  }
  {
    LoopLock hold;
    // What the server is, asked first: the server answers in order, before the stream.
    pa_operation* asked = pa.serverInfo(context_, OnServerInfo, this);
    if (asked != nullptr) pa.unrefOperation(asked);
    const pulse::SampleSpec spec{pulse::kFormatS16LE, PushedTones::kRate, 1};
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
    return false;  // an answer still on its way is dropped with the connection
  }
  {
    // From here on a connection or a stream that ends says so at once, resting or not.
    LoopLock hold;
    pa.setContextStateCallback(context_, OnContextState, this);
    pa.setStreamStateCallback(stream_, OnStreamState, this);
    broken_ = pa.contextState(context_) != pulse::kContextReady ||
              pa.streamState(stream_) != pulse::kStreamReady;  // ended before they were set
  }
  wokenAt_ = now;
  progressAt_ = now;
  tones_.HeardNow(now);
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

PulseAudioStream::~PulseAudioStream() {
  if (context_ == nullptr) return;
  LoopLock hold;
  PulseAudioLibrary& pa = TheClient().library;
  pa.setContextStateCallback(context_, nullptr, nullptr);
  if (stream_ != nullptr) {
    pa.setStreamStateCallback(stream_, nullptr, nullptr);
    pa.setWriteCallback(stream_, nullptr, nullptr);
    pa.disconnectStream(stream_);
    pa.unrefStream(stream_);
  }
  pa.disconnect(context_);
  pa.unrefContext(context_);
}

double PulseAudioStream::Play(const std::vector<Tone>& tones, double now) {
  SetCorked(false, now);
  // A tone after silence takes the place of the silence the server holds, once the last
  // tone has surely been heard; one that joins the last never does. What is written next is
  // where the clock is, after a stop too: Add skips to it, once it has placed the tones.
  const bool joins = tones_.Joins(tones.front());
  toneAfterSilence_ =
      tones_.endOfTones() < tones_.WritingFrom(now) && now >= lastToneHeardBy_ && !joins;
  const bool anyShort = std::any_of(tones.begin(), tones.end(), [](const Tone& tone) {
    return tone.end - tone.start < kShortToneSeconds;
  });
  std::int64_t lead = PushedTones::kNoLead;
  if (toneAfterSilence_) {
    lead = rewinds_ || !anyShort ? 0 : kLeadFrames;
    runWithoutLead_ = !rewinds_ && !anyShort;
  } else if (runWithoutLead_ && joins && anyShort) {
    runWithoutLead_ = false;
    const std::int64_t again = tones_.LengthenLast(kLeadFrames, now, kServerReadAheadSeconds);
    if (again > 0) writeAgain_ += again;
  }
  for (const Tone& tone : tones) lastToneEnds_ = std::max(lastToneEnds_, tone.end);
  return tones_.Add(tones, now, lead);
}

// The tones whole, as far as they are known; after them, silence as far as the server asks
// once it holds nothing else, so that the next tone, whether it joins the last or follows the
// silence, never cuts into one. A server that puts a late tone in place gets no silence
// before the last tone has ended on the console's clock: until then a tone may still come to
// join it, late on a busy machine.
double PulseAudioStream::Service(double now) {
  const double next = now + kPeriodSeconds;
  if (broken_) return next;
  if (away_.Back(now)) wokenAt_ = now;  // the server is judged afresh
  tones_.KeepToClock(now);
  AskProgress(now);
  if (now - std::max(wokenAt_, progressAt_.load()) > kHoldBackSeconds) return next;
  std::int64_t frames = tones_.endOfTones() - tones_.written();
  if (frames > 0) {
    // Heard by then at the latest: after what the server holds before it, and its cycle.
    const std::int64_t before = toneAfterSilence_ ? 0 : Queued();
    lastToneHeardBy_ =
        now + static_cast<double>(before + frames + kRequestFrames) / PushedTones::kRate;
  } else if (Queued() < PushedTones::FramesIn(kLowSeconds) && (!rewinds_ || now >= lastToneEnds_)) {
    frames = Wanted();
  }
  if (frames <= 0) return next;
  if (toneAfterSilence_) tones_.HeardNow(now);
  if (!Write(tones_.Render(frames), toneAfterSilence_, writeAgain_)) {
    broken_ = true;
    return next;
  }
  toneAfterSilence_ = false;
  writeAgain_ = 0;
  tones_.Wrote(frames);
  return next;
}

void PulseAudioStream::Rest(double now) {
  SetCorked(true, now);
  tones_.DropUnwritten();
  writeAgain_ = 0;
  runWithoutLead_ = false;
}

bool PulseAudioStream::Failed(double now) const {
  // Stalled: playing, and the server has neither asked for frames nor read further for a
  // while, however much it was given meanwhile.
  return broken_ || (!corked_ && now - std::max(wokenAt_, progressAt_.load()) > kStallSeconds);
}

std::int64_t PulseAudioStream::Wanted() const {
  std::size_t bytes = 0;
  {
    LoopLock hold;
    bytes = TheClient().library.writableSize(stream_);
  }
  if (bytes == static_cast<std::size_t>(-1)) return 0;  // gone: the state callbacks say so
  return static_cast<std::int64_t>(bytes / kFrameBytes);
}

bool PulseAudioStream::Write(const std::vector<std::int16_t>& samples, bool inPlaceOfSilence,
                             std::int64_t again) {
  LoopLock hold;
  return TheClient().library.write(
             stream_, samples.data(), samples.size() * kFrameBytes, nullptr,
             inPlaceOfSilence ? 0 : -again * static_cast<std::int64_t>(kFrameBytes),
             inPlaceOfSilence ? pulse::kSeekRelativeOnRead : pulse::kSeekRelative) == 0;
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
  if (corked) return;
  wokenAt_ = now;
  tones_.HeardNow(now);
}

// A server holding a long tone asks for nothing until it has nearly played it: it is asked how
// far it has read instead, and a server that stopped does not answer.
void PulseAudioStream::AskProgress(double now) {
  if (corked_ || now - progressAt_.load() < kAskProgressSeconds) return;
  LoopLock hold;
  if (progressAsked_) return;
  PulseAudioLibrary& pa = TheClient().library;
  pa_operation* asked = pa.updateTimingInfo(stream_, OnProgress, this);
  if (asked == nullptr) return;
  pa.unrefOperation(asked);
  progressAsked_ = true;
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
  static_cast<PulseAudioStream*>(self)->progressAt_ = MonotonicNow();
}

// In the library's thread, when the server says how far it has read.
void PulseAudioStream::OnProgress(pa_stream* s, int success, void* self) {
  auto* stream = static_cast<PulseAudioStream*>(self);
  stream->progressAsked_ = false;
  const pulse::TimingInfo* timing = success ? TheClient().library.timingInfo(s) : nullptr;
  if (timing == nullptr || timing->readIndexCorrupt) return;
  if (timing->readIndex != stream->readIndex_) stream->progressAt_ = MonotonicNow();
  stream->readIndex_ = timing->readIndex;
}

// In the library's thread: the connection or the stream changed state, which for a stream
// that was ready means it ended.
void PulseAudioStream::OnContextState(pa_context* context, void* self) {
  auto* stream = static_cast<PulseAudioStream*>(self);
  if (TheClient().library.contextState(context) == pulse::kContextReady) return;
  stream->broken_ = true;
  stream->wake_();
}

void PulseAudioStream::OnStreamState(pa_stream* s, void* self) {
  auto* stream = static_cast<PulseAudioStream*>(self);
  if (TheClient().library.streamState(s) == pulse::kStreamReady) return;
  stream->broken_ = true;
  stream->wake_();
}
