/*
 * Opens a BrlAPI session over a bounded socket and then trades packets on it, each a size, a type
 * and a payload. Open connects and runs LetIn, whose steps follow the protocol's order: version,
 * authorization, display size, then the terminal path that claims the display. Bytes gather in
 * received_, from which Take cuts whole packets for both the waiting side (Receive, Answer) and
 * the side that does not wait (TakeCommands). Keys that arrive during a wait for an answer go to
 * early_ and are handed out first later on.
 */
#include "devices/braille/brlapi_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr std::uint32_t kProtocolVersion = 8;
constexpr std::size_t kLargestPacket = 4096;
constexpr std::size_t kHeaderSize = 8;

enum PacketType : std::uint32_t {
  kVersion = 'v',
  kAuth = 'a',
  kDisplaySize = 's',
  kEnterTtyMode = 't',
  kKey = 'k',
  kWrite = 'w',
  kAck = 'A',
  kError = 'e',
  kException = 'E',
};

enum AuthMethod : std::uint32_t { kAuthNone = 'N', kAuthKey = 'K' };

// Which parts a write packet holds.
constexpr std::uint32_t kWriteRegion = 0x02;
constexpr std::uint32_t kWriteText = 0x04;
constexpr std::uint32_t kWriteCursor = 0x20;
constexpr std::uint32_t kWriteCharset = 0x40;

// A key's code: its type in the top three bits of the low half, and for a command its block
// and its argument, the basic commands being block 0.
constexpr std::uint64_t kKeyTypeMask = 0xE0000000;
constexpr std::uint64_t kKeyTypeCommand = 0x20000000;
constexpr std::uint64_t kCommandBlockMask = 0x1FFF0000;
constexpr std::uint64_t kCommandArgumentMask = 0x0000FFFF;

// Highest byte first, as the protocol orders its numbers: 4101 (0x1005) becomes the bytes 00 00 10
// 05.
std::string Number(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::uint32_t NumberAt(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // Without the cast, a byte above 0x7F could be negative where char is signed, and would set
    // all the bits above it.
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The key file's content, or empty where it cannot be read.
std::string ReadKey(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer where the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string key;
  char bytes[512];
  for (ssize_t got; (got = read(fd, bytes, sizeof bytes)) > 0;) {
    key.append(bytes, static_cast<std::size_t>(got));
    // Four bytes of the packet are for the method's number ahead of the key. A longer file gives
    // no key at all, not one cut short.
    if (key.size() > kLargestPacket - 4) break;
  }
  close(fd);
  return key.size() > kLargestPacket - 4 ? std::string() : key;
}

}  // namespace

std::string BrlapiConnection::Encode(std::uint32_t type, const std::string& payload) {
  return Number(static_cast<std::uint32_t>(payload.size())) + Number(type) + payload;
}

std::string BrlapiConnection::WritePayload(const std::string& text, int cells) {
  const std::string charset = "UTF-8";
  // The parts follow in the order of their flags: the region (from cell 1, `cells` long), the
  // text, the cursor, the charset. The region counts cells but the text's length counts bytes, so
  // 40 cells holding one two-byte letter give 40 and 41. The charset's length takes a single byte.
  return Number(kWriteRegion | kWriteText | kWriteCursor | kWriteCharset) + Number(1) +
         Number(static_cast<std::uint32_t>(cells)) +
         Number(static_cast<std::uint32_t>(text.size())) + text + Number(0) +
         static_cast<char>(charset.size()) + charset;
}

std::unique_ptr<BrlapiConnection> BrlapiConnection::Open(const BrailleAddress& address,
                                                         double deadline, int interrupt) {
  for (const SocketAddress& where : address.tries) {
    std::unique_ptr<BoundedSocket> socket = BoundedSocket::Connect(where, deadline, interrupt);
    if (!socket) continue;
    std::unique_ptr<BrlapiConnection> connection(new BrlapiConnection(std::move(socket)));
    if (connection->LetIn(address, deadline)) return connection;
    return nullptr;  // a server answered there, and not as it should
  }
  return nullptr;
}

// Each step reads the answer to the one before, so their order is fixed. One deadline covers them
// all, and cells_ is set before Show can need it.
bool BrlapiConnection::LetIn(const BrailleAddress& address, double deadline) {
  Packet packet;
  // The server tells its version first, and the client answers with the same.
  if (!Receive(packet, deadline) || packet.type != kVersion || packet.payload.size() < 4 ||
      NumberAt(packet.payload, 0) != kProtocolVersion ||
      !Send(kVersion, Number(kProtocolVersion), deadline)) {
    return false;
  }
  // Then the ways in it takes: none needed, or its key.
  if (!Receive(packet, deadline) || packet.type != kAuth) return false;
  const std::string methods = packet.payload;
  bool in = false;
  // The server's methods are four bytes each, tried in its order until one lets the client in. An
  // unreadable key is passed over, and an answer other than an acknowledgement leaves `in` false
  // for the next method.
  for (std::size_t at = 0; at + 4 <= methods.size() && !in; at += 4) {
    const std::uint32_t method = NumberAt(methods, at);
    if (method == kAuthNone) {
      in = true;
    } else if (method == kAuthKey && address.keyFile) {
      const std::string key = ReadKey(*address.keyFile);
      if (key.empty() || !Send(kAuth, Number(kAuthKey) + key, deadline)) continue;
      if (!Receive(packet, deadline)) return false;
      in = packet.type == kAck;
    }
  }
  if (!in) return false;
  // How many cells, and then the display, wherever the player's terminal is: the window path
  // a desktop sets, then the terminal's own number where it is one of the machine's consoles.
  if (!Send(kDisplaySize, "", deadline) || !Answer(kDisplaySize, packet, deadline) ||
      packet.payload.size() < 8) {
    return false;
  }
  const std::uint32_t columns = NumberAt(packet.payload, 0);
  const std::uint32_t rows = NumberAt(packet.payload, 4);
  if (columns == 0 || rows == 0 || columns * rows > 1024) return false;
  cells_ = static_cast<int>(columns * rows);
  std::vector<std::uint32_t> path;
  // "7:2" gives 7 and then 2; reading stops at the first thing that is not a number, and what came
  // before it is kept.
  if (const char* windows = std::getenv("WINDOWPATH")) {
    for (const char* at = windows; *at != '\0';) {
      char* end = nullptr;
      const unsigned long tty = std::strtoul(at, &end, 10);
      if (end == at) break;
      path.push_back(static_cast<std::uint32_t>(tty));
      at = *end == ':' ? end + 1 : end;
    }
  }
  // At most one of these is added: CONTROLVT counts only where WINDOWID is unset or not wholly a
  // number.
  for (const char* name : {"WINDOWID", "CONTROLVT"}) {
    const char* value = std::getenv(name);
    char* end = nullptr;
    const unsigned long tty = value == nullptr ? 0 : std::strtoul(value, &end, 10);
    if (value != nullptr && end != value && *end == '\0') {
      path.push_back(static_cast<std::uint32_t>(tty));
      break;
    }
  }
  // The count goes ahead of the numbers: WINDOWPATH "7:2" and CONTROLVT "3", with no WINDOWID,
  // send 3, 7, 2, 3.
  std::string ttys = Number(static_cast<std::uint32_t>(path.size()));
  for (const std::uint32_t tty : path) ttys += Number(tty);
  ttys += '\0';  // no driver's own mode
  return Send(kEnterTtyMode, ttys, deadline) && Answer(kAck, packet, deadline);
}

// True means the bytes were handed to the socket. No answer is awaited; an error the server sends
// back is found by the next TakeCommands.
bool BrlapiConnection::Show(const std::string& text, double deadline) {
  return Send(kWrite, WritePayload(text, cells_), deadline);
}

bool BrlapiConnection::TakeCommands(std::vector<int>& commands) {
  // These came before anything still unread, so they go first to keep the keys in the order they
  // were pressed.
  commands.insert(commands.end(), early_.begin(), early_.end());
  early_.clear();
  if (!socket_->ReceiveWaiting(received_)) return false;
  for (;;) {
    Packet packet;
    bool whole = false;
    if (!Take(packet, whole)) return false;
    // The start of an unfinished packet stays in received_ until a later call has the rest.
    if (!whole) return true;
    if (packet.type == kError || packet.type == kException) return false;
    if (packet.type == kKey) KeepCommand(packet, commands);
  }
}

bool BrlapiConnection::Send(std::uint32_t type, const std::string& payload, double deadline) {
  return socket_->Send(Encode(type, payload), deadline);
}

// Returning true with `whole` false means that more bytes are needed. A key packet, with a payload
// of 8, is taken once 16 bytes are there.
bool BrlapiConnection::Take(Packet& packet, bool& whole) {
  whole = false;
  if (received_.size() < kHeaderSize) return true;
  const std::uint32_t size = NumberAt(received_, 0);
  // Checked before the payload is waited for, so a wild size ends the connection instead of making
  // received_ grow towards it.
  if (size > kLargestPacket) return false;
  if (received_.size() < kHeaderSize + size) return true;
  packet.type = NumberAt(received_, 4);
  packet.payload = received_.substr(kHeaderSize, size);
  received_.erase(0, kHeaderSize + size);
  whole = true;
  return true;
}

bool BrlapiConnection::Receive(Packet& packet, double deadline) {
  for (;;) {
    bool whole = false;
    // Looks at what is already here before waiting: one read may have brought several packets, and
    // waiting first could run to the deadline with the answer in hand.
    if (!Take(packet, whole)) return false;
    if (whole) return true;
    if (!socket_->Receive(received_, deadline)) return false;
  }
}

bool BrlapiConnection::Answer(std::uint32_t wanted, Packet& packet, double deadline) {
  for (;;) {
    if (!Receive(packet, deadline)) return false;
    if (packet.type == wanted) return true;
    if (packet.type != kKey) return false;  // an error, or what was not asked
    // Kept aside, since the caller waits for an answer and has no list for commands.
    KeepCommand(packet, early_);
  }
}

void BrlapiConnection::KeepCommand(const Packet& packet, std::vector<int>& commands) {
  if (packet.payload.size() != 8) return;
  const std::uint64_t code = NumberAt(packet.payload, 4);  // the low half; flags above
  // A low half of 0x20000017 is a command of block 0 with argument 23, which is kWindowLeft;
  // 0x20010017 is of block 1 and is dropped.
  if ((code & kKeyTypeMask) == kKeyTypeCommand && (code & kCommandBlockMask) == 0) {
    commands.push_back(static_cast<int>(code & kCommandArgumentMask));
  }
}
