// Where the player's speech-dispatcher listens: the address SPEECHD_ADDRESS names
// ("unix_socket:PATH" or "inet_socket:HOST:PORT"), or else the user's own server's socket in
// the runtime directory, where a server started for the user puts it.
#pragma once

#include <optional>
#include <string>

#include "devices/net/bounded_socket.h"

struct SpeechAddress : SocketAddress {
  SpeechAddress() { port = 6560; }
  // Named by the player: only that server is wanted, and none is started in its place.
  bool named = false;
  std::string Describe() const;
};

// Null where SPEECHD_ADDRESS is malformed, or no runtime or home directory says where the
// user's socket is.
std::optional<SpeechAddress> ParseSpeechAddress(const std::string& text);
std::optional<SpeechAddress> PlayersSpeechAddress();
