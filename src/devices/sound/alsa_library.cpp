/*
 * Binds libasound at run time and checks the configuration files it would read. The constructor
 * looks up each function by name and sets the handle last, so loaded() reports true only for a
 * full set. A caller tests loaded() and AlsaConfigurationIsPlain() before it opens a device.
 */
#include "devices/sound/alsa_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "devices/library_symbol.h"

namespace {

using ErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                              const char* format, ...);

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// stat follows links, so a link is judged by its target. A path that cannot be examined counts as
// absent.
bool PlainOrAbsent(const std::string& path) {
  struct stat about {};
  return stat(path.c_str(), &about) != 0 || S_ISREG(about.st_mode) || S_ISDIR(about.st_mode);
}

}  // namespace

bool AlsaConfigurationIsPlain() {
  // The files alsa-lib's own configuration loads, system-wide and the user's.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset: with HOME=/home/u the path becomes
  // /home/u/.config/alsa/asoundrc.
  const std::string userConfig =
      (config && *config ? std::string(config) : home + "/.config") + "/alsa/asoundrc";
  return PlainOrAbsent("/etc/asound.conf") && PlainOrAbsent(home + "/.asoundrc") &&
         PlainOrAbsent(userConfig);
}

AlsaLibrary::AlsaLibrary() {
  void* handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) handle = dlopen("libasound.so", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return;
  int (*setErrorHandler)(ErrorHandler) = nullptr;
  // The chain stops at the first missing name, leaving later pointers null.
  const bool complete =
      FindSymbol(handle, "snd_lib_error_set_handler", setErrorHandler) &&
      FindSymbol(handle, "snd_pcm_open", open) &&
      FindSymbol(handle, "snd_pcm_set_params", setParams) &&
      FindSymbol(handle, "snd_pcm_get_params", getParams) &&
      FindSymbol(handle, "snd_pcm_writei", writeInterleaved) &&
      FindSymbol(handle, "snd_pcm_avail", avail) &&
      FindSymbol(handle, "snd_pcm_prepare", prepare) &&
      FindSymbol(handle, "snd_pcm_delay", delay) &&
      FindSymbol(handle, "snd_pcm_recover", recover) &&
      FindSymbol(handle, "snd_pcm_start", start) && FindSymbol(handle, "snd_pcm_state", state) &&
      FindSymbol(handle, "snd_pcm_drop", drop) && FindSymbol(handle, "snd_pcm_pause", pause) &&
      FindSymbol(handle, "snd_pcm_close", close);
  // Pointers found before the gap are not reset, so loaded() is the test to use, not a pointer.
  if (!complete) {
    dlclose(handle);
    return;
  }
  setErrorHandler(IgnoreAlsaError);  // before the first open: it prints when there is no card
  handle_ = handle;
}

AlsaLibrary::~AlsaLibrary() {
  // Left loaded: ALSA's plugins may still run exit handlers of their own.
}
