// The braille client: what a display of some cells shows of a message as its keys pan it, the
// addresses BrlAPI's clients find a server at, and the protocol against a server of the test's
// own on the loopback: let in by its key, the display taken, text written, keys read, and a
// server that answers wrongly or not at all never holding the caller past its deadline.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/braille/braille_display.h"
#include "devices/braille/braille_window.h"
#include "devices/braille/brlapi_address.h"
#include "devices/braille/brlapi_connection.h"
#include "devices/monotonic_clock.h"

namespace {

using Window = BrailleWindow;

TEST(BrailleWindow, ALongMessageIsShownFromItsStartAndPannedByTheDisplaysKeys) {
  const std::string message = "clue 246 Hz / Moves taken: 1";  // 28 characters
  struct Case {
    std::vector<int> commands;
    std::string shown;
    bool lastMoved;
  };
  // With ten cells the 28 characters fall into windows starting at 0, 10 and 20, and the last
  // holds eight characters and two blanks. A third step right has nowhere to go, so Pan reports
  // false and the text stays. The line-end key also lands on 20, not on 18, where the last ten
  // characters would begin.
  const Case cases[] = {
      {{}, "clue 246 H", false},
      {{Window::kWindowRight}, "z / Moves ", true},
      {{Window::kWindowRight, Window::kWindowRight}, "taken: 1  ", true},
      {{Window::kWindowRight, Window::kWindowRight, Window::kWindowRight}, "taken: 1  ", false},
      {{Window::kWindowRightSkippingBlanks, Window::kWindowLeft}, "clue 246 H", true},
      {{Window::kWindowLeft}, "clue 246 H", false},
      {{Window::kLineEnd}, "taken: 1  ", true},
      {{Window::kLineEnd, Window::kLineStart}, "clue 246 H", true},
      {{Window::kCharacterRight}, "lue 246 Hz", true},
      {{Window::kHalfWindowRight, Window::kHalfWindowLeft}, "clue 246 H", true},
      {{1}, "clue 246 H", false},  // a line up: not the window's
  };
  for (const Case& c : cases) {
    Window window;
    window.SetCells(10);
    window.Hold(message);
    bool moved = false;
    // Only the last command's answer is kept, so a row with several keys says nothing of whether
    // the earlier ones moved. With no keys, moved stays false.
    for (const int command : c.commands) moved = window.Pan(command);
    EXPECT_EQ(window.Shown(), c.shown) << testing::PrintToString(c.commands);
    EXPECT_EQ(moved, c.lastMoved) << testing::PrintToString(c.commands);
  }
}

TEST(BrailleWindow, ShortAndWideMessagesFillTheCellsExactly) {
  Window window;
  window.SetCells(6);
  window.Hold("bump");
  EXPECT_EQ(window.Shown(), "bump  ");
  EXPECT_FALSE(window.Pan(Window::kWindowRight));
  // The accented letter is two bytes but one cell, so the first window is six cells in seven
  // bytes. The line break becomes the first cell of the next window, which is why that window
  // starts with a blank before "b".
  window.Hold("caf\xC3\xA9 a\nb");  // one cell for the accented letter; a line break is a blank
  EXPECT_EQ(window.Shown(), "caf\xC3\xA9 a");
  EXPECT_TRUE(window.Pan(Window::kWindowRight));
  EXPECT_EQ(window.Shown(), " b    ");
  // An empty message must still give six blanks, not an empty string, so that it overwrites what
  // the cells showed before.
  window.Hold("");
  EXPECT_EQ(window.Shown(), "      ");
}

TEST(BrailleAddress, WhereBrlapisClientsLook) {
  struct Case {
    const char* host;
    std::vector<std::string> tries;
  };
  // The number after the colon picks both the local socket's name and the port, 4101 plus the
  // number: ":3" gives /var/lib/BrlAPI/3 and 4104. Without a host name the local socket is tried
  // first and then the loopback; with one, only TCP is tried.
  const Case cases[] = {
      {"", {"/var/lib/BrlAPI/0", "127.0.0.1:4101"}},
      {":3", {"/var/lib/BrlAPI/3", "127.0.0.1:4104"}},
      {"braille.example", {"braille.example:4101"}},
      {"10.0.0.2:1", {"10.0.0.2:4102"}},
  };
  for (const Case& c : cases) {
    const auto address = ParseBrailleAddress(c.host, nullptr);
    ASSERT_TRUE(address) << c.host;
    std::vector<std::string> tries;
    // Each try is flattened to one string, a path or host:port, so that a single comparison checks
    // the kinds, the values and their order.
    for (const SocketAddress& each : address->tries) {
      tries.push_back(each.kind == SocketAddress::Kind::unixSocket
                          ? each.path
                          : each.host + ":" + std::to_string(each.port));
    }
    EXPECT_EQ(tries, c.tries) << c.host;
  }
  // A colon must be followed by a whole, non-negative number. "h:99999" is a number, but it would
  // mean port 104100, past the 65535 a port can be.
  for (const char* bad : {":", ":x", ":-1", "h:99999", "h:1x"}) {
    EXPECT_FALSE(ParseBrailleAddress(bad, nullptr)) << bad;
  }
  // An unset and an empty setting both give the default key file. In a list joined by "+", the
  // keyfile entry counts wherever it stands; "none", or a list without a key file, gives no file
  // at all.
  const std::pair<const char*, std::optional<std::string>> keys[] = {
      {nullptr, "/etc/brlapi.key"},
      {"", "/etc/brlapi.key"},
      {"none", std::nullopt},
      {"keyfile:/k", "/k"},
      {"/k", "/k"},
      {"polkit+keyfile:/k2", "/k2"},
      {"keyfile:/k3+polkit", "/k3"},
      {"polkit", std::nullopt},
  };
  for (const auto& [auth, key] : keys) {
    EXPECT_EQ(ParseBrailleAddress("", auth)->keyFile, key) << (auth ? auth : "(unset)");
  }
}

// Four bytes, the highest first, as numbers travel in the protocol: 4101 is 0x1005 and becomes 00
// 00 10 05. The braces build the string from a list of characters, so zero bytes are kept and do
// not end it.
std::string Number(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A BrlAPI server on the loopback that plays its part as a script given each connection: it
// reads whole packets and sends what the script says.
class FakeBrlapiServer {
 public:
  using Script = std::function<void(FakeBrlapiServer&, int fd)>;
  explicit FakeBrlapiServer(Script script, int port = 0) : script_(std::move(script)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // Lets a second server bind a port that an earlier one has just left, while old connections on
    // it may still linger in the kernel.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
    socklen_t size = sizeof where;
    // With port 0 the kernel picks a free port at bind, so the real number has to be read back
    // before host() can name it.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
    port_ = ntohs(where.sin_port);
    listen(listener_, 8);
    // Started last, once the socket listens and the port is known. Starting it in the
    // constructor's body also means that done_, lock_ and received_, declared after thread_,
    // already exist when Serve uses them.
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeBrlapiServer() {
    // The order matters: the flag ends the thread's waits within about 10 ms, the join lets the
    // script finish, and only then is the listener closed, so the thread never polls a closed
    // descriptor. A script must return once Read fails or over() is true, or the join waits
    // forever.
    done_ = true;
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  // As BRLAPI_HOST names it: server number N is TCP port 4101 + N.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_ - 4101); }
  // "none" means no key file; a test that wants a key sets keyFile on the copy it gets.
  BrailleAddress address() const { return *ParseBrailleAddress(host(), "none"); }

  // For the script: the next packet, or false once the client is gone or the test is over.
  bool Read(int fd, BrlapiConnection::Packet& packet) {
    std::string header, payload;
    if (!ReadBytes(fd, 8, header)) return false;
    // The eight-byte header is the payload's size and then the packet's type. The size leaves out
    // the header itself.
    const std::uint32_t size = NumberAt(header, 0);
    if (!ReadBytes(fd, size, payload)) return false;
    packet.type = NumberAt(header, 4);
    packet.payload = payload;
    // Scripts run on the server's thread while the test reads the record from its own. The packet
    // is recorded before Read returns, so a script that calls written() already finds the one it
    // has just read.
    std::lock_guard<std::mutex> hold(lock_);
    received_.push_back(packet);
    return true;
  }
  void Send(int fd, std::uint32_t type, const std::string& payload) {
    const std::string bytes = BrlapiConnection::Encode(type, payload);
    // Without MSG_NOSIGNAL, sending to a client that has hung up would raise SIGPIPE and end the
    // whole test program. The result is dropped because the script learns of the hang-up at its
    // next Read.
    [[maybe_unused]] auto sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  // The part every server plays first: its version, then the ways in (none needed).
  bool LetIn(int fd, int cells) {
    BrlapiConnection::Packet packet;
    Send(fd, 'v', Number(8));
    if (!Read(fd, packet)) return false;
    // After 'N' the client sends no key: its next packet must already be the request for the
    // display's size, and the one after that the request to take the display.
    Send(fd, 'a', Number('N'));
    if (!Read(fd, packet) || packet.type != 's') return false;
    Send(fd, 's', Number(static_cast<std::uint32_t>(cells)) + Number(1));
    if (!Read(fd, packet) || packet.type != 't') return false;
    Send(fd, 'A', "");
    return true;
  }
  std::vector<BrlapiConnection::Packet> received() {
    // Hands out a copy, so the caller can walk it without the lock while the server's thread goes
    // on adding packets.
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
  }
  // The texts written so far, in order.
  std::vector<std::string> written() {
    std::vector<std::string> texts;
    for (const auto& packet : received()) {
      // A write's payload starts with four numbers, the last being the text's length in bytes; the
      // text follows at offset 16. Anything shorter has no text to take and is passed over.
      if (packet.type != 'w' || packet.payload.size() < 16) continue;
      const std::uint32_t length = NumberAt(packet.payload, 12);
      texts.push_back(packet.payload.substr(16, length));
    }
    return texts;
  }
  // Waits (a few seconds at most) until `text` was written.
  bool WaitForWritten(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      // Searches everything written so far, not just the latest text, so a text that was soon
      // replaced still counts. 500 rounds of 10 ms make the limit about five seconds.
      for (const std::string& each : written()) {
        if (each == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool over() const { return done_; }

  static std::uint32_t NumberAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed, which
      // would set all the higher bits of the value. The caller makes sure four bytes are there.
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
  }

 private:
  bool ReadBytes(int fd, std::size_t count, std::string& into) {
    // TCP may deliver a packet in pieces, so this loops until the count is reached, and asks for
    // no more than is missing so that the next packet's bytes stay in the socket. A count of zero,
    // an empty payload, succeeds at once.
    while (into.size() < count) {
      pollfd ready{fd, POLLIN, 0};
      if (done_) return false;
      // The short wait is what lets a script blocked on a quiet client notice within 10 ms that
      // the test is over.
      if (poll(&ready, 1, 10) <= 0) continue;
      char bytes[512];
      const ssize_t got = read(fd, bytes, std::min(sizeof bytes, count - into.size()));
      if (got <= 0) return false;
      into.append(bytes, static_cast<std::size_t>(got));
    }
    return true;
  }
  void Serve() {
    while (!done_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 10) <= 0) continue;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The script runs on this thread, so one connection is served at a time and another client
      // waits in the listen queue. When the script returns, the connection is closed: returning
      // early is how a script hangs up.
      script_(*this, fd);
      close(fd);
    }
  }

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> done_{false};
  // Guards received_, which the server's thread fills and the test's thread reads.
  std::mutex lock_;
  std::vector<BrlapiConnection::Packet> received_;
};

// A window path and a terminal number from the test's own desktop would go into the request.
void ForgetTheDesktop() {
  for (const char* name : {"WINDOWPATH", "WINDOWID", "CONTROLVT"}) unsetenv(name);
}

TEST(BrlapiConnection, LetInByItsKeyTakesTheDisplayWritesAndReadsItsKeys) {
  ForgetTheDesktop();
  char keyFile[] = "/tmp/quimble-brlapi-key-XXXXXX";
  const int keyFd = mkstemp(keyFile);
  ASSERT_GE(keyFd, 0);
  ASSERT_EQ(write(keyFd, "sesame", 6), 6);
  close(keyFd);
  std::atomic<bool> keyRight{false};
  FakeBrlapiServer server([&](FakeBrlapiServer& s, int fd) {
    BrlapiConnection::Packet packet;
    s.Send(fd, 'v', Number(8));
    if (!s.Read(fd, packet)) return;
    s.Send(fd, 'a', Number('K'));
    if (!s.Read(fd, packet)) return;
    // The client's answer must be the method it chose, followed by the key file's bytes as they
    // are.
    keyRight = packet.type == 'a' && packet.payload == Number('K') + "sesame";
    s.Send(fd, 'A', "");
    if (!s.Read(fd, packet)) return;
    s.Send(fd, 's', Number(20) + Number(1));
    if (!s.Read(fd, packet)) return;
    // This key comes ahead of the 'A' that Open is still waiting for. It must be kept for
    // TakeCommands, which the test expects to give it first.
    s.Send(fd, 'k', Number(0) + Number(0x20000000 | BrailleWindow::kWindowLeft));  // early
    s.Send(fd, 'A', "");
    if (!s.Read(fd, packet)) return;  // the write
    s.Send(fd, 'k', Number(0) + Number(0x20000000 | BrailleWindow::kWindowRight));
    s.Send(fd, 'k', Number(0) + Number(0x0000FF0D));  // a key as a keyboard's: not a command
    s.Send(fd, 'k', Number(0) + Number(0x20010005));  // a command of another block
    s.Send(fd, 'E', Number(1) + Number('w'));         // and then an exception: the end
    // Goes on reading so that the connection stays open after the exception; returning here would
    // close it, and the hang-up could be what ended the client instead.
    while (!s.over() && s.Read(fd, packet)) {
    }
  });
  BrailleAddress address = server.address();
  address.keyFile = keyFile;
  auto connection = BrlapiConnection::Open(address, MonotonicNow() + 2, -1);
  ASSERT_TRUE(connection);
  EXPECT_TRUE(keyRight);
  EXPECT_EQ(connection->cells(), 20);
  const std::string text = "Moves taken: 1      ";
  ASSERT_TRUE(connection->Show(text, MonotonicNow() + 2));
  std::vector<int> commands;
  bool open = true;
  // The keys arrive in their own time, so the client is polled for up to about two seconds. The
  // same vector goes into every call and must end up with both commands, in the order sent.
  for (int i = 0; i < 200 && open; ++i) {
    open = connection->TakeCommands(commands);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(open);  // the exception ended it
  EXPECT_EQ(commands, (std::vector<int>{BrailleWindow::kWindowLeft, BrailleWindow::kWindowRight}));
  const auto received = server.received();
  // Version, key, size request, taking the display and one write. The assertion also guards the
  // indexing that follows.
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[3].type, static_cast<std::uint32_t>('t'));
  EXPECT_EQ(received[3].payload, Number(0) + std::string(1, '\0'));  // the root, no driver mode
  EXPECT_EQ(received[4].type, static_cast<std::uint32_t>('w'));
  // The second 20 is the text's length in bytes, the number written() reads at offset 12, and '\5'
  // counts the letters of "UTF-8".
  EXPECT_EQ(received[4].payload, Number(0x66) + Number(1) + Number(20) + Number(20) + text +
                                     Number(0) + std::string(1, '\5') + "UTF-8");
  unlink(keyFile);
}

TEST(BrlapiConnection, AServerThatAnswersWronglyOrNotAtAllIsLeftByTheDeadline) {
  ForgetTheDesktop();
  const std::pair<const char*, FakeBrlapiServer::Script> servers[] = {
      {"silent after its version",
       [](FakeBrlapiServer& s, int fd) {
         s.Send(fd, 'v', Number(8));
         BrlapiConnection::Packet packet;
         // Reads on without answering, so the connection stays open and only the client's own
         // deadline can end the wait.
         while (!s.over() && s.Read(fd, packet)) {
         }
       }},
      {"another version", [](FakeBrlapiServer& s, int fd) { s.Send(fd, 'v', Number(7)); }},
      {"a packet too large",
       [](FakeBrlapiServer& s, int fd) { s.Send(fd, 'v', std::string(5000, 'x')); }},
      {"no way in it offers",
       [](FakeBrlapiServer& s, int fd) {
         BrlapiConnection::Packet packet;
         s.Send(fd, 'v', Number(8));
         // The address was made with "none" and the only method offered is 'C', so Open has to
         // give up.
         if (s.Read(fd, packet)) s.Send(fd, 'a', Number('C'));
       }},
      {"the display refused",
       [](FakeBrlapiServer& s, int fd) {
         BrlapiConnection::Packet packet;
         s.Send(fd, 'v', Number(8));
         if (!s.Read(fd, packet)) return;
         s.Send(fd, 'a', Number('N'));
         if (!s.Read(fd, packet)) return;
         s.Send(fd, 's', Number(40) + Number(1));
         // Everything up to the size succeeds; only the request to take the display gets an error,
         // so Open must fail even at its last step.
         if (s.Read(fd, packet)) s.Send(fd, 'e', Number(5) + Number('t'));
       }},
  };
  for (const auto& [what, script] : servers) {
    FakeBrlapiServer server(script);
    const double started = MonotonicNow();
    EXPECT_FALSE(BrlapiConnection::Open(server.address(), started + 0.3, -1)) << what;
    // The deadline is 0.3 s; the rest of the second is slack for a busy machine.
    EXPECT_LT(MonotonicNow() - started, 1.0) << what;
  }
}

TEST(BrailleDisplay, ShowsWhatWasSaidSinceTheLastKeyAndComesBackToItsServer) {
  ForgetTheDesktop();
  std::atomic<bool> hangUp{false};
  const FakeBrlapiServer::Script script = [&](FakeBrlapiServer& s, int fd) {
    if (!s.LetIn(fd, 20)) return;
    BrlapiConnection::Packet packet;
    while (!s.over() && !hangUp && s.Read(fd, packet)) {
      // Read has already recorded this packet, so back() is the text just written. The key is
      // pressed only when the joined message is on the cells, and pans its first 20 characters
      // away to leave "taken: 1 Limit: 9" and three blanks.
      if (packet.type == 'w' && s.written().back() == "clue 246 Hz / Moves ") {
        s.Send(fd, 'k', Number(0) + Number(0x20000000 | BrailleWindow::kWindowRight));
      }
    }
  };
  auto server = std::make_unique<FakeBrlapiServer>(script);
  const int port = server->port();
  // Set before the display is made, since the display is given no address and finds its server
  // through this variable.
  setenv("BRLAPI_HOST", server->host().c_str(), 1);
  BrailleDisplay display;
  EXPECT_EQ(display.WaitForAnswer(5), LinkStatus::connected);
  EXPECT_FALSE(display.StartLine());
  display.Say("clue 246 Hz");
  // Waiting here matters: if the second message came before the first was written, the first might
  // never be seen alone on the cells.
  EXPECT_TRUE(server->WaitForWritten("clue 246 Hz         "));
  display.Say("Moves taken: 1 Limit: 9");  // joined: and then panned by the display's key
  EXPECT_TRUE(server->WaitForWritten("clue 246 Hz / Moves "));
  EXPECT_TRUE(server->WaitForWritten("taken: 1 Limit: 9   "));
  display.Hush();  // a key: the next message replaces what is shown
  display.Say("bump");
  EXPECT_TRUE(server->WaitForWritten("bump                "));

  // Gone, then back on the same port: shown what is current at once, no message needed.
  hangUp = true;
  server.reset();
  // The loss is noticed on the display's own time, so its status is polled for up to about five
  // seconds.
  for (int i = 0; i < 500 && display.status() != LinkStatus::lost; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(display.status(), LinkStatus::lost);
  display.Hush();
  display.Say("row 22, column 2");
  // Cleared before the new server starts, or its script would let the client in and hang up at
  // once.
  hangUp = false;
  // The same port as before, because BRLAPI_HOST still names it.
  server = std::make_unique<FakeBrlapiServer>(script, port);
  EXPECT_TRUE(server->WaitForWritten("row 22, column 2    "));
  EXPECT_EQ(display.status(), LinkStatus::connected);
  // The new server's record starts empty, so this shows that reconnecting wrote the current text
  // once and replayed none of the earlier messages.
  EXPECT_EQ(server->written(), std::vector<std::string>{"row 22, column 2    "});
  EXPECT_FALSE(display.ExitLine());
  unsetenv("BRLAPI_HOST");
}

TEST(BrailleDisplay, NoServerAtTheAddress) {
  std::string host;
  {
    // Made only to learn a port that was free a moment ago; its end closes the listener, so a
    // connection there is refused.
    FakeBrlapiServer gone([](FakeBrlapiServer&, int) {});
    host = gone.host();
  }  // nobody listens there now
  setenv("BRLAPI_HOST", host.c_str(), 1);
  BrailleDisplay display;
  // Absent, not lost: lost is for a server that had answered before, as in the test above.
  EXPECT_EQ(display.WaitForAnswer(5), LinkStatus::absent);
  display.Say("nobody reads this");  // and nothing waits for it
  display.Hush();
  EXPECT_EQ(display.StartLine(), "quimble: no braille display answers (BrlAPI at " + host +
                                     "): playing without braille");
  EXPECT_EQ(display.ExitLine(), "quimble: no braille display answered (BrlAPI at " + host +
                                    "): the game was played without braille");
  unsetenv("BRLAPI_HOST");
}

}  // namespace
