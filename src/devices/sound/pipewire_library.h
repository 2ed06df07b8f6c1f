// The few functions of PipeWire's client library that one playback stream needs, loaded at run
// time like ALSA's, with the handful of its structures they pass (its stable ABI), so that the
// game builds without PipeWire's headers and starts where PipeWire is not installed.
#pragma once

#include <cstddef>
#include <cstdint>

struct pw_thread_loop;
struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_properties;

namespace pipewire {

struct Chunk {
  std::uint32_t offset;
  std::uint32_t size;
  std::int32_t stride;
  std::int32_t flags;
};

struct Data {
  std::uint32_t type;
  std::uint32_t flags;
  std::int64_t fd;
  std::uint32_t mapOffset;
  std::uint32_t maxSize;
  void* data;
  Chunk* chunk;
};

struct SpaBuffer {
  std::uint32_t metaCount;
  std::uint32_t dataCount;
  void* metas;
  Data* datas;
};

struct Buffer {
  SpaBuffer* buffer;
  void* userData;
  std::uint64_t size;
  std::uint64_t requested;  // frames the server wants this cycle; 0 when it does not say
};

// Where a listener is kept in the stream's list; the stream owns its contents.
struct Hook {
  void* link[2];
  const void* functions;
  void* data;
  void (*removed)(Hook*);
  void* priv;
};

struct StreamEvents {
  std::uint32_t version;
  void (*destroy)(void* data);
  void (*stateChanged)(void* data, int old, int state, const char* error);
  void (*controlInfo)(void* data, std::uint32_t id, const void* control);
  void (*ioChanged)(void* data, std::uint32_t id, void* area, std::uint32_t size);
  void (*paramChanged)(void* data, std::uint32_t id, const void* param);
  void (*addBuffer)(void* data, Buffer* buffer);
  void (*removeBuffer)(void* data, Buffer* buffer);
  void (*process)(void* data);
  void (*drained)(void* data);
  void (*command)(void* data, const void* command);
  void (*triggerDone)(void* data);
};

constexpr std::uint32_t kStreamEventsVersion = 2;
constexpr int kStateError = -1;
constexpr int kStateUnconnected = 0;
constexpr int kDirectionOutput = 1;
constexpr std::uint32_t kAnyTarget = 0xffffffffu;
constexpr int kFlagAutoconnect = 1 << 0;
constexpr int kFlagInactive = 1 << 1;
constexpr int kFlagMapBuffers = 1 << 2;
constexpr int kFlagRealtimeProcess = 1 << 4;

}  // namespace pipewire

class PipeWireLibrary {
 public:
  // Loads libpipewire-0.3.so.0, starts it and silences its log, which would write over the
  // screen. Empty (loaded() false) when the library or any function is missing.
  PipeWireLibrary();
  PipeWireLibrary(const PipeWireLibrary&) = delete;
  PipeWireLibrary& operator=(const PipeWireLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  pw_thread_loop* (*newThreadLoop)(const char* name, const void* properties) = nullptr;
  pw_loop* (*threadLoopGetLoop)(pw_thread_loop* loop) = nullptr;
  int (*startThreadLoop)(pw_thread_loop* loop) = nullptr;
  void (*lock)(pw_thread_loop* loop) = nullptr;
  void (*unlock)(pw_thread_loop* loop) = nullptr;
  pw_context* (*newContext)(pw_loop* loop, pw_properties* properties, std::size_t size) = nullptr;
  pw_core* (*connect)(pw_context* context, pw_properties* properties, std::size_t size) = nullptr;
  int (*disconnect)(pw_core* core) = nullptr;
  pw_properties* (*newProperties)(const char* key, ...) = nullptr;
  pw_stream* (*newStream)(pw_core* core, const char* name, pw_properties* properties) = nullptr;
  void (*addStreamListener)(pw_stream* stream, pipewire::Hook* hook,
                            const pipewire::StreamEvents* events, void* data) = nullptr;
  int (*connectStream)(pw_stream* stream, int direction, std::uint32_t target, int flags,
                       const void** params, std::uint32_t count) = nullptr;
  void (*destroyStream)(pw_stream* stream) = nullptr;
  int (*setActive)(pw_stream* stream, bool active) = nullptr;
  pipewire::Buffer* (*dequeueBuffer)(pw_stream* stream) = nullptr;
  int (*queueBuffer)(pw_stream* stream, pipewire::Buffer* buffer) = nullptr;

 private:
  void* handle_ = nullptr;
};
