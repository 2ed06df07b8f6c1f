// Where no runtime directory is set (XDG_RUNTIME_DIR), PulseAudio's library, asked for the
// user's server with none named, makes ~/.config/pulse/<machine>-runtime, a link to a new
// folder in /tmp, and leaves both behind: ALSA's default configuration asks it at every start
// whether a server runs. With no server named anywhere it could not find one, so the game
// names none (an empty PULSE_SERVER), and nothing is made.
#pragma once

// Called once, before any thread starts: it may set an environment variable.
void KeepPulseAudioFromMakingARuntimeDirectory();
