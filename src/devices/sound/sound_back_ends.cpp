// The table of back ends, in the order they are tried: the servers first, each spoken to in
// its own protocol (PipeWire feeds a stream in time itself, PulseAudio takes a tone whole),
// then ALSA's default device where no server is in reach.
#include "devices/sound/alsa_stream.h"
#include "devices/sound/pipewire_stream.h"
#include "devices/sound/pulseaudio_stream.h"
#include "devices/sound/sound_stream.h"

const std::vector<SoundBackEnd>& SoundBackEnds() {
  static const std::vector<SoundBackEnd> backEnds = {
      {"PipeWire", true, PipeWireStream::InReach, PipeWireStream::Open, PipeWireStream::Installed},
      {"PulseAudio", true, [] { return !PulseAudioStream::ServerInReach().empty(); },
       PulseAudioStream::Open, PulseAudioStream::Installed},
      {"ALSA", false, [] { return true; },
       [](double now, std::function<void()>) { return AlsaStream::Open(now); },
       AlsaStream::Installed},
  };
  return backEnds;
}
