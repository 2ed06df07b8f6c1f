/*
 * Binds libpulse at run time, all or nothing: the constructor opens the library, looks up each
 * function by name into its member pointer, and keeps the handle only if every lookup succeeded.
 */
#include "devices/sound/pulseaudio_library.h"

#include <dlfcn.h>

#include "devices/library_symbol.h"

PulseAudioLibrary::PulseAudioLibrary() {
  // RTLD_NOW resolves the library's own symbols here, so one that cannot be resolved fails the
  // load and not a later call; RTLD_LOCAL keeps its names from other libraries.
  void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return;
  // The chain stops at the first name not found, leaving later pointers null. Nothing checks a
  // member's signature against the library, so it must match by hand.
  const bool complete =
      FindSymbol(handle, "pa_threaded_mainloop_new", newThreadedMainloop) &&
      FindSymbol(handle, "pa_threaded_mainloop_start", startThreadedMainloop) &&
      FindSymbol(handle, "pa_threaded_mainloop_lock", lock) &&
      FindSymbol(handle, "pa_threaded_mainloop_unlock", unlock) &&
      FindSymbol(handle, "pa_threaded_mainloop_get_api", mainloopApi) &&
      FindSymbol(handle, "pa_context_new", newContext) &&
      FindSymbol(handle, "pa_context_connect", connect) &&
      FindSymbol(handle, "pa_context_get_state", contextState) &&
      FindSymbol(handle, "pa_context_get_server_info", serverInfo) &&
      FindSymbol(handle, "pa_context_disconnect", disconnect) &&
      FindSymbol(handle, "pa_context_unref", unrefContext) &&
      FindSymbol(handle, "pa_stream_new", newStream) &&
      FindSymbol(handle, "pa_stream_set_write_callback", setWriteCallback) &&
      FindSymbol(handle, "pa_stream_connect_playback", connectPlayback) &&
      FindSymbol(handle, "pa_stream_get_state", streamState) &&
      FindSymbol(handle, "pa_stream_writable_size", writableSize) &&
      FindSymbol(handle, "pa_stream_write", write) && FindSymbol(handle, "pa_stream_cork", cork) &&
      FindSymbol(handle, "pa_stream_update_timing_info", updateTimingInfo) &&
      FindSymbol(handle, "pa_stream_get_timing_info", timingInfo) &&
      FindSymbol(handle, "pa_context_set_state_callback", setContextStateCallback) &&
      FindSymbol(handle, "pa_stream_set_state_callback", setStreamStateCallback) &&
      FindSymbol(handle, "pa_operation_unref", unrefOperation) &&
      FindSymbol(handle, "pa_stream_disconnect", disconnectStream) &&
      FindSymbol(handle, "pa_stream_unref", unrefStream);
  if (!complete) {
    dlclose(handle);
    return;
  }
  // Set last, since loaded() tests only this. It is never closed: the library's thread runs until
  // the process ends.
  handle_ = handle;
}
