// One connection to a braille display's server (BRLTTY) in its own protocol (BrlAPI: typed
// packets over a socket), where every step has a deadline and a poke on `interrupt` ends any
// wait at once. Once open, the game holds the display: what it writes is shown, and the
// display's keys come to it as BRLTTY's commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/braille/brlapi_address.h"
#include "devices/net/bounded_socket.h"

class BrlapiConnection {
 public:
  // Connects, is let in, and takes the display by the deadline (monotonic seconds), or null.
  static std::unique_ptr<BrlapiConnection> Open(const BrailleAddress& address, double deadline,
                                                int interrupt);
  int cells() const { return cells_; }
  // Writes the text (as many UTF-8 characters as the display has cells); false when the
  // server did not take it by the deadline (the connection is then of no more use).
  bool Show(const std::string& text, double deadline);
  // Appends the commands the display's keys sent, without waiting; false once the server has
  // closed the connection or ended it with an error.
  bool TakeCommands(std::vector<int>& commands);
  int descriptor() const { return socket_->descriptor(); }

  struct Packet {
    std::uint32_t type = 0;
    std::string payload;
  };
  static std::string Encode(std::uint32_t type, const std::string& payload);
  // The write packet's content: the whole display, the text, no cursor, in UTF-8.
  static std::string WritePayload(const std::string& text, int cells);

 private:
  explicit BrlapiConnection(std::unique_ptr<BoundedSocket> socket) : socket_(std::move(socket)) {}
  bool LetIn(const BrailleAddress& address, double deadline);
  bool Send(std::uint32_t type, const std::string& payload, double deadline);
  // The next packet, waiting for it by the deadline; false at the deadline, a close, or what
  // is not BrlAPI.
  bool Receive(Packet& packet, double deadline);
  // A whole packet from what has come, if there is one; false where what came is not BrlAPI.
  bool Take(Packet& packet, bool& whole);
  // Waits for the answer to a request: keys that come meanwhile are kept for TakeCommands.
  bool Answer(std::uint32_t wanted, Packet& packet, double deadline);
  // A key's packet: the command it stands for, if it is one that moves along a line or any
  // other of BRLTTY's basic commands.
  static void KeepCommand(const Packet& packet, std::vector<int>& commands);

  std::unique_ptr<BoundedSocket> socket_;
  std::string received_;
  int cells_ = 0;
  std::vector<int> early_;  // commands that came while an answer was awaited
};
