/*
 * Reads bytes from standard input and stamps them for the decoder, which adds finished keys to
 * arrived_, where they stay until Take.
 */
#include "devices/terminal/terminal_keys.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "devices/monotonic_clock.h"
#include "devices/terminal/terminal_signals.h"

void TerminalKeys::Read() {
  char bytes[4096];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof(bytes));
  if (count > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), MonotonicNow(),
                  arrived_);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    throw ProgramInterrupted{SIGHUP};  // the terminal is gone
  }
}

bool TerminalKeys::Waiting() {
  // No further byte announces a lone Esc, so its wait is checked here.
  decoder_.Expire(MonotonicNow(), arrived_);
  return !arrived_.empty();
}

void TerminalKeys::Take(std::vector<Key>& keys) {
  decoder_.Expire(MonotonicNow(), arrived_);
  keys.insert(keys.end(), arrived_.begin(), arrived_.end());
  arrived_.clear();
}
