/*
 * Connects and moves bytes on non-blocking sockets, so that waiting for the peer happens in
 * WaitFor, which watches the deadline and the interrupt together. Connect picks the Unix or the
 * internet way, and both finish in Connected. Send and Receive try the call and go back to waiting
 * when the socket is not ready; ReceiveWaiting takes only what is there. Deadlines are points in
 * time, not lengths, so retries and successive calls can share one.
 */
#include "devices/net/bounded_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "devices/monotonic_clock.h"

namespace {

using Refusal = BoundedSocket::Refusal;

// Waits for `events` on fd, or a poke on interrupt; false at the deadline or the poke.
bool WaitFor(int fd, short events, int interrupt, double deadline) {
  for (;;) {
    // Worked out anew on each turn, so a signal that breaks off the poll does not lengthen the
    // wait.
    const double left = deadline - MonotonicNow();
    if (left <= 0) return false;
    pollfd fds[2] = {{fd, events, 0}, {interrupt, POLLIN, 0}};
    // Rounded up: 0.4 ms left polls for 1 ms, where rounding down to 0 would spin until the
    // deadline.
    const int ready = poll(fds, 2, static_cast<int>(std::ceil(left * 1000.0)));
    if (ready < 0 && errno == EINTR) continue;
    // A poke wins even where the socket is ready too. Its byte is not read here, so it ends later
    // waits as well until someone empties the pipe.
    return ready > 0 && !(fds[1].revents & POLLIN);
  }
}

bool Connected(int fd, const sockaddr* address, socklen_t length, int interrupt, double deadline,
               Refusal* refusal) {
  if (connect(fd, address, length) == 0) return true;
  if (errno == EAGAIN) return false;  // a server too far behind to take another client
  if (errno != EINPROGRESS) {
    *refusal = Refusal::nobodyListens;
    return false;
  }
  if (!WaitFor(fd, POLLOUT, interrupt, deadline)) return false;
  int problem = 0;
  socklen_t size = sizeof problem;
  // Writable only means that the attempt is over; the socket's pending error tells whether it
  // succeeded.
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &problem, &size);
  if (problem != 0) *refusal = Refusal::nobodyListens;
  return problem == 0;
}

int ConnectUnix(const std::string& path, int interrupt, double deadline, Refusal* refusal) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // The path needs room for its closing zero as well. Too long a path fails here, with the refusal
  // left at noAnswer.
  if (path.size() >= sizeof where.sun_path) return -1;
  std::memcpy(where.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (!Connected(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where, interrupt, deadline,
                 refusal)) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectInet(const std::string& host, int port, int interrupt, double deadline,
                Refusal* refusal) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    *refusal = Refusal::nobodyListens;
    return -1;
  }
  int fd = -1;
  // A name may stand for several addresses; they are tried in turn until one connects, all by the
  // same deadline.
  for (addrinfo* each = found; each != nullptr && fd < 0; each = each->ai_next) {
    fd = socket(each->ai_family, each->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                each->ai_protocol);
    if (fd < 0) continue;
    if (!Connected(fd, each->ai_addr, each->ai_addrlen, interrupt, deadline, refusal)) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    const int yes = 1;  // small messages, each wanted at once
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  return fd;
}

}  // namespace

std::unique_ptr<BoundedSocket> BoundedSocket::Connect(const SocketAddress& address, double deadline,
                                                      int interrupt, Refusal* refusal) {
  Refusal ignored = Refusal::none;
  // The helpers write through the pointer without a check, so a caller who passes none gets a
  // local one.
  if (refusal == nullptr) refusal = &ignored;
  *refusal = Refusal::noAnswer;
  const int fd = address.kind == SocketAddress::Kind::unixSocket
                     ? ConnectUnix(address.path, interrupt, deadline, refusal)
                     : ConnectInet(address.host, address.port, interrupt, deadline, refusal);
  if (fd < 0) return nullptr;
  *refusal = Refusal::none;
  return std::unique_ptr<BoundedSocket>(new BoundedSocket(fd, interrupt));
}

BoundedSocket::~BoundedSocket() {
  close(fd_);
}

bool BoundedSocket::Ready(short events, double deadline) {
  return WaitFor(fd_, events, interrupt_, deadline);
}

// The socket may take only part at a time, so `sent` marks where to go on. On failure the peer may
// hold half a message, and nothing sent after it could be told apart.
bool BoundedSocket::Send(const std::string& bytes, double deadline) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE would by
    // default end the process.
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

// Returns after one read of at most 512 bytes, so a caller that needs more must call again.
bool BoundedSocket::Receive(std::string& into, double deadline) {
  for (;;) {
    if (!Ready(POLLIN, deadline)) return false;
    char bytes[512];
    const ssize_t got = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
    // Readiness can prove false by the time of the read; that is a reason to wait again, not a
    // failure.
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return false;
    into.append(bytes, static_cast<std::size_t>(got));
    return true;
  }
}

// Reads until nothing is left. Running dry gives true; a close or an error gives false, though
// bytes read before it are still appended.
bool BoundedSocket::ReceiveWaiting(std::string& into) {
  for (;;) {
    char bytes[512];
    const ssize_t got = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got > 0) {
      into.append(bytes, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}
