// The reference for the benchmark's key latency: the least a terminal program can do, reading
// each key in raw mode and writing it straight back.
#include <termios.h>
#include <unistd.h>

int main() {
  termios before{};
  tcgetattr(STDIN_FILENO, &before);
  termios raw = before;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  [[maybe_unused]] auto ready = write(STDOUT_FILENO, "ready\r\n", 7);
  char bytes[256];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof(bytes));
    if (count <= 0 || bytes[0] == 'q') break;
    [[maybe_unused]] auto echoed = write(STDOUT_FILENO, bytes, static_cast<size_t>(count));
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &before);
}
