/*
 * Works out the speech server's address from the environment. A non-empty SPEECHD_ADDRESS decides
 * alone: if it is malformed the result is null, with no fall back to the user's own socket.
 * Describe writes an address in the form ParseSpeechAddress reads.
 */
#include "devices/speech/speech_address.h"

#include <cstdlib>

namespace {

constexpr const char* kUnix = "unix_socket";
constexpr const char* kInet = "inet_socket";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

std::string SpeechAddress::Describe() const {
  if (kind == Kind::unixSocket) return std::string(kUnix) + ":" + path;
  return std::string(kInet) + ":" + host + ":" + std::to_string(port);
}

std::optional<SpeechAddress> ParseSpeechAddress(const std::string& text) {
  SpeechAddress address;
  address.named = true;
  const std::size_t colon = text.find(':');
  const std::string method = text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (method == kUnix) {
    if (rest.empty()) return std::nullopt;
    address.path = rest;
    return address;
  }
  if (method != kInet) return std::nullopt;
  address.kind = SpeechAddress::Kind::inetSocket;
  // The last colon splits off the port, so "::1:7000" gives host "::1" and port 7000.
  const std::size_t portColon = rest.rfind(':');
  address.host = rest.substr(0, portColon);
  if (portColon != std::string::npos) {
    const std::string port = rest.substr(portColon + 1);
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // Trailing characters refuse the address, as in "80x"; a number too big for long is clamped by
    // strtol and fails the range check.
    if (port.empty() || *end != '\0' || value < 1 || value > 65535) return std::nullopt;
    address.port = static_cast<int>(value);
  }
  if (address.host.empty()) address.host = "127.0.0.1";
  return address;
}

std::optional<SpeechAddress> PlayersSpeechAddress() {
  const std::string named = Environment("SPEECHD_ADDRESS");
  if (!named.empty()) return ParseSpeechAddress(named);
  // As the server itself chooses: the runtime directory, or the cache directory without one.
  std::string directory = Environment("XDG_RUNTIME_DIR");
  if (directory.empty()) directory = Environment("XDG_CACHE_HOME");
  if (directory.empty() && !Environment("HOME").empty())
    directory = Environment("HOME") + "/.cache";
  if (directory.empty()) return std::nullopt;
  // named stays false, which lets SpeechThread::Connect start a server when nobody listens here.
  SpeechAddress address;
  address.path = directory + "/speech-dispatcher/speechd.sock";
  return address;
}
