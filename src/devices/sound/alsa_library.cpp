#include "devices/sound/alsa_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

using ErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                              const char* format, ...);

extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

bool PlainOrAbsent(const std::string& path) {
  struct stat about {};
  return stat(path.c_str(), &about) != 0 || S_ISREG(about.st_mode) || S_ISDIR(about.st_mode);
}

}  // namespace

bool AlsaConfigurationIsPlain() {
  // The files alsa-lib's own configuration loads, system-wide and the user's.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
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
  const bool complete =
      Find(handle, "snd_lib_error_set_handler", setErrorHandler) &&
      Find(handle, "snd_pcm_open", open) && Find(handle, "snd_pcm_set_params", setParams) &&
      Find(handle, "snd_pcm_get_params", getParams) &&
      Find(handle, "snd_pcm_writei", writeInterleaved) && Find(handle, "snd_pcm_avail", avail) &&
      Find(handle, "snd_pcm_prepare", prepare) && Find(handle, "snd_pcm_delay", delay) &&
      Find(handle, "snd_pcm_recover", recover) && Find(handle, "snd_pcm_start", start) &&
      Find(handle, "snd_pcm_state", state) && Find(handle, "snd_pcm_drop", drop) &&
      Find(handle, "snd_pcm_pause", pause) &&
      Find(handle, "snd_pcm_close", close);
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
