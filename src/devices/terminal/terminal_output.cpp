#include "devices/terminal/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
      poll(&out, 1, 100);
    } else {
      return;  // the terminal is gone; the next read says so
    }
  }
}

void WriteWithPauses(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t pad = bytes.find("$<", at);
    WriteAll(bytes.substr(at, pad == std::string::npos ? std::string::npos : pad - at));
    if (pad == std::string::npos) break;
    const std::size_t end = bytes.find('>', pad);
    if (end == std::string::npos) break;
    const double milliseconds = std::min(200.0, std::atof(bytes.c_str() + pad + 2));
    const timespec pause{0, static_cast<long>(milliseconds * 1e6)};
    nanosleep(&pause, nullptr);
    at = end + 1;
  }
}
