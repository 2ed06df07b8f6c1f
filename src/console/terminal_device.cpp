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
#include <climits>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "console/cp437.h"
#include "console/sound_output.h"
#include "console/terminal_colors.h"

// ncurses comes last: its macros must not touch the headers above.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

namespace {

constexpr double kBlinkHalfPeriod = 0.23;  // the text mode's blink: this long on, this long off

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

constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void AppendCapability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  if (resetLength + length >= sizeof(resetSequence)) return;
  std::memcpy(resetSequence + resetLength, value, length);
  resetLength += length;
}

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The screen's text, for the person's terminal after the program has left it.
std::string ScreenText(const ScreenModel& screen) {
  int lastRow = screen.CursorRow() - 1;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (screen.At(row, column).character != ' ') lastRow = std::max(lastRow, row);
    }
  }
  std::string text;
  for (int row = 1; row <= lastRow; ++row) {
    std::string line;
    for (int column = 1; column <= kScreenColumns; ++column) {
      line += Utf8(Cp437ToUnicode(screen.At(row, column).character));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace

struct TerminalDevice::Impl {
  SCREEN* screen = nullptr;
  bool open = false;
  int savedStandardError = -1;  // libraries' messages go nowhere while the game owns the screen
  std::unique_ptr<SoundOutput> sound;
  std::string localeWarning;
  KeyDecoder decoder;
  std::vector<Key> arrived;

  ScreenModel wanted;  // the last screen the console presented
  std::array<std::array<Cell, kScreenColumns>, kScreenRows> drawn{};  // as handed to ncurses
  bool drawnValid = false;
  bool tooSmall = false;
  int top = 0;   // where row 1 of the game stands in the terminal
  int left = 0;  // where column 1 stands
  int colours = 0;
  std::map<int, short> pairs;  // terminal foreground * 256 + background -> pair number
  short nextPair = 1;
  int cursorState = -1;  // what curs_set was last given
  bool blinking = false;  // some cell on screen blinks
  bool blinkOn = true;

  static double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }

  short PairFor(int foreground, int background) {
    const int key = foreground * 256 + background;
    if (const auto found = pairs.find(key); found != pairs.end()) return found->second;
    if (nextPair >= COLOR_PAIRS) return 0;
    init_pair(nextPair, static_cast<short>(foreground), static_cast<short>(background));
    pairs.emplace(key, nextPair);
    return nextPair++;
  }

  void DrawCell(int row, int column, const Cell& cell) {
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), L'\0'};
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (colours >= 8) {
      const TerminalColor fg = ToTerminalColor(cell.foreground & 15, colours);
      const TerminalColor bg = ToTerminalColor(cell.background, colours);
      pair = PairFor(fg.index, bg.index);
      if (fg.bold) attributes |= A_BOLD;
    } else if (cell.background != 0) {
      attributes |= A_REVERSE;
    }
    cchar_t shown{};
    setcchar(&shown, glyph, attributes, pair, nullptr);
    mvwadd_wch(stdscr, top + row - 1, left + column - 1, &shown);
  }

  // What a cell looks like in the current phase of the blink.
  Cell Visible(Cell cell) const {
    if ((cell.foreground & kBlinkBit) == 0) return cell;
    cell.foreground &= 15;
    if (!blinkOn) cell.foreground = cell.background;
    return cell;
  }

  void Draw() {
    if (!open || tooSmall) return;
    blinking = false;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = wanted.At(row, column);
        if (cell.foreground & kBlinkBit) blinking = true;
        const Cell visible = Visible(cell);
        Cell& before = drawn[row - 1][column - 1];
        if (drawnValid && before == visible) continue;
        DrawCell(row, column, visible);
        before = visible;
      }
    }
    drawnValid = true;
    const int cursor = wanted.CursorVisible() ? 1 : 0;
    leaveok(stdscr, cursor == 0);
    if (cursor == 1) {
      wmove(stdscr, top + wanted.CursorRow() - 1,
            left + std::min(wanted.CursorColumn(), kScreenColumns) - 1);
    }
    if (cursor != cursorState) {
      curs_set(cursor);
      cursorState = cursor;
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Redraw() {
    if (!open) return;
    tooSmall = LINES < kScreenRows || COLS < kScreenColumns;
    top = tooSmall ? 0 : (LINES - kScreenRows) / 2;
    left = tooSmall ? 0 : (COLS - kScreenColumns) / 2;
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    werase(stdscr);
    clearok(curscr, TRUE);
    drawnValid = false;
    if (tooSmall) {
      const std::string need = "Quimble needs a terminal of 80 x 25.";
      const std::string have =
          "This one is " + std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
      mvwaddnstr(stdscr, 0, 0, need.c_str(), COLS);
      if (LINES > 1) mvwaddnstr(stdscr, 1, 0, have.c_str(), COLS);
      if (LINES > 2) mvwaddnstr(stdscr, 2, 0, "Make it larger to go on.", COLS);
      curs_set(0);
      cursorState = 0;
      wnoutrefresh(stdscr);
      doupdate();
      return;
    }
    Draw();
  }

  void Resize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    Redraw();
  }

  void Suspend() {
    endwin();
    terminalInUse = 0;
    Install(SIGTSTP, SIG_DFL, 0);
    raise(SIGTSTP);  // stops here until the shell's fg
    Install(SIGTSTP, OnSignal, SA_RESTART);
    terminalInUse = 1;
    reset_prog_mode();
    Resize();
  }

  void HandleSignals() {
    char signals[64];
    const ssize_t count = read(signalPipe[0], signals, sizeof(signals));
    for (ssize_t i = 0; i < count; ++i) {
      const int signal = signals[i];
      if (signal == SIGWINCH || signal == SIGCONT) {
        Resize();
      } else if (signal == SIGTSTP) {
        Suspend();
      } else {
        throw ProgramInterrupted{signal};
      }
    }
  }

  void ReadInput() {
    char bytes[4096];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof(bytes));
    if (count > 0) {
      decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), Now(), arrived);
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
    const bool on = static_cast<long long>(now / kBlinkHalfPeriod) % 2 == 0;
    if (on == blinkOn) return;
    blinkOn = on;
    if (blinking) Draw();
  }

  double NextBlinkToggle(double now) const {
    if (!blinking) return kForever;
    return (std::floor(now / kBlinkHalfPeriod) + 1.0) * kBlinkHalfPeriod;
  }
};

TerminalDevice::TerminalDevice() : impl_(std::make_unique<Impl>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw TerminalUnavailable("standard input and output must be a terminal");
  }
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
      throw TerminalUnavailable("needs a UTF-8 locale to show its characters (try LANG=C.UTF-8)");
    }
    impl_->localeWarning =
        "quimble: the locale is not UTF-8; C.UTF-8 was used for the game's characters";
  }
  const char* type = std::getenv("TERM");
  int status = 0;
  if (type == nullptr || *type == '\0') throw TerminalUnavailable("TERM is not set");
  if (setupterm(type, STDOUT_FILENO, &status) != OK) {
    throw TerminalUnavailable(std::string("unknown terminal type '") + type + "'");
  }
  const char* addressing = tigetstr("cup");
  const bool canAddress = addressing != nullptr && addressing != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!canAddress) {
    throw TerminalUnavailable(std::string("terminal type '") + type +
                              "' cannot place the cursor");
  }

  tcgetattr(STDIN_FILENO, &modesBefore);
  if (pipe(signalPipe) != 0) throw TerminalUnavailable("cannot create a pipe");
  for (const int fd : signalPipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  impl_->screen = newterm(type, stdout, stdin);
  if (impl_->screen == nullptr) throw TerminalUnavailable("cannot open the terminal");
  impl_->open = true;
  cbreak();
  noecho();
  nonl();
  // The keys are decoded here, byte by byte: flow control, literal-next and CR translation
  // must not eat any of them. Signals from Ctrl-C and Ctrl-Z stay on.
  termios modes{};
  tcgetattr(STDIN_FILENO, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();

  if (has_colors()) {
    start_color();
    impl_->colours = COLORS;
  }
  curs_set(0);
  impl_->cursorState = 0;

  resetLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmkx");
  AppendCapability("rmcup");
  terminalInUse = 1;
  for (const int signal : kEndingSignals) Install(signal, OnSignal, SA_RESTART);
  Install(SIGWINCH, OnSignal, SA_RESTART);
  Install(SIGTSTP, OnSignal, SA_RESTART);
  Install(SIGCONT, OnSignal, SA_RESTART);
  for (const int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER);

  // Nothing but the game may write on the screen: a library's message would corrupt it.
  impl_->savedStandardError = dup(STDERR_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
  impl_->sound = std::make_unique<SoundOutput>();

  impl_->Resize();
}

TerminalDevice::~TerminalDevice() { Close(false); }

void TerminalDevice::Close(bool showScreen) {
  if (!impl_->open) return;
  impl_->open = false;
  impl_->sound.reset();
  if (impl_->savedStandardError >= 0) {
    dup2(impl_->savedStandardError, STDERR_FILENO);
    close(impl_->savedStandardError);
  }
  for (const int signal : kEndingSignals) Install(signal, SIG_DFL, 0);
  Install(SIGWINCH, SIG_DFL, 0);
  Install(SIGTSTP, SIG_DFL, 0);
  Install(SIGCONT, SIG_DFL, 0);
  endwin();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &modesBefore);
  terminalInUse = 0;
  if (showScreen) {
    const std::string text = ScreenText(impl_->wanted);
    [[maybe_unused]] const auto ignored = write(STDOUT_FILENO, text.data(), text.size());
  }
  if (!impl_->localeWarning.empty()) {
    const std::string line = impl_->localeWarning + "\n";
    [[maybe_unused]] const auto ignored = write(STDERR_FILENO, line.data(), line.size());
  }
}

double TerminalDevice::MonotonicSeconds() { return Impl::Now(); }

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
    const double now = Impl::Now();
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
  d.decoder.Expire(Impl::Now(), d.arrived);
  keys.insert(keys.end(), d.arrived.begin(), d.arrived.end());
  d.arrived.clear();
}

void TerminalDevice::Present(const ScreenModel& screen) {
  impl_->wanted = screen;
  impl_->UpdateBlink(Impl::Now());
  impl_->Draw();
}

void TerminalDevice::ScheduleTone(const Tone& queued) {
  if (impl_->sound) impl_->sound->Schedule(queued);
}

void TerminalDevice::RingBell() { beep(); }
