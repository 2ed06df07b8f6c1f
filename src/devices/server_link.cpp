/*
 * Joins the game and a server's thread by a mutex, a condition variable and three pipes, which let
 * either side wake the other out of a poll. The thread sleeps in AwaitWork and reports through
 * SetStatus; the game pokes it, reads the status and ends it with LinkThread::Stop. RetryPause
 * holds the growing wait between tries.
 */
#include "devices/server_link.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "devices/background_thread.h"
#include "devices/monotonic_clock.h"

namespace {

void Signal(int fd) {
  const char byte = 1;
  // A full pipe fails the write without blocking, and loses nothing: it is readable already, which
  // is all a wake needs.
  [[maybe_unused]] const auto ignored = write(fd, &byte, 1);
}

void Empty(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

ServerLink::ServerLink() {
  for (auto [readEnd, writeEnd] :
       {std::pair{&pokeRead, &pokeWrite}, std::pair{&stopRead, &stopWrite},
        std::pair{&changeRead, &changeWrite}}) {
    int ends[2];
    // Where a pipe cannot be made its ends stay -1, which poll passes over and the destructor does
    // not close.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      *readEnd = ends[0];
      *writeEnd = ends[1];
    }
  }
}

ServerLink::~ServerLink() {
  for (const int fd : {pokeRead, pokeWrite, stopRead, stopWrite, changeRead, changeWrite}) {
    if (fd >= 0) close(fd);
  }
}

LinkStatus ServerLink::WaitForAnswer(double seconds) {
  std::unique_lock<std::mutex> hold(lock);
  changed.wait_for(hold, std::chrono::duration<double>(seconds),
                   [&] { return status != LinkStatus::trying; });
  return status;
}

LinkStatus ServerLink::Status() const {
  std::lock_guard<std::mutex> hold(lock);
  return status;
}

void ServerLink::Poke() const {
  Signal(pokeWrite);
}

void ServerLink::Acknowledge() const {
  Empty(changeRead);
}

void ServerLink::AwaitWork(int serverDescriptor, double nextTry) const {
  pollfd fds[2] = {{pokeRead, POLLIN, 0}, {serverDescriptor, POLLIN, 0}};
  int timeoutMs = -1;
  if (serverDescriptor < 0) {
    // A try due in 0.5 s gives 500 ms, one overdue gives 0. With a socket there is no timeout at
    // all.
    timeoutMs = std::max(0, static_cast<int>(std::ceil((nextTry - MonotonicNow()) * 1000.0)));
  }
  poll(fds, 2, timeoutMs);
  // Many pokes merge into one wake, so the caller must look at all the shared work after this
  // returns.
  Empty(pokeRead);
}

void ServerLink::SetStatus(LinkStatus now) {
  if (now == status) return;
  status = now;
  Signal(changeWrite);
  changed.notify_all();
}

bool ServerLink::Interrupted() const {
  std::lock_guard<std::mutex> hold(lock);
  return stopping || finishing;
}

LinkThread::LinkThread(std::shared_ptr<ServerLink> link, std::function<void(ServerLink&)> body)
    : link_(std::move(link)), thread_([link = link_, body = std::move(body)] {
        BlockAsynchronousSignals();
        body(*link);
        std::lock_guard<std::mutex> hold(link->lock);
        link->finished = true;
        link->changed.notify_all();
      }) {}

void LinkThread::Stop(double finishSeconds) {
  // Makes a second Stop do nothing, such as the destructor's after an explicit one.
  if (!thread_.joinable()) return;
  ServerLink& link = *link_;
  std::unique_lock<std::mutex> hold(link.lock);
  const auto finished = [&] { return link.finished; };
  if (finishSeconds > 0) {
    link.finishing = true;
    link.Poke();
    // The wait releases the lock, which the thread needs to see `finishing` and to set `finished`.
    link.changed.wait_for(hold, std::chrono::duration<double>(finishSeconds), finished);
  }
  link.stopping = true;
  Signal(link.stopWrite);
  // AwaitWork watches the poke pipe and not the stop pipe, so both are signalled.
  link.Poke();
  const bool done = link.changed.wait_for(hold, std::chrono::duration<double>(0.1), finished);
  hold.unlock();
  if (done) {
    thread_.join();
  } else {
    // The thread's own shared_ptr keeps the link alive after this object is gone.
    thread_.detach();  // stuck in a library call (a name lookup): the process ends without it
    MarkThreadLeftBehind();
  }
}

void RetryPause::Failed(double now) {
  // Uses the pause before it doubles: a first failure at 10.0 is tried again at 10.5, and the next
  // one waits 1 s.
  nextTry_ = now + pause_;
  pause_ = std::min(pause_ * 2, kLongestSeconds);
}
