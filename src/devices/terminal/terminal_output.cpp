/*
 * Writes to standard output, resuming after partial or interrupted writes, and pauses between
 * stretches where asked.
 */
#include "devices/terminal/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

void WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      // Output is full on a non-blocking descriptor: waits up to 100 ms for room instead of
      // spinning.
      poll(&out, 1, 100);
    } else {
      return;  // the terminal is gone; the next read says so
    }
  }
}

void WriteWithPauses(const std::vector<PausedBytes>& stretches) {
  for (const PausedBytes& stretch : stretches) {
    WriteAll(stretch.bytes);
    if (stretch.pauseSeconds <= 0) continue;
    // The nanoseconds must stay below one second; SplitAtPadding allows at most 0.2.
    const timespec pause{0, static_cast<long>(stretch.pauseSeconds * 1e9)};
    nanosleep(&pause, nullptr);
  }
}
