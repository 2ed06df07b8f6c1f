#include "console/terminal_device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "console/blink.h"
#include "console/frame_encoder.h"
#include "console/monotonic_clock.h"
#include "console/printable.h"
#include "console/screen_text.h"
#include "console/sound_output.h"
#include "console/terminal_colors.h"

// The terminfo database, from ncurses: which bytes this terminal understands. Last, so its
// macros do not reach the headers above.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns
#undef tone
#undef bell

namespace {

// What a signal handler may touch: a pipe to wake the main loop, and what a crash needs to give
// the terminal back without calling anything that is not async-signal-safe.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t terminalInUse = 0;
termios modesBefore;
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
    tcsetattr(STDIN_FILENO, TCSANOW, &modesBefore);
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

// Every signal whose default is to end the process: the game gives the terminal back first,
// then ends by the same signal, so the exit status tells which.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR};
  for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) signals.push_back(realTime);
  return signals;
}
// Signals a fault raises in the thread that made it: handled on the spot, async-signal-safe.
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// A terminfo string without its padding marks ($<5>): modern terminals need none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text(value);
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end + 1 - at);
  }
  return text;
}

std::function<std::string(int)> OneParameter(const char* name) {
  const std::string format = Capability(name);
  if (format.empty()) return {};
  return [format](int value) { return std::string(tiparm(format.c_str(), value)); };
}

// Terminals that take 24-bit colour say so in COLORTERM, or in terminfo's RGB or Tc flags.
bool TakesTrueColour() {
  const char* said = std::getenv("COLORTERM");
  const std::string_view colourTerm = said ? said : "";
  return colourTerm == "truecolor" || colourTerm == "24bit" || tigetflag("RGB") == 1 ||
         tigetflag("Tc") == 1;
}

// The ISO 8613-6 colour sequence every such terminal reads: 38 for text, 48 for background.
std::string RgbSequence(int selector, int rgb) {
  return "\x1b[" + std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 255) + ";" + std::to_string(rgb & 255) + "m";
}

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

}  // namespace

struct TerminalDevice::Impl {
  bool open = false;
  std::string localeWarning;
  int savedStandardError = -1;  // libraries' messages go nowhere while the game owns the screen
  std::unique_ptr<SoundOutput> sound;
  KeyDecoder decoder;
  std::vector<Key> arrived;

  std::unique_ptr<FrameEncoder> encoder;
  std::string enter;  // alternate screen on, cursor off
  std::string leave;  // attributes off, cursor on, alternate screen off
  std::string normal, clear, bellSound, moveFormat;
  std::string flash;  // the visual bell with its padding, which is its pause: empty for none
  termios gameModes{};
  ScreenModel wanted;  // the last screen the console presented
  bool tooSmall = false;
  bool blinkOn = true;

  void Draw() {
    if (!open || tooSmall) return;
    WriteAll(encoder->Encode(wanted, blinkOn));
  }

  void Redraw() {
    if (!open) return;
    winsize size{};
    int rows = kScreenRows, columns = kScreenColumns;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      rows = size.ws_row;
      columns = size.ws_col;
    }
    tooSmall = rows < kScreenRows || columns < kScreenColumns;
    if (tooSmall) {
      std::string notice = normal + clear;
      const std::string lines[] = {
          "Quimble needs a terminal of 80 x 25.",
          "This one is " + std::to_string(columns) + " x " + std::to_string(rows) + ".",
          "Make it larger to go on."};
      for (int i = 0; i < 3 && i < rows; ++i) {
        notice += tiparm(moveFormat.c_str(), i, 0);
        notice += lines[i].substr(0, static_cast<std::size_t>(columns));
      }
      WriteAll(notice);
      encoder->Invalidate();
      return;
    }
    encoder->Place((rows - kScreenRows) / 2, (columns - kScreenColumns) / 2, rows, columns);
    Draw();
  }

  void TakeTerminal() {
    tcsetattr(STDIN_FILENO, TCSANOW, &gameModes);
    WriteAll(enter);
    terminalInUse = 1;
  }

  void GiveTerminalBack() {
    terminalInUse = 0;
    WriteAll(leave);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &modesBefore);
  }

  void Suspend() {
    GiveTerminalBack();
    Install(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);  // stops here until the shell's fg
    Install(SIGTSTP, OnSignal, SA_RESTART);
    TakeTerminal();
    encoder->Invalidate();
    Redraw();
  }

  // Takes every signal that came since the last look. A burst of stops and continues counts
  // once, as its last one: a stop that arrives while one is handled is not replayed.
  void HandleSignals() {
    for (;;) {
      char signals[4096];
      const ssize_t count = read(signalPipe[0], signals, sizeof(signals));
      if (count <= 0) return;
      int stopOrContinue = 0;
      bool resized = false;
      for (ssize_t i = 0; i < count; ++i) {
        const int signal = static_cast<unsigned char>(signals[i]);
        if (signal == SIGWINCH) {
          resized = true;
        } else if (signal == SIGTSTP || signal == SIGCONT) {
          stopOrContinue = signal;
        } else {
          throw ProgramInterrupted{signal};
        }
      }
      if (stopOrContinue == SIGTSTP) {
        Suspend();
      } else if (stopOrContinue == SIGCONT) {
        TakeTerminal();  // whoever stopped us may have changed the modes
        encoder->Invalidate();
        Redraw();
      } else if (resized) {
        Redraw();
      }
    }
  }

  void ReadInput() {
    char bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof(bytes));
    if (count > 0) {
      decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), MonotonicNow(),
                   arrived);
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw ProgramInterrupted{SIGHUP};  // the terminal is gone
    }
  }

  // Takes what is waiting on the terminal and the signal pipe, waiting at most timeoutMs.
  void Poll(int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) <= 0) return;
    if (fds[1].revents & POLLIN) HandleSignals();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadInput();
  }

  void UpdateBlink(double now) {
    const bool on = BlinkShownAt(now);
    if (on == blinkOn) return;
    blinkOn = on;
    if (encoder->blinking()) Draw();
  }

  double NextBlinkToggle(double now) const {
    return encoder->blinking() ? NextBlinkChange(now) : kForever;
  }
};

TerminalDevice::TerminalDevice(bool visualBell) : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw TerminalUnavailable("standard input and output must be a terminal");
  }
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    d.localeWarning =
        "quimble: the locale is not UTF-8; the game wrote UTF-8 all the same (set LANG to a "
        "UTF-8 locale if its characters looked wrong)";
  }
  const char* type = std::getenv("TERM");
  int status = 0;
  if (type == nullptr || *type == '\0') throw TerminalUnavailable("TERM is not set");
  if (setupterm(type, STDOUT_FILENO, &status) != OK) {
    throw TerminalUnavailable("unknown terminal type '" + Printable(type) + "'");
  }
  d.moveFormat = Capability("cup");
  if (d.moveFormat.empty()) {
    throw TerminalUnavailable("terminal type '" + Printable(type) + "' cannot place the cursor");
  }

  TerminalCapabilities caps;
  caps.moveTo = [format = d.moveFormat](int row, int column) {
    return std::string(tiparm(format.c_str(), row, column));
  };
  caps.moveToColumn = OneParameter("hpa");
  caps.moveToRow = OneParameter("vpa");
  const int colours = tigetnum("colors");
  if (TakesTrueColour()) {
    caps.foreground = [](int rgb) { return RgbSequence(38, rgb); };
    caps.background = [](int rgb) { return RgbSequence(48, rgb); };
    caps.colours = kTrueColour;
  } else if (colours >= 8) {
    caps.foreground = OneParameter("setaf");
    caps.background = OneParameter("setab");
    if (caps.foreground && caps.background) caps.colours = colours;
  }
  caps.bold = Capability("bold");
  caps.normal = d.normal = Capability("sgr0");
  caps.clear = d.clear = Capability("clear");
  caps.showCursor = Capability("cnorm");
  caps.hideCursor = Capability("civis");
  caps.wrapsAtLastCell = tigetflag("am") == 1 && tigetflag("xenl") != 1;
  d.encoder = std::make_unique<FrameEncoder>(caps);
  d.bellSound = Capability("bel");
  if (visualBell) {
    const char* flash = tigetstr("flash");
    if (flash != nullptr && flash != reinterpret_cast<const char*>(-1)) d.flash = flash;
  }
  d.enter = Capability("smcup") + caps.hideCursor;
  d.leave = caps.normal + caps.showCursor + Capability("rmcup");
  resetLength = std::min(d.leave.size(), sizeof(resetSequence));
  std::memcpy(resetSequence, d.leave.data(), resetLength);

  tcgetattr(STDIN_FILENO, &modesBefore);
  // Keys are decoded here, byte by byte: no line editing, echo, flow control, literal-next or
  // CR translation may eat any of them. Signals from Ctrl-C and Ctrl-Z stay on.
  d.gameModes = modesBefore;
  d.gameModes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  d.gameModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  d.gameModes.c_cc[VMIN] = 1;
  d.gameModes.c_cc[VTIME] = 0;

  if (pipe(signalPipe) != 0) throw TerminalUnavailable("cannot create a pipe");
  for (const int fd : signalPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  for (const int signal : EndingSignals()) Install(signal, OnSignal, SA_RESTART);
  Install(SIGWINCH, OnSignal, SA_RESTART);
  Install(SIGTSTP, OnSignal, SA_RESTART);
  Install(SIGCONT, OnSignal, SA_RESTART);
  for (const int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
  // A sound device writing into a pipe whose reader left must not end the game; the write
  // fails instead, and the sound output deals with it.
  Install(SIGPIPE, SIG_IGN, 0);

  d.open = true;
  d.TakeTerminal();

  // Nothing but the game may write on the screen: a library's message would corrupt it.
  d.savedStandardError = dup(STDERR_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
  d.sound = std::make_unique<SoundOutput>();
  d.Redraw();
}

TerminalDevice::~TerminalDevice() {
  Close(false);
}

void TerminalDevice::Close(bool showScreen) {
  Impl& d = *impl_;
  if (!d.open) return;
  d.open = false;
  d.sound.reset();
  if (d.savedStandardError >= 0) {
    dup2(d.savedStandardError, STDERR_FILENO);
    close(d.savedStandardError);
  }
  for (const int signal : EndingSignals()) Install(signal, SIG_DFL, 0);
  Install(SIGWINCH, SIG_DFL, 0);
  Install(SIGTSTP, SIG_DFL, 0);
  Install(SIGCONT, SIG_DFL, 0);
  d.GiveTerminalBack();
  if (showScreen) WriteAll(ScreenText(d.wanted));
  if (!d.localeWarning.empty()) {
    const std::string line = d.localeWarning + "\n";
    [[maybe_unused]] const auto ignored = write(STDERR_FILENO, line.data(), line.size());
  }
}

double TerminalDevice::MonotonicSeconds() {
  return MonotonicNow();
}

double TerminalDevice::SecondsSinceMidnight() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  tm local{};
  localtime_r(&t.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         static_cast<double>(t.tv_nsec) * 1e-9;
}

void TerminalDevice::WaitForInput(double deadline) {
  Impl& d = *impl_;
  for (;;) {
    const double now = MonotonicNow();
    d.decoder.Expire(now, d.arrived);
    d.UpdateBlink(now);
    if (!d.arrived.empty() || now >= deadline) return;
    const double wake = std::min({deadline, d.decoder.Deadline(), d.NextBlinkToggle(now)});
    int timeoutMs = -1;
    if (wake != kForever) {
      timeoutMs = static_cast<int>(std::min(std::ceil((wake - now) * 1000.0), 3600000.0));
    }
    d.Poll(timeoutMs);
  }
}

void TerminalDevice::TakeKeys(std::vector<Key>& keys) {
  Impl& d = *impl_;
  d.Poll(0);
  d.decoder.Expire(MonotonicNow(), d.arrived);
  keys.insert(keys.end(), d.arrived.begin(), d.arrived.end());
  d.arrived.clear();
}

void TerminalDevice::Present(const ScreenModel& screen) {
  impl_->wanted = screen;
  impl_->blinkOn = BlinkShownAt(MonotonicNow());
  impl_->Draw();
}

void TerminalDevice::ScheduleTone(const Tone& queued) {
  if (impl_->sound) impl_->sound->Schedule(queued);
}

void TerminalDevice::RingBell() {
  WriteAll(impl_->bellSound);
  // The visual bell's padding ($<100/>) is the pause between its two halves, the time the
  // screen stays inverted: kept as a pause, at most a fifth of a second.
  const std::string& flash = impl_->flash;
  std::size_t at = 0;
  while (at < flash.size()) {
    const std::size_t pad = flash.find("$<", at);
    WriteAll(flash.substr(at, pad == std::string::npos ? std::string::npos : pad - at));
    if (pad == std::string::npos) break;
    const std::size_t end = flash.find('>', pad);
    if (end == std::string::npos) break;
    const double milliseconds = std::min(200.0, std::atof(flash.c_str() + pad + 2));
    const timespec pause{0, static_cast<long>(milliseconds * 1e6)};
    nanosleep(&pause, nullptr);
    at = end + 1;
  }
}
