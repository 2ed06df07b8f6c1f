// The speech client against a server of the test's own on a unix socket: what goes over the
// wire, a hush, and a server that stops answering, which the client takes as gone without
// the game ever waiting on it, and tries again until it answers.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/speech/speech_address.h"
#include "devices/speech/speech_dispatcher.h"
#include "devices/speech/ssip_connection.h"

namespace {

// Checks the speech client at three levels: the data block a message becomes, the address strings
// that parse, and whole conversations with a server. For the last, FakeSpeechServer runs its own
// thread, which answers commands and records each line it gets, while the test thread drives a
// SpeechDispatcher and polls the record or the status. The two threads share only a locked list of
// lines and a few atomics. The dispatcher is pointed at a server through SPEECHD_ADDRESS, which is
// set before it is constructed.
TEST(SpeechClient, AMessagesDataBlock) {
  // A bare newline becomes CRLF, while a CRLF already there is not doubled. A dot that starts a
  // line is doubled, on later lines as well as the first.
  const std::pair<std::string, std::string> cases[] = {
      {"row 22, column 1", "row 22, column 1\r\n.\r\n"},
      {".", "..\r\n.\r\n"},  // a lone dot would end the block
      {"a\nb", "a\r\nb\r\n.\r\n"},
      {"a\r\n.b", "a\r\n..b\r\n.\r\n"},
  };
  for (const auto& [text, block] : cases) EXPECT_EQ(SsipConnection::DataBlock(text), block);
}

TEST(SpeechClient, TheAddressesTheServerKnows) {
  const auto unix = ParseSpeechAddress("unix_socket:/run/x.sock");
  ASSERT_TRUE(unix);
  EXPECT_EQ(unix->path, "/run/x.sock");
  const auto inet = ParseSpeechAddress("inet_socket:10.0.0.2:7000");
  ASSERT_TRUE(inet);
  EXPECT_EQ(inet->host, "10.0.0.2");
  EXPECT_EQ(inet->port, 7000);
  // With no port given, 6560 is filled in.
  EXPECT_EQ(ParseSpeechAddress("inet_socket:10.0.0.2")->port, 6560);
  // Refused are an empty string, a missing path, an unknown scheme, and ports that are not a
  // number from 1 to 65535.
  for (const char* bad : {"", "unix_socket:", "pipe:/x", "inet_socket:h:0", "inet_socket:h:x",
                          "inet_socket:h:70000"}) {
    EXPECT_FALSE(ParseSpeechAddress(bad)) << bad;
  }
}

// Answers the protocol as speech-dispatcher does, until told to fall silent; every command
// and message it got, in order.
class FakeSpeechServer {
 public:
  FakeSpeechServer() {
    // A writable array, because mkdtemp replaces the X's in place.
    char directory[] = "/tmp/quimble-speech-test-XXXXXX";
    directory_ = mkdtemp(directory);
    path_ = directory_ + "/speechd.sock";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::snprintf(where.sun_path, sizeof where.sun_path, "%s", path_.c_str());
    bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where);
    listen(listener_, 8);
    // Started last, once the socket is listening and every member, even those declared after
    // thread_, has been constructed.
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread must be joined before the listener is closed, since Serve still polls it. The
  // socket file goes before the directory, as rmdir removes only an empty one.
  ~FakeSpeechServer() {
    done_ = true;
    thread_.join();
    close(listener_);
    unlink(path_.c_str());
    rmdir(directory_.c_str());
  }
  std::string address() const { return "unix_socket:" + path_; }
  void FallSilent() { silent_ = true; }
  void Answer() { silent_ = false; }
  // Returns a copy, so a caller can walk it while the server thread goes on adding lines.
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> hold(lock_);
    return heard_;
  }
  // Waits (a few seconds at most) until something was heard that holds `text`.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      for (const std::string& line : heard()) {
        if (line.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  int connections() const { return connections_; }

 private:
  void Serve() {
    struct Client {
      int fd;
      std::string pending;
      bool inMessage = false;
    };
    std::vector<Client> clients;
    while (!done_) {
      // The listener takes slot 0, so fds[i] belongs to clients[i - 1].
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const Client& client : clients) fds.push_back({client.fd, POLLIN, 0});
      // The 10 ms timeout lets the loop notice done_ even when no client sends anything.
      if (poll(fds.data(), fds.size(), 10) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        // A client accepted here has no entry in fds yet, so it is first read after the next poll.
        // Connections are accepted and counted even while silent.
        clients.push_back({accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC), {}});
        ++connections_;
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        if (silent_) continue;  // what it is sent stays unread: a stopped server
        Client& client = clients[i - 1];
        std::string& pending = client.pending;
        bool& inMessage = client.inMessage;
        char bytes[512];
        const ssize_t got = read(fds[i].fd, bytes, sizeof bytes);
        // End of stream or an error. Erasing shifts the later clients out of step with fds, so the
        // pass stops here; poll reports the others again next time.
        if (got <= 0) {
          close(fds[i].fd);
          clients.erase(clients.begin() + static_cast<long>(i) - 1);
          break;
        }
        pending.append(bytes, static_cast<std::size_t>(got));
        // One read may bring several lines or part of one. After "SPEAK\r\nro", SPEAK is handled
        // and "ro" waits in pending for the rest.
        for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
          const std::string line = pending.substr(0, end);
          pending.erase(0, end + 2);
          std::string reply;
          if (inMessage) {
            if (line == ".") {
              inMessage = false;
              reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
            } else {
              // Doubled dots are kept as they came, so ".hidden dot" is recorded as "said ..hidden
              // dot".
              Heard("said " + line);
            }
          } else if (line == "SPEAK") {
            inMessage = true;
            reply = "230 OK RECEIVING DATA\r\n";
          } else {
            Heard(line);
            reply = line.rfind("SET SELF CLIENT_NAME", 0) == 0 ? "208 OK CLIENT NAME SET\r\n"
                    : line.rfind("SET SELF PRIORITY", 0) == 0  ? "202 OK PRIORITY SET\r\n"
                    : line == "CANCEL SELF"                    ? "213 OK CANCELED\r\n"
                                                               : "500 ERR INVALID COMMAND\r\n";
          }
          if (!reply.empty()) {
            // MSG_NOSIGNAL keeps a client that has already hung up from ending the test process
            // with SIGPIPE.
            [[maybe_unused]] auto sent = send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
          }
        }
      }
    }
    for (const Client& client : clients) close(client.fd);
  }
  void Heard(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    heard_.push_back(line);
  }

  std::string directory_, path_;
  int listener_ = -1;
  std::thread thread_;
  std::atomic<bool> done_{false}, silent_{false};
  std::atomic<int> connections_{0};
  std::mutex lock_;
  std::vector<std::string> heard_;
};

using Status = SpeechDispatcher::Status;

// Until the status is `wanted`, a few seconds at most.
bool Becomes(const SpeechDispatcher& speech, Status wanted) {
  for (int i = 0; i < 500 && speech.status() != wanted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return speech.status() == wanted;
}

TEST(SpeechClient, SaysHushesAndComesBackAfterItsServerFellSilent) {
  FakeSpeechServer server;
  setenv("SPEECHD_ADDRESS", server.address().c_str(), 1);
  SpeechDispatcher speech;
  EXPECT_EQ(speech.WaitForAnswer(5), Status::connected);
  speech.Say(".hidden dot");
  speech.Hush();
  speech.Say("row 22, column 1");
  // Lines are recorded in order of arrival, so once this one is in, the copy taken next holds
  // whatever came before it.
  EXPECT_TRUE(server.WaitFor("said row 22, column 1"));
  const auto heard = server.heard();
  EXPECT_EQ(heard.front(), "SET SELF CLIENT_NAME user:quimble:main");
  // Hushed before it was sent, or sent (its dot doubled) and then cancelled.
  const bool sent = std::find(heard.begin(), heard.end(), "said ..hidden dot") != heard.end();
  if (sent) {
    EXPECT_NE(std::find(heard.begin(), heard.end(), "CANCEL SELF"), heard.end());
  }
  EXPECT_EQ(std::find(heard.begin(), heard.end(), "said .hidden dot"), heard.end());

  server.FallSilent();
  // Gives the client something to send that will get no reply, which is how it finds the server
  // gone.
  speech.Say("said to no one");
  ASSERT_TRUE(Becomes(speech, Status::lost));
  speech.Say("said while it was away");  // dropped, never said late
  server.Answer();
  ASSERT_TRUE(Becomes(speech, Status::connected));
  // At least two, not exactly: attempts made during the silence are accepted and counted too.
  EXPECT_GE(server.connections(), 2);
  speech.Say("back again");
  EXPECT_TRUE(server.WaitFor("said back again"));
  // The first "said" is the server's prefix, the second belongs to the message.
  for (const std::string& line : server.heard()) EXPECT_NE(line, "said said while it was away");
  unsetenv("SPEECHD_ADDRESS");
}

TEST(SpeechClient, NoServerBehindTheAddress) {
  setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/quimble/speechd.sock", 1);
  SpeechDispatcher speech;
  // A server that was never reached is absent, as opposed to lost, which follows a connection.
  EXPECT_EQ(speech.WaitForAnswer(5), Status::absent);
  speech.Say("nobody hears this");  // and nothing waits for it
  speech.Hush();
  unsetenv("SPEECHD_ADDRESS");
}

}  // namespace
