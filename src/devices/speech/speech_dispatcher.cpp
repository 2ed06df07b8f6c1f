#include "devices/speech/speech_dispatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "devices/monotonic_clock.h"
#include "devices/speech/speech_address.h"
#include "devices/speech/ssip_connection.h"

extern char** environ;

namespace {

constexpr double kMostReplySeconds = 0.5;   // a server later than this is not answering
constexpr double kMostStartSeconds = 1.0;   // for a server started for the player to listen
constexpr double kMostFinishSeconds = 0.5;  // to say the last messages at the exit
constexpr std::size_t kMostWaiting = 64;

struct Job {
  bool hush = false;
  std::string text;
};

// Starts the user's own server, as speech-dispatcher's clients do: it makes itself a daemon
// and the command returns. It has nothing of ours: no terminal, no descriptors, no session.
// True when it said it started. A command that does not end in time is left in `unended`,
// and reaped at a later start once it has ended, so that a server that keeps failing slowly
// leaves no zombies behind.
bool StartPlayersServer(int interrupt, double deadline, std::vector<pid_t>& unended) {
  std::erase_if(unended, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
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
      unended.push_back(child);  // left to finish on its own
      return false;
    }
  }
}

}  // namespace

struct SpeechDispatcher::Shared : ServerLink {
  std::deque<Job> waiting;
  bool saidSinceHush = false;
};

namespace {

using Status = SpeechDispatcher::Status;

class SpeechThread {
 public:
  explicit SpeechThread(SpeechDispatcher::Shared& shared)
      : shared_(shared), address_(PlayersSpeechAddress()) {}

  void Run() {
    for (;;) {
      WaitForWork();
      std::unique_lock<std::mutex> hold(shared_.lock);
      if (shared_.stopping) return;
      if (!link_) {
        if (shared_.finishing) return;
        if (MonotonicNow() < pause_.nextTry()) continue;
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
    shared_.AwaitWork(link_ ? link_->descriptor() : -1, pause_.nextTry());
  }

  void Connect() {
    std::unique_ptr<SsipConnection> link;
    if (address_) {
      SsipConnection::Refusal refusal = SsipConnection::Refusal::none;
      link = SsipConnection::Open(*address_, MonotonicNow() + kMostReplySeconds, shared_.stopRead,
                                  &refusal);
      if (!link && !address_->named && refusal == SsipConnection::Refusal::nobodyListens) {
        const double deadline = MonotonicNow() + kMostStartSeconds;
        const bool started = StartPlayersServer(shared_.stopRead, deadline, unendedStarts_);
        while (started && !link && MonotonicNow() < deadline && !shared_.Interrupted()) {
          link =
              SsipConnection::Open(*address_, MonotonicNow() + kMostReplySeconds, shared_.stopRead);
          if (!link) poll(nullptr, 0, 20);
        }
      }
    }
    std::lock_guard<std::mutex> hold(shared_.lock);
    if (link) {
      link_ = std::move(link);
      pause_.Answered();
      shared_.saidSinceHush = false;
      shared_.SetStatus(Status::connected);
      return;
    }
    Away(shared_.status == Status::trying ? Status::absent : shared_.status);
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
    pause_.Failed(MonotonicNow());
  }

  SpeechDispatcher::Shared& shared_;
  const std::optional<SpeechAddress> address_;
  std::unique_ptr<SsipConnection> link_;
  RetryPause pause_;
  std::vector<pid_t> unendedStarts_;  // of the user's server, left running
};

}  // namespace

SpeechDispatcher::SpeechDispatcher()
    : shared_(std::make_shared<Shared>()),
      thread_(shared_, [](ServerLink& link) { SpeechThread(static_cast<Shared&>(link)).Run(); }) {}

SpeechDispatcher::~SpeechDispatcher() {
  thread_.Stop(finishSpeaking_ ? kMostFinishSeconds : 0);
}

SpeechDispatcher::Status SpeechDispatcher::WaitForAnswer(double seconds) {
  return shared_->WaitForAnswer(seconds);
}

SpeechDispatcher::Status SpeechDispatcher::status() const {
  return shared_->Status();
}

int SpeechDispatcher::changeDescriptor() const {
  return shared_->changeRead;
}

void SpeechDispatcher::Acknowledge() {
  shared_->Acknowledge();
}

void SpeechDispatcher::Say(const std::string& message) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    if (shared_->status != Status::connected && shared_->status != Status::trying) return;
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
