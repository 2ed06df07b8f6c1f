/*
 * Sets the signal mask of the calling thread, and keeps one process-wide flag that, once set,
 * stays set.
 */
#include "devices/background_thread.h"

#include <pthread.h>

#include <atomic>
#include <csignal>

namespace {

// Atomic, so it can be set and read from different threads without a lock.
std::atomic<bool> threadLeftBehind{false};

}  // namespace

void BlockAsynchronousSignals() {
  sigset_t blocked;
  sigfillset(&blocked);
  // Faults stay deliverable.
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    sigdelset(&blocked, fault);
  }
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void MarkThreadLeftBehind() {
  threadLeftBehind = true;
}

bool AnyThreadLeftBehind() {
  return threadLeftBehind;
}
