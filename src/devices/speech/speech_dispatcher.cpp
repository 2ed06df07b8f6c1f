#include "devices/speech/speech_dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "devices/background_thread.h"
#include "devices/monotonic_clock.h"
#include "devices/speech/speech_address.h"
#include "devices/speech/ssip_connection.h"

extern char** environ;

namespace {

constexpr double kMostReplySeconds = 0.5;  // a server later than this is not answering
constexpr double kFirstPauseSeconds = 0.5;
constexpr double kLongestPauseSeconds = 8.0;
constexpr double kMostStartSeconds = 1.0;   // for a server started for the player to listen
constexpr double kMostFinishSeconds = 0.5;  // to say the last messages at the exit
constexpr std::size_t kMostWaiting = 64;

struct Job {
  bool hush = false;
  std::string text;
};

// Starts the user's own server, as speech-dispatcher's clients do: it makes itself a daemon
// and the command returns. It has nothing of ours: no terminal, no descriptors, no session.
// True when it said it started.
bool StartPlayersServer(int interrupt, double deadline) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char name[] = "speech-dispatcher";
  char spawn[] = "--spawn";
  char* arguments[] = {name, spawn, nullptr};
  pid_t child = -1;
  const int failed = posix_spawnp(&child, name, &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  for (;;) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    pollfd stop{interrupt, POLLIN, 0};
    if (MonotonicNow() >= deadline || poll(&stop, 1, 10) > 0) {
      return false;  // left to finish on its own, unreaped: a zombie until the game ends
    }
  }
}

}  // namespace

struct SpeechDispatcher::Shared {
  mutable std::mutex lock;
  std::condition_variable changed;
  std::deque<Job> waiting;
  Status status = Status::trying;
  bool saidSinceHush = false;
  bool finishing = false;
  bool stopping = false;
  bool finished = false;
  // The game pokes the thread when there is work, and once more to end every wait on the
  // server when it stops; the thread tells of a new status by the third pipe.
  int pokeRead = -1, pokeWrite = -1;
  int stopRead = -1, stopWrite = -1;
  int changeRead = -1, changeWrite = -1;

  Shared() {
    for (auto [readEnd, writeEnd] :
         {std::pair{&pokeRead, &pokeWrite}, std::pair{&stopRead, &stopWrite},
          std::pair{&changeRead, &changeWrite}}) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        *readEnd = ends[0];
        *writeEnd = ends[1];
      }
    }
  }
  ~Shared() {
    for (const int fd : {pokeRead, pokeWrite, stopRead, stopWrite, changeRead, changeWrite}) {
      if (fd >= 0) close(fd);
    }
  }

  static void Signal(int fd) {
    const char byte = 1;
    [[maybe_unused]] const auto ignored = write(fd, &byte, 1);
  }
  void Poke() const { Signal(pokeWrite); }
  void EmptyPokes() const {
    char bytes[64];
    while (read(pokeRead, bytes, sizeof bytes) > 0) {
    }
  }
  // Under the lock.
  void SetStatus(Status now) {
    if (now == status) return;
    status = now;
    Signal(changeWrite);
    changed.notify_all();
  }
};

namespace {

using Status = SpeechDispatcher::Status;

class SpeechThread {
 public:
  explicit SpeechThread(SpeechDispatcher::Shared& shared)
      : shared_(shared), address_(PlayersSpeechAddress()) {}

  void Run() {
    BlockAsynchronousSignals();
    for (;;) {
      WaitForWork();
      std::unique_lock<std::mutex> hold(shared_.lock);
      if (shared_.stopping) return;
      if (!link_) {
        if (shared_.finishing) return;
        if (MonotonicNow() < nextTry_) continue;
        hold.unlock();
        Connect();
        continue;
      }
      if (shared_.waiting.empty()) {
        if (shared_.finishing) return;
        hold.unlock();
        if (!link_->StillOpen()) Lose();
        continue;
      }
      const Job job = std::move(shared_.waiting.front());
      shared_.waiting.pop_front();
      hold.unlock();
      const double deadline = MonotonicNow() + kMostReplySeconds;
      if (!(job.hush ? link_->Cancel(deadline) : link_->Say(job.text, deadline))) Lose();
    }
  }

 private:
  // Until the game pokes, the server closes, or it is time to try again.
  void WaitForWork() {
    {
      std::lock_guard<std::mutex> hold(shared_.lock);
      if (shared_.stopping || shared_.finishing || (link_ && !shared_.waiting.empty())) return;
    }
    pollfd fds[2] = {{shared_.pokeRead, POLLIN, 0}, {link_ ? link_->descriptor() : -1, POLLIN, 0}};
    int timeoutMs = -1;
    if (!link_) {
      timeoutMs = std::max(0, static_cast<int>(std::ceil((nextTry_ - MonotonicNow()) * 1000.0)));
    }
    poll(fds, 2, timeoutMs);
    shared_.EmptyPokes();
  }

  void Connect() {
    std::unique_ptr<SsipConnection> link;
    if (address_) {
      SsipConnection::Refusal refusal = SsipConnection::Refusal::none;
      link = SsipConnection::Open(*address_, MonotonicNow() + kMostReplySeconds, shared_.stopRead,
                                  &refusal);
      if (!link && !address_->named && refusal == SsipConnection::Refusal::nobodyListens) {
        const double deadline = MonotonicNow() + kMostStartSeconds;
        const bool started = StartPlayersServer(shared_.stopRead, deadline);
        while (started && !link && MonotonicNow() < deadline && !Interrupted()) {
          link =
              SsipConnection::Open(*address_, MonotonicNow() + kMostReplySeconds, shared_.stopRead);
          if (!link) poll(nullptr, 0, 20);
        }
      }
    }
    std::lock_guard<std::mutex> hold(shared_.lock);
    if (link) {
      link_ = std::move(link);
      pause_ = kFirstPauseSeconds;
      shared_.saidSinceHush = false;
      shared_.SetStatus(Status::speaking);
      return;
    }
    Away(shared_.status == Status::trying ? Status::absent : shared_.status);
  }

  bool Interrupted() {
    std::lock_guard<std::mutex> hold(shared_.lock);
    return shared_.stopping || shared_.finishing;
  }

  void Lose() {
    link_.reset();
    std::lock_guard<std::mutex> hold(shared_.lock);
    Away(Status::lost);
  }

  // Under the lock: what waited is dropped, and the server is tried again after a pause.
  void Away(Status status) {
    shared_.waiting.clear();
    shared_.SetStatus(status);
    nextTry_ = MonotonicNow() + pause_;
    pause_ = std::min(pause_ * 2, kLongestPauseSeconds);
  }

  SpeechDispatcher::Shared& shared_;
  const std::optional<SpeechAddress> address_;
  std::unique_ptr<SsipConnection> link_;
  double nextTry_ = 0.0;
  double pause_ = kFirstPauseSeconds;
};

}  // namespace

SpeechDispatcher::SpeechDispatcher()
    : shared_(std::make_shared<Shared>()), thread_([shared = shared_] {
        SpeechThread(*shared).Run();
        std::lock_guard<std::mutex> hold(shared->lock);
        shared->finished = true;
        shared->changed.notify_all();
      }) {}

SpeechDispatcher::~SpeechDispatcher() {
  std::unique_lock<std::mutex> hold(shared_->lock);
  const auto finished = [&] { return shared_->finished; };
  if (finishSpeaking_) {
    shared_->finishing = true;
    shared_->Poke();
    shared_->changed.wait_for(hold, std::chrono::duration<double>(kMostFinishSeconds), finished);
  }
  shared_->stopping = true;
  Shared::Signal(shared_->stopWrite);
  shared_->Poke();
  const bool done = shared_->changed.wait_for(hold, std::chrono::duration<double>(0.1), finished);
  hold.unlock();
  if (done) {
    thread_.join();
  } else {
    thread_.detach();  // stuck in a library call (a name lookup): the process ends without it
    MarkThreadLeftBehind();
  }
}

SpeechDispatcher::Status SpeechDispatcher::WaitForAnswer(double seconds) {
  std::unique_lock<std::mutex> hold(shared_->lock);
  shared_->changed.wait_for(hold, std::chrono::duration<double>(seconds),
                            [&] { return shared_->status != Status::trying; });
  return shared_->status;
}

SpeechDispatcher::Status SpeechDispatcher::status() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->status;
}

int SpeechDispatcher::changeDescriptor() const {
  return shared_->changeRead;
}

void SpeechDispatcher::Acknowledge() {
  char bytes[64];
  while (read(shared_->changeRead, bytes, sizeof bytes) > 0) {
  }
}

void SpeechDispatcher::Say(const std::string& message) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->status != Status::speaking && shared_->status != Status::trying) return;
    std::deque<Job>& waiting = shared_->waiting;
    if (waiting.size() >= kMostWaiting) waiting.pop_front();
    waiting.push_back({false, message});
    shared_->saidSinceHush = true;
  }
  shared_->Poke();
}

void SpeechDispatcher::Hush() {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    // Every key hushes: only one after something was said costs the server a word.
    if (!shared_->saidSinceHush || shared_->status == Status::absent ||
        shared_->status == Status::lost) {
      return;
    }
    shared_->saidSinceHush = false;
    std::deque<Job>& waiting = shared_->waiting;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [](const Job& job) { return !job.hush; }),
        waiting.end());
    if (waiting.empty()) waiting.push_back({true, {}});
  }
  shared_->Poke();
}
