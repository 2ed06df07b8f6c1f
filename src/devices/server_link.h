// What the game shares with a thread that keeps a link to an outside server (speech-dispatcher,
// a braille display's BrlAPI): the link's status, told by a pipe the game's poll() watches;
// pokes that wake the thread for work; a stop that ends every wait on the server at once; and
// the thread's end, waited for a moment at most. The game never waits on the server itself.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum class LinkStatus {
  trying,     // not yet answered
  connected,  // answered, and still answering
  absent,     // never answered; still tried
  lost,       // answered once, then went away; still tried
};

struct ServerLink {
  ServerLink();
  ~ServerLink();
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  // The game's side.
  // Until the server first answers, or `seconds` pass; the status then.
  LinkStatus WaitForAnswer(double seconds);
  LinkStatus Status() const;
  void Poke() const;
  // Empties what changeRead holds, once the game has read the status.
  void Acknowledge() const;

  // The thread's side.
  // Until the game pokes or the server's socket has news (its close, its answers), or, with
  // no socket (-1), until it is time to try the server again.
  void AwaitWork(int serverDescriptor, double nextTry) const;
  void SetStatus(LinkStatus now);  // under the lock
  bool Interrupted() const;        // the game stops or finishes

  mutable std::mutex lock;
  std::condition_variable changed;
  LinkStatus status = LinkStatus::trying;
  bool finishing = false;  // the game ends: what waits is sent, then the thread ends
  bool stopping = false;   // the thread ends now
  bool finished = false;   // it has ended
  // The game pokes the thread when there is work, and once more to end every wait on the
  // server when it stops; the thread tells of a new status by the third pipe.
  int pokeRead = -1, pokeWrite = -1;
  int stopRead = -1, stopWrite = -1;
  int changeRead = -1, changeWrite = -1;
};

// The link's thread: started with its body, which returns once `stopping` or `finishing` is
// set; ended by Stop within bounds, and left behind where it is stuck in a library call.
class LinkThread {
 public:
  LinkThread(std::shared_ptr<ServerLink> link, std::function<void(ServerLink&)> body);
  // With finishSeconds, the thread has that long to send what waits before it is stopped.
  void Stop(double finishSeconds);
  ~LinkThread() { Stop(0); }
  LinkThread(const LinkThread&) = delete;
  LinkThread& operator=(const LinkThread&) = delete;

 private:
  std::shared_ptr<ServerLink> link_;
  std::thread thread_;
};

// The pause before a server that did not answer is tried again: it doubles each time, from
// half a second to eight, and starts afresh once the server answers.
class RetryPause {
 public:
  static constexpr double kFirstSeconds = 0.5;
  static constexpr double kLongestSeconds = 8.0;
  void Failed(double now);
  void Answered() { pause_ = kFirstSeconds; }
  double nextTry() const { return nextTry_; }

 private:
  double nextTry_ = 0.0;
  double pause_ = kFirstSeconds;
};
