// One connection to speech-dispatcher in its own protocol (SSIP, text lines over a socket),
// where every step has a deadline: a server that is stopped, slow, silent or talking nonsense
// costs the caller at most that long, and a poke on `interrupt` ends any wait at once.
#pragma once

#include <memory>
#include <string>

#include "devices/net/bounded_socket.h"
#include "devices/speech/speech_address.h"

class SsipConnection {
 public:
  using Refusal = BoundedSocket::Refusal;
  // Connects and introduces the game by the deadline (monotonic seconds), or null; `refusal`
  // tells a socket with no server behind it from a server that did not answer.
  static std::unique_ptr<SsipConnection> Open(const SpeechAddress& address, double deadline,
                                              int interrupt, Refusal* refusal = nullptr);
  SsipConnection(const SsipConnection&) = delete;
  SsipConnection& operator=(const SsipConnection&) = delete;

  // Queues a message to be said after what is being said; false when the server did not take
  // it by the deadline (the connection is then of no more use).
  bool Say(const std::string& text, double deadline);
  // Hushes what is being said and what is queued.
  bool Cancel(double deadline);
  // While idle: false once the server has closed the connection or sent what was not asked.
  bool StillOpen();
  int descriptor() const { return socket_->descriptor(); }

  // The data block of a message: lines ended by CR LF, a line that starts with a dot given a
  // second one, and the lone dot that ends it.
  static std::string DataBlock(const std::string& text);

 private:
  explicit SsipConnection(std::unique_ptr<BoundedSocket> socket) : socket_(std::move(socket)) {}
  bool Command(const std::string& command, double deadline, int wantedCode);
  // The code of the reply's last line ("225 OK MESSAGE QUEUED"); 0 when none came by the
  // deadline, the connection closed or the reply was not SSIP.
  int ReplyCode(double deadline);

  std::unique_ptr<BoundedSocket> socket_;
  std::string received_;
};
