#include "devices/speech/ssip_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "devices/monotonic_clock.h"

namespace {

constexpr std::size_t kLongestReply = 4096;  // beyond it, what comes back is not SSIP

int Connected(int fd, const sockaddr* address, socklen_t length, int interrupt, double deadline,
              SsipConnection::Refusal* refusal) {
  if (connect(fd, address, length) == 0) return fd;
  if (errno == EAGAIN) return -1;  // a server too far behind to take another client
  if (errno != EINPROGRESS) {
    *refusal = SsipConnection::Refusal::nobodyListens;
    return -1;
  }
  for (;;) {
    const double left = deadline - MonotonicNow();
    if (left <= 0) return -1;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {interrupt, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(std::ceil(left * 1000.0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return -1;
    int problem = 0;
    socklen_t size = sizeof problem;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size);
    if (problem != 0) {
      *refusal = SsipConnection::Refusal::nobodyListens;
      return -1;
    }
    return fd;
  }
}

int ConnectSocket(const SpeechAddress& address, int interrupt, double deadline,
                  SsipConnection::Refusal* refusal) {
  if (address.kind == SpeechAddress::Kind::unixSocket) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (address.path.size() >= sizeof where.sun_path) return -1;
    std::memcpy(where.sun_path, address.path.c_str(), address.path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (Connected(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where, interrupt, deadline,
                  refusal) < 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0) {
    *refusal = SsipConnection::Refusal::nobodyListens;
    return -1;
  }
  int fd = -1;
  for (addrinfo* each = found; each != nullptr && fd < 0; each = each->ai_next) {
    fd = socket(each->ai_family, each->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                each->ai_protocol);
    if (fd < 0) continue;
    if (Connected(fd, each->ai_addr, each->ai_addrlen, interrupt, deadline, refusal) < 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

std::unique_ptr<SsipConnection> SsipConnection::Open(const SpeechAddress& address, double deadline,
                                                     int interrupt, Refusal* refusal) {
  Refusal ignored = Refusal::none;
  if (refusal == nullptr) refusal = &ignored;
  *refusal = Refusal::noAnswer;
  const int fd = ConnectSocket(address, interrupt, deadline, refusal);
  if (fd < 0) return nullptr;
  std::unique_ptr<SsipConnection> connection(new SsipConnection(fd, interrupt));
  // Messages are queued in order, each after what is being said, and a hush is ours alone.
  if (!connection->Command("SET SELF CLIENT_NAME user:quimble:main\r\n", deadline, 208) ||
      !connection->Command("SET SELF PRIORITY MESSAGE\r\n", deadline, 202)) {
    return nullptr;
  }
  *refusal = Refusal::none;
  return connection;
}

SsipConnection::~SsipConnection() {
  close(fd_);
}

std::string SsipConnection::DataBlock(const std::string& text) {
  std::string block;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '.') block += '.';
    block += line + "\r\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return block + ".\r\n";
}

bool SsipConnection::Say(const std::string& text, double deadline) {
  return Command("SPEAK\r\n", deadline, 230) && Command(DataBlock(text), deadline, 225);
}

bool SsipConnection::Cancel(double deadline) {
  return Command("CANCEL SELF\r\n", deadline, 213);
}

bool SsipConnection::StillOpen() {
  char byte = 0;
  const ssize_t got = recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  if (got == 0) return false;  // closed
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  return false;  // nothing was asked: a server that talks now is not one to trust
}

bool SsipConnection::Command(const std::string& command, double deadline, int wantedCode) {
  return Send(command, deadline) && ReplyCode(deadline) == wantedCode;
}

bool SsipConnection::Ready(short events, double deadline) {
  for (;;) {
    const double left = deadline - MonotonicNow();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd_, events, 0}, {interrupt_, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(std::ceil(left * 1000.0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fds[1].revents & POLLIN)) return false;
    return true;
  }
}

bool SsipConnection::Send(const std::string& bytes, double deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t done =
        send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (done > 0) {
      sent += static_cast<std::size_t>(done);
    } else if (done < 0 && errno == EINTR) {
      continue;
    } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Ready(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

int SsipConnection::ReplyCode(double deadline) {
  for (;;) {
    // A reply is lines of "NNN-text", the last "NNN text".
    std::size_t lineStart = 0;
    for (std::size_t end; (end = received_.find("\r\n", lineStart)) != std::string::npos;
         lineStart = end + 2) {
      const std::string line = received_.substr(lineStart, end - lineStart);
      const bool shaped = line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                          std::isdigit(static_cast<unsigned char>(line[1])) &&
                          std::isdigit(static_cast<unsigned char>(line[2])) &&
                          (line[3] == ' ' || line[3] == '-');
      if (!shaped) return 0;
      if (line[3] == ' ') {
        received_.erase(0, end + 2);
        return std::stoi(line.substr(0, 3));
      }
    }
    if (received_.size() > kLongestReply) return 0;
    if (!Ready(POLLIN, deadline)) return 0;
    char bytes[512];
    const ssize_t got = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return 0;
    received_.append(bytes, static_cast<std::size_t>(got));
  }
}
