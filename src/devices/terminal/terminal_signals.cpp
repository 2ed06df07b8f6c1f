#include "devices/terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t terminalInUse = 0;
termios crashModes;
char resetSequence[256];
std::size_t resetLength = 0;

void OnSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto ignored = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void OnCrash(int signal) {
  if (terminalInUse) {
    [[maybe_unused]] const auto ignored = write(STDOUT_FILENO, resetSequence, resetLength);
    tcsetattr(STDIN_FILENO, TCSANOW, &crashModes);
  }
  // SA_RESETHAND gave the signal its default action back: it now ends the process.
  raise(signal);
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// Signals a fault raises in the thread that made it: handled on the spot, async-signal-safe.
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Every other signal whose default is to end the process: the game gives the terminal back
// first, then ends by the same signal, so the exit status tells which. Found from the system's
// own numbers, so that none is left out: all but those that stop or continue it or are ignored
// by default, SIGKILL and SIGSTOP, which no one can catch, and SIGPIPE, which the game ignores.
std::vector<int> EndingSignals() {
  constexpr std::array kNotEnding = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN,  SIGTTOU,
                                     SIGCHLD, SIGCONT, SIGURG,  SIGWINCH, SIGPIPE};
  std::vector<int> signals;
  for (int signal = 1; signal < 32; ++signal) {
    if (std::find(kNotEnding.begin(), kNotEnding.end(), signal) == kNotEnding.end() &&
        std::find(kCrashSignals.begin(), kCrashSignals.end(), signal) == kCrashSignals.end()) {
      signals.push_back(signal);
    }
  }
  // 32 and 33 are the C library's own.
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
  return signals;
}
// The signals that reach the main loop through the pipe.
std::vector<int> LoopSignals() {
  std::vector<int> signals = EndingSignals();
  signals.insert(signals.end(), {SIGWINCH, SIGTSTP, SIGCONT});
  return signals;
}

}  // namespace

void CatchSignals(const std::string& reset, const termios& modesBefore) {
  crashModes = modesBefore;
  resetLength = std::min(reset.size(), sizeof(resetSequence));
  std::memcpy(resetSequence, reset.data(), resetLength);
  if (signalPipe[0] < 0) {
    if (pipe(signalPipe) != 0) throw std::runtime_error("cannot create a pipe");
    for (const int fd : signalPipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  for (const int signal : LoopSignals()) Install(signal, OnSignal, SA_RESTART);
  for (const int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
  // A sound device writing into a pipe whose reader left must not end the game; the write
  // fails instead, and the sound output deals with it.
  Install(SIGPIPE, SIG_IGN, 0);
}

void ReleaseSignals() {
  for (const int signal : LoopSignals()) Install(signal, SIG_DFL, 0);
}

int SignalDescriptor() {
  return signalPipe[0];
}

SignalsArrived TakeSignals() {
  SignalsArrived arrived;
  for (;;) {
    char signals[4096];
    const ssize_t count = read(signalPipe[0], signals, sizeof(signals));
    if (count <= 0) return arrived;
    for (ssize_t i = 0; i < count; ++i) {
      const int signal = static_cast<unsigned char>(signals[i]);
      if (signal == SIGWINCH) {
        arrived.resized = true;
      } else if (signal == SIGTSTP || signal == SIGCONT) {
        arrived.stopOrContinue = signal;
      } else {
        throw ProgramInterrupted{signal};
      }
    }
  }
}

void MarkTerminalInUse(bool inUse) {
  terminalInUse = inUse ? 1 : 0;
}

void StopUntilContinued() {
  Install(SIGTSTP, SIG_DFL, 0);
  raise(SIGTSTP);  // stops here until the shell's fg
  Install(SIGTSTP, OnSignal, SA_RESTART);
}
