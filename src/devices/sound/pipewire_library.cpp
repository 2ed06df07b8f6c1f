/*
 * Binds PipeWire's client library in one pass: open it, look up every function, start it, silence
 * its log, and only then record the handle that loaded() tests. Nothing closes the library after a
 * success, so the pointers stay valid for the rest of the process.
 */
#include "devices/sound/pipewire_library.h"

#include <dlfcn.h>

#include "devices/library_symbol.h"

PipeWireLibrary::PipeWireLibrary() {
  // RTLD_NOW resolves the library's own references here, so a broken installation fails at this
  // call and not in the middle of playing.
  void* handle = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return;
  void (*init)(int* argc, char*** argv) = nullptr;
  void (*setLogLevel)(int level) = nullptr;
  // The two local pointers are used only in this constructor, but a library without them is
  // refused like any other incomplete one.
  const bool complete = FindSymbol(handle, "pw_init", init) &&
                        FindSymbol(handle, "pw_log_set_level", setLogLevel) &&
                        FindSymbol(handle, "pw_thread_loop_new", newThreadLoop) &&
                        FindSymbol(handle, "pw_thread_loop_get_loop", threadLoopGetLoop) &&
                        FindSymbol(handle, "pw_thread_loop_start", startThreadLoop) &&
                        FindSymbol(handle, "pw_thread_loop_lock", lock) &&
                        FindSymbol(handle, "pw_thread_loop_unlock", unlock) &&
                        FindSymbol(handle, "pw_context_new", newContext) &&
                        FindSymbol(handle, "pw_context_connect", connect) &&
                        FindSymbol(handle, "pw_core_disconnect", disconnect) &&
                        FindSymbol(handle, "pw_properties_new", newProperties) &&
                        FindSymbol(handle, "pw_stream_new", newStream) &&
                        FindSymbol(handle, "pw_stream_add_listener", addStreamListener) &&
                        FindSymbol(handle, "pw_stream_connect", connectStream) &&
                        FindSymbol(handle, "pw_stream_destroy", destroyStream) &&
                        FindSymbol(handle, "pw_stream_set_active", setActive) &&
                        FindSymbol(handle, "pw_stream_dequeue_buffer", dequeueBuffer) &&
                        FindSymbol(handle, "pw_stream_queue_buffer", queueBuffer);
  if (!complete) {
    dlclose(handle);
    return;
  }
  // pw_init has to run before the library's other functions; it accepts null for both arguments.
  init(nullptr, nullptr);
  setLogLevel(0);  // none: a missing server is not worth a word on the screen
  handle_ = handle;
}
