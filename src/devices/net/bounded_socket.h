// A stream socket to a server on this machine or the network, where every wait has a deadline
// and a poke on `interrupt` ends it at once: a server that is stopped, slow or silent costs
// the caller at most that long.
#pragma once

#include <memory>
#include <string>

struct SocketAddress {
  enum class Kind { unixSocket, inetSocket };
  Kind kind = Kind::unixSocket;
  std::string path;  // unix socket
  std::string host;  // inet socket
  int port = 0;
};

class BoundedSocket {
 public:
  enum class Refusal { none, nobodyListens, noAnswer };
  // Null unless connected by the deadline (monotonic seconds); `refusal` tells a socket with
  // no server behind it from one that did not answer in time.
  static std::unique_ptr<BoundedSocket> Connect(const SocketAddress& address, double deadline,
                                                int interrupt, Refusal* refusal = nullptr);
  ~BoundedSocket();
  BoundedSocket(const BoundedSocket&) = delete;
  BoundedSocket& operator=(const BoundedSocket&) = delete;

  // All of it, by the deadline; false otherwise (the connection is then of no more use).
  bool Send(const std::string& bytes, double deadline);
  // Appends what has come, waiting for some by the deadline; false at the deadline, an
  // interrupt, the server's close or an error.
  bool Receive(std::string& into, double deadline);
  // Appends what has come without waiting; false once the server has closed or failed.
  bool ReceiveWaiting(std::string& into);
  // Waits for the socket to be ready for `events`; false at the deadline or an interrupt.
  bool Ready(short events, double deadline);
  int descriptor() const { return fd_; }

 private:
  BoundedSocket(int fd, int interrupt) : fd_(fd), interrupt_(interrupt) {}
  int fd_;
  int interrupt_;
};
