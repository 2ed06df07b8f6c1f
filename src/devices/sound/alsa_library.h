// The few functions of ALSA's libasound that playing tones needs, loaded at run time so the
// game builds without audio headers and starts where no sound library is installed.
#pragma once

#include <cstdint>

struct snd_pcm_t;  // opaque to its users

// ALSA reads its configuration files whole before it opens a device, and one that is a device
// or a FIFO (a link to /dev/zero, say) would keep it reading for ever: false for such a file.
bool AlsaConfigurationIsPlain();

class AlsaLibrary {
 public:
  // Loads libasound.so.2 and silences its error printing, which would write over the screen.
  // Empty (loaded() false) when the library or any function is missing.
  AlsaLibrary();
  ~AlsaLibrary();
  AlsaLibrary(const AlsaLibrary&) = delete;
  AlsaLibrary& operator=(const AlsaLibrary&) = delete;

  bool loaded() const { return handle_ != nullptr; }

  using Frames = unsigned long;
  using SignedFrames = long;
  static constexpr int kStreamPlayback = 0;
  static constexpr int kFormatS16LE = 2;
  static constexpr int kAccessInterleaved = 3;
  static constexpr int kNonBlocking = 1;
  static constexpr int kStatePrepared = 2;
  static constexpr int kStatePaused = 6;
  static constexpr int kStateDisconnected = 8;

  int (*open)(snd_pcm_t** pcm, const char* name, int stream, int mode) = nullptr;
  int (*setParams)(snd_pcm_t* pcm, int format, int access, unsigned channels, unsigned rate,
                   int softResample, unsigned latencyMicroseconds) = nullptr;
  int (*getParams)(snd_pcm_t* pcm, Frames* bufferSize, Frames* periodSize) = nullptr;
  SignedFrames (*writeInterleaved)(snd_pcm_t* pcm, const void* buffer, Frames frames) = nullptr;
  int (*recover)(snd_pcm_t* pcm, int error, int silent) = nullptr;
  SignedFrames (*avail)(snd_pcm_t* pcm) = nullptr;
  int (*delay)(snd_pcm_t* pcm, SignedFrames* frames) = nullptr;
  int (*prepare)(snd_pcm_t* pcm) = nullptr;
  int (*start)(snd_pcm_t* pcm) = nullptr;
  int (*state)(snd_pcm_t* pcm) = nullptr;
  int (*drop)(snd_pcm_t* pcm) = nullptr;
  int (*pause)(snd_pcm_t* pcm, int enable) = nullptr;
  int (*close)(snd_pcm_t* pcm) = nullptr;

 private:
  void* handle_ = nullptr;
};
