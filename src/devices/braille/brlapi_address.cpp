/*
 * Turns the two environment settings into a list of sockets to try and, where one applies, a key
 * file. ParseBrailleAddress works on the strings it is given alone; the Players functions read the
 * environment and hand it the values. A malformed number fails the whole address, while a setting
 * that is unset or empty falls back to its default.
 */
#include "devices/braille/brlapi_address.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kDefaultHost = ":0";
constexpr const char* kSocketDirectory = "/var/lib/BrlAPI/";
constexpr int kFirstPort = 4101;
constexpr const char* kDefaultKeyFile = "/etc/brlapi.key";

// The first method that names a file wins, as "keyfile:PATH" or a bare absolute path:
// "none+keyfile:/k" gives "/k".
std::optional<std::string> KeyFile(const char* auth) {
  if (auth == nullptr || *auth == '\0') return kDefaultKeyFile;
  const std::string methods = auth;
  for (std::size_t at = 0; at <= methods.size();) {
    // Without another '+' the end is the string's size, and `at` then steps past it, which ends
    // the loop.
    const std::size_t end = std::min(methods.find('+', at), methods.size());
    const std::string method = methods.substr(at, end - at);
    at = end + 1;
    if (method.rfind("keyfile:", 0) == 0) return method.substr(8);
    if (!method.empty() && method[0] == '/') return method;
  }
  return std::nullopt;  // "none", or only methods that need no key
}

}  // namespace

std::optional<BrailleAddress> ParseBrailleAddress(const std::string& host, const char* auth) {
  BrailleAddress address;
  address.named = host.empty() ? kDefaultHost : host;
  address.keyFile = KeyFile(auth);
  // "box:2" gives machine "box" and port 4103; without a colon the whole name is the machine and
  // the number is 0.
  const std::size_t colon = address.named.rfind(':');
  const std::string machine = address.named.substr(0, colon);
  const std::string number = colon == std::string::npos ? "0" : address.named.substr(colon + 1);
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || n < 0 || n > 65535 - kFirstPort) return std::nullopt;
  SocketAddress inet;
  inet.kind = SocketAddress::Kind::inetSocket;
  inet.port = kFirstPort + static_cast<int>(n);
  if (machine.empty()) {
    SocketAddress local;
    local.path = kSocketDirectory + number;
    address.tries.push_back(local);
    inet.host = "127.0.0.1";
  } else {
    inet.host = machine;
  }
  address.tries.push_back(inet);
  return address;
}

std::string PlayersBrailleHost() {
  const char* host = std::getenv("BRLAPI_HOST");
  return host == nullptr || *host == '\0' ? kDefaultHost : host;
}

std::optional<BrailleAddress> PlayersBrailleAddress() {
  return ParseBrailleAddress(PlayersBrailleHost(), std::getenv("BRLAPI_AUTH"));
}
