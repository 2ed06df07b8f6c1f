// Where the player's braille display is served, as BrlAPI's clients find it: BRLTTY's server
// at the address BRLAPI_HOST names ("[HOST][:N]", ":0" where it names none): with no host,
// local socket N in /var/lib/BrlAPI, or failing that TCP port 4101 + N on this machine; with
// a host, TCP port 4101 + N there. And the key the server may ask for: the file BRLAPI_AUTH
// names ("keyfile:PATH" among methods joined by '+'), /etc/brlapi.key where it names none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/net/bounded_socket.h"

struct BrailleAddress {
  std::vector<SocketAddress> tries;  // in order, until one answers
  std::string named;                 // as the player would write it
  std::optional<std::string> keyFile;
};

// Null where BRLAPI_HOST is malformed.
std::optional<BrailleAddress> ParseBrailleAddress(const std::string& host, const char* auth);
std::optional<BrailleAddress> PlayersBrailleAddress();
// BRLAPI_HOST as the player wrote it, ":0" where it names none.
std::string PlayersBrailleHost();
