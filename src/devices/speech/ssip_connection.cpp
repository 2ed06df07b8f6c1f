/*
 * Runs SSIP as strict question and answer: Open sends two settings, and each later command goes
 * out and then waits for the one reply code that counts as success. Command pairs the sending with
 * ReplyCode, which keeps bytes not yet used in received_ between calls. A failed step can leave a
 * reply unread, to be taken for the answer to the next command, so the connection must then be
 * dropped.
 */
#include "devices/speech/ssip_connection.h"

#include <sys/socket.h>

#include <cctype>
#include <cerrno>

namespace {

constexpr std::size_t kLongestReply = 4096;  // beyond it, what comes back is not SSIP

}  // namespace

std::unique_ptr<SsipConnection> SsipConnection::Open(const SpeechAddress& address, double deadline,
                                                     int interrupt, Refusal* refusal) {
  Refusal ignored = Refusal::none;
  if (refusal == nullptr) refusal = &ignored;
  std::unique_ptr<BoundedSocket> socket =
      BoundedSocket::Connect(address, deadline, interrupt, refusal);
  if (!socket) return nullptr;
  std::unique_ptr<SsipConnection> connection(new SsipConnection(std::move(socket)));
  // Messages are queued in order, each after what is being said, and a hush is ours alone.
  if (!connection->Command("SET SELF CLIENT_NAME user:quimble:main\r\n", deadline, 208) ||
      !connection->Command("SET SELF PRIORITY MESSAGE\r\n", deadline, 202)) {
    *refusal = Refusal::noAnswer;
    return nullptr;
  }
  return connection;
}

// For example, "a\n.b" becomes the lines "a", "..b" and ".", while an empty text still gives one
// empty line before the final dot.
std::string SsipConnection::DataBlock(const std::string& text) {
  std::string block;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A lone dot within the text would otherwise end the block early, and the server would read
    // the rest as commands.
    if (!line.empty() && line[0] == '.') block += '.';
    block += line + "\r\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return block + ".\r\n";
}

// The text may follow only once the server has answered SPEAK with 230; both steps share one
// deadline.
bool SsipConnection::Say(const std::string& text, double deadline) {
  return Command("SPEAK\r\n", deadline, 230) && Command(DataBlock(text), deadline, 225);
}

bool SsipConnection::Cancel(double deadline) {
  return Command("CANCEL SELF\r\n", deadline, 213);
}

bool SsipConnection::StillOpen() {
  char byte = 0;
  const ssize_t got = recv(descriptor(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  if (got == 0) return false;  // closed
  // Nothing to read is the normal idle state; other errors count as a closed connection.
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  return false;  // nothing was asked: a server that talks now is not one to trust
}

bool SsipConnection::Command(const std::string& command, double deadline, int wantedCode) {
  return socket_->Send(command, deadline) && ReplyCode(deadline) == wantedCode;
}

// Given "225-21" and then "225 OK MESSAGE QUEUED", the dash line is passed over, the second yields
// 225, and the buffer is erased through its end.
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
      // The buffer is left as it is, so later calls fail on the same line.
      if (!shaped) return 0;
      if (line[3] == ' ') {
        received_.erase(0, end + 2);
        return std::stoi(line.substr(0, 3));
      }
    }
    if (received_.size() > kLongestReply || !socket_->Receive(received_, deadline)) return 0;
  }
}
