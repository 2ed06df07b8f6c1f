// The few functions of PulseAudio's client library that one playback stream needs, loaded at
// run time like ALSA's, with the few structures and numbers they pass (its stable ABI), so that
// the game builds without PulseAudio's headers and starts where it is not installed.
#pragma once

#include <cstddef>
#include <cstdint>

struct pa_threaded_mainloop;
struct pa_mainloop_api;
struct pa_context;
struct pa_stream;
struct pa_operation;

namespace pulse {

struct SampleSpec {
  int format;
  std::uint32_t rate;
  std::uint8_t channels;
};

struct BufferAttributes {
  std::uint32_t maxLength;
  std::uint32_t targetLength;
  std::uint32_t prebuffer;
  std::uint32_t minimumRequest;
  std::uint32_t fragmentSize;
};

// What the server says of itself: its first fields, the only ones read.
struct ServerInfo {
  const char* userName;
  const char* hostName;
  const char* serverVersion;
  const char* serverName;
};

// What the server last said of the stream's progress: its first fields, up to the ones read.
struct TimingInfo {
  std::int64_t timestampSeconds;  // a struct timeval
  std::int64_t timestampMicroseconds;
  int synchronizedClocks;
  std::uint64_t sinkMicroseconds;
  std::uint64_t sourceMicroseconds;
  std::uint64_t transportMicroseconds;
  int playing;
  int writeIndexCorrupt;
  std::int64_t writeIndex;
  int readIndexCorrupt;
  std::int64_t readIndex;  // bytes the server has read from the stream
};

constexpr int kFormatS16LE = 3;
constexpr std::uint32_t kServerDefault = 0xffffffffu;
constexpr int kNoAutospawn = 1;
constexpr int kContextReady = 4;
constexpr int kContextFailed = 5;
constexpr int kContextTerminated = 6;
constexpr int kStreamReady = 2;
constexpr int kStreamFailed = 3;
constexpr int kStreamTerminated = 4;
// Asks the server for data by the minimum request, and sets its sink's latency by it, as a
// fragment-based device would.
constexpr int kEarlyRequests = 0x4000;
constexpr int kSeekRelative = 0;
constexpr int kSeekRelativeOnRead = 2;

}  // namespace pulse

class PulseAudioLibrary {
 public:
  // Loads libpulse.so.0. Empty (loaded() false) when the library or any function is missing.
  PulseAudioLibrary();
  PulseAudioLibrary(const PulseAudioLibrary&) = delete;
  PulseAudioLibrary& operator=(const PulseAudioLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  pa_threaded_mainloop* (*newThreadedMainloop)() = nullptr;
  int (*startThreadedMainloop)(pa_threaded_mainloop* loop) = nullptr;
  void (*lock)(pa_threaded_mainloop* loop) = nullptr;
  void (*unlock)(pa_threaded_mainloop* loop) = nullptr;
  pa_mainloop_api* (*mainloopApi)(pa_threaded_mainloop* loop) = nullptr;
  pa_context* (*newContext)(pa_mainloop_api* api, const char* name) = nullptr;
  int (*connect)(pa_context* context, const char* server, int flags, const void* spawn) = nullptr;
  int (*contextState)(const pa_context* context) = nullptr;
  pa_operation* (*serverInfo)(pa_context* context,
                              void (*callback)(pa_context*, const pulse::ServerInfo*, void*),
                              void* data) = nullptr;
  void (*disconnect)(pa_context* context) = nullptr;
  void (*unrefContext)(pa_context* context) = nullptr;
  pa_stream* (*newStream)(pa_context* context, const char* name, const pulse::SampleSpec* spec,
                          const void* channelMap) = nullptr;
  void (*setWriteCallback)(pa_stream* stream, void (*callback)(pa_stream*, std::size_t, void*),
                           void* data) = nullptr;
  int (*connectPlayback)(pa_stream* stream, const char* device,
                         const pulse::BufferAttributes* attributes, int flags, const void* volume,
                         pa_stream* syncWith) = nullptr;
  int (*streamState)(const pa_stream* stream) = nullptr;
  std::size_t (*writableSize)(const pa_stream* stream) = nullptr;
  int (*write)(pa_stream* stream, const void* data, std::size_t bytes, void (*freeData)(void*),
               std::int64_t offset, int seek) = nullptr;
  pa_operation* (*cork)(pa_stream* stream, int corked, void (*done)(pa_stream*, int, void*),
                        void* data) = nullptr;
  pa_operation* (*updateTimingInfo)(pa_stream* stream, void (*done)(pa_stream*, int, void*),
                                    void* data) = nullptr;
  const pulse::TimingInfo* (*timingInfo)(pa_stream* stream) = nullptr;
  void (*setContextStateCallback)(pa_context* context, void (*callback)(pa_context*, void*),
                                  void* data) = nullptr;
  void (*setStreamStateCallback)(pa_stream* stream, void (*callback)(pa_stream*, void*),
                                 void* data) = nullptr;
  void (*unrefOperation)(pa_operation* operation) = nullptr;
  int (*disconnectStream)(pa_stream* stream) = nullptr;
  void (*unrefStream)(pa_stream* stream) = nullptr;

 private:
  void* handle_ = nullptr;
};
