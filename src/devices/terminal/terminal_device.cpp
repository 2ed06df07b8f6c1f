/*
 * Joins the terminal, sound, speech and braille behind one device and drives them from a single
 * poll loop. Present stores the screen and Draw sends what changed; WaitForInput sleeps until a
 * key, a signal, a speech change or the next timed redraw, and Poll hands each event to its
 * handler. The constructor takes the terminal over only after its checks have passed, and Close
 * undoes the steps in an order that matters. Drawing depends on two flags, open and tooSmall, and
 * does nothing while the device is closed or the terminal too small.
 */
#include "devices/terminal/terminal_device.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "console/blink.h"
#include "console/screen_text.h"
#include "devices/monotonic_clock.h"
#include "devices/sound/sound_output.h"
#include "devices/terminal/frame_encoder.h"
#include "devices/terminal/screen_placement.h"
#include "devices/terminal/speech_notice.h"
#include "devices/terminal/terminal_keys.h"
#include "devices/terminal/terminal_output.h"

struct TerminalDevice::Impl {
  bool open = false;
  std::string localeWarning;
  int savedStandardError = -1;  // libraries' messages go nowhere while the game owns the screen
  std::unique_ptr<SoundOutput> sound;
  std::unique_ptr<SpeechDispatcher> speech;
  SpeechNotice speechNotice;
  std::unique_ptr<BrailleDisplay> braille;
  // Set by Draw when the frame it sends carries a notice, so that UpdateNotice can tell when one
  // has to be wiped off.
  bool noticeShown = false;
  TerminalKeys keys;
  Terminfo terminfo;
  std::unique_ptr<FrameEncoder> encoder;
  termios modesBefore{};
  termios gameModes{};
  // Kept without the speech notice, so a redraw after the notice ends, and the text left at exit,
  // show the game's own row 25.
  ScreenModel wanted;  // the last screen the console presented
  bool tooSmall = false;
  BlinkPhase blink;

  void Draw() {
    if (!open || tooSmall) return;
    const double now = MonotonicNow();
    noticeShown = speechNotice.NextChange(now) != kForever;
    WriteAll(encoder->Encode(speechNotice.Over(wanted, now), blink.on()));
  }

  void Redraw() {
    if (!open) return;
    const TerminalSize size = MeasureTerminal();
    tooSmall = !size.Fits();
    if (tooSmall) {
      WriteAll(TooSmallNotice(size, terminfo.caps));
      // The text just written is unknown to the encoder, which must not compare the next frame
      // with the cells it drew before.
      encoder->Invalidate();
      return;
    }
    // Place also makes the encoder forget its last frame, so the Draw that follows clears the
    // terminal and paints every cell.
    encoder->Place(CentredTop(size), CentredLeft(size), size.rows, size.columns);
    Draw();
  }

  void TakeTerminal() {
    tcsetattr(STDIN_FILENO, TCSANOW, &gameModes);
    WriteAll(terminfo.enter);
    MarkTerminalInUse(true);
  }

  void GiveTerminalBack() {
    MarkTerminalInUse(false);
    WriteAll(terminfo.leave);
    // TCSADRAIN lets the leave sequence go out before the old modes return.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &modesBefore);
  }

  // Whoever stopped us may have changed the modes and the screen.
  void Resume() {
    TakeTerminal();
    // Place alone would keep the remembered cursor visibility; Invalidate drops that too, so the
    // next frame sets it again.
    encoder->Invalidate();
    Redraw();
  }

  // Resume measures the terminal again, so a resize that arrives together with a stop or continue
  // needs no branch of its own.
  void HandleSignals() {
    const SignalsArrived arrived = TakeSignals();
    if (arrived.stopOrContinue == SIGTSTP) {
      GiveTerminalBack();
      StopUntilContinued();
      Resume();
    } else if (arrived.stopOrContinue == SIGCONT) {
      Resume();
    } else if (arrived.resized) {
      Redraw();
    }
  }

  void SpeechChanged() {
    // Acknowledge comes before the status is read: a change in between makes the descriptor
    // readable again, whereas the other order could swallow it.
    speech->Acknowledge();
    speechNotice.Changed(speech->status(), MonotonicNow());
    Draw();
  }

  // Takes what is waiting on the terminal, the signal pipe and the speech's news, waiting at
  // most timeoutMs.
  void Poll(int timeoutMs) {
    // Without speech the third descriptor is -1, which poll skips.
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                     {SignalDescriptor(), POLLIN, 0},
                     {speech ? speech->changeDescriptor() : -1, POLLIN, 0}};
    // A timeout and an interrupted poll end alike here; WaitForInput then works out its times
    // afresh and polls again if need be.
    if (poll(fds, 3, timeoutMs) <= 0) return;
    if (fds[1].revents & POLLIN) HandleSignals();
    if (fds[2].revents & POLLIN) SpeechChanged();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) keys.Read();
  }

  void UpdateBlink(double now) {
    // Update stands first so that the phase moves on even while no cell blinks; a redraw is needed
    // only if one does.
    if (blink.Update(now) && encoder->blinking()) Draw();
  }

  // The speech's notice goes by time alone, as the blink changes.
  void UpdateNotice(double now) {
    if (noticeShown && speechNotice.NextChange(now) == kForever) Draw();
  }

  double NextBlinkToggle(double now) const {
    return encoder->blinking() ? NextBlinkChange(now) : kForever;
  }
};

TerminalDevice::TerminalDevice(bool visualBell, std::unique_ptr<SpeechDispatcher> speech,
                               std::unique_ptr<BrailleDisplay> braille)
    : impl_(std::make_unique<Impl>()) {
  impl_->speech = std::move(speech);
  impl_->braille = std::move(braille);
  Impl& d = *impl_;
  // Checked before anything in the terminal is changed, so this exception leaves nothing to
  // restore.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw TerminalUnavailable("standard input and output must be a terminal");
  }
  // A program starts in the "C" locale, so nl_langinfo would not report the user's encoding
  // without this call.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    d.localeWarning =
        "quimble: the locale is not UTF-8; the game wrote UTF-8 all the same (set LANG to a "
        "UTF-8 locale if its characters looked wrong)";
  }
  d.terminfo = LoadTerminfo(visualBell);
  d.encoder = std::make_unique<FrameEncoder>(d.terminfo.caps);

  tcgetattr(STDIN_FILENO, &d.modesBefore);
  // Keys are decoded here, byte by byte: no line editing, echo, flow control, literal-next or
  // CR translation may eat any of them. Signals from Ctrl-C and Ctrl-Z stay on.
  d.gameModes = d.modesBefore;
  d.gameModes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  d.gameModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  // A read returns as soon as one byte is there, with no timer between bytes; telling Esc from a
  // sequence is left to the key decoder.
  d.gameModes.c_cc[VMIN] = 1;
  d.gameModes.c_cc[VTIME] = 0;

  try {
    // The signal code gets the leave sequence and the old modes before TakeTerminal changes
    // anything.
    CatchSignals(d.terminfo.leave, d.modesBefore);
  } catch (const std::runtime_error& problem) {
    throw TerminalUnavailable(problem.what());
  }
  // Must be set before Redraw below, which does nothing while the device is not open.
  d.open = true;
  d.TakeTerminal();

  // Nothing but the game may write on the screen: a library's message would corrupt it.
  d.savedStandardError = dup(STDERR_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
  }
  // Made after standard error is turned away, and ended in Close before it is restored, so
  // messages from the sound library stay off the screen.
  d.sound = std::make_unique<SoundOutput>();
  // What the speech's start came to is told on the first screen too.
  if (d.speech) d.speechNotice.Changed(d.speech->status(), MonotonicNow());
  d.Redraw();
}

TerminalDevice::~TerminalDevice() {
  Close(false);
}

// Clearing open first makes a second call, such as the destructor's, return at once. Sound, speech
// and braille end while standard error still goes nowhere. The warnings come last, because they
// would be lost before standard error is restored and would land on the game's screen before the
// terminal is given back.
void TerminalDevice::Close(bool showScreen) {
  Impl& d = *impl_;
  if (!d.open) return;
  d.open = false;
  d.sound.reset();
  // The status has to be read before the reset below destroys the dispatcher.
  const std::optional<std::string> speechLine =
      d.speech ? SpeechNotice::ExitLine(d.speech->status()) : std::nullopt;
  if (d.speech && showScreen) d.speech->FinishSpeaking();  // the exit notice is said in full
  d.speech.reset();
  const std::optional<std::string> brailleLine = d.braille ? d.braille->ExitLine() : std::nullopt;
  d.braille.reset();
  if (d.savedStandardError >= 0) {
    dup2(d.savedStandardError, STDERR_FILENO);
    close(d.savedStandardError);
  }
  ReleaseSignals();
  d.GiveTerminalBack();
  if (showScreen) WriteAll(ScreenText(d.wanted));
  for (const std::string& warning :
       {d.localeWarning, speechLine.value_or(""), brailleLine.value_or("")}) {
    if (warning.empty()) continue;
    const std::string line = warning + "\n";
    [[maybe_unused]] const auto ignored = write(STDERR_FILENO, line.data(), line.size());
  }
}

double TerminalDevice::MonotonicSeconds() {
  return MonotonicNow();
}

// Local wall-clock time with its fraction: 01:02:03.5 gives 3600 + 120 + 3.5 = 3723.5. It jumps
// when the system clock is set, so deadlines use MonotonicSeconds instead.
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
    d.UpdateBlink(now);
    d.UpdateNotice(now);
    if (d.keys.Waiting() || now >= deadline) return;
    const double wake = std::min(
        {deadline, d.keys.Deadline(), d.NextBlinkToggle(now), d.speechNotice.NextChange(now)});
    int timeoutMs = -1;
    if (wake != kForever) {
      // Rounding up turns a wait of 0.4 ms into 1 ms; rounding down would give 0 and spin until
      // the time came. The cap of one hour keeps the value within int, and the loop simply waits
      // again after it. With nothing timed ahead, the timeout stays -1 and poll waits for an
      // event.
      timeoutMs = static_cast<int>(std::min(std::ceil((wake - now) * 1000.0), 3600000.0));
    }
    d.Poll(timeoutMs);
  }
}

void TerminalDevice::TakeKeys(std::vector<Key>& keys) {
  // A poll with no wait first collects bytes that have already arrived, and handles pending
  // signals and speech changes on the way.
  impl_->Poll(0);
  impl_->keys.Take(keys);
}

void TerminalDevice::Present(const ScreenModel& screen) {
  // Stored even when Draw can show nothing, so that a terminal made large enough later gets the
  // latest screen.
  impl_->wanted = screen;
  impl_->blink.Update(MonotonicNow());
  impl_->Draw();
}

void TerminalDevice::ScheduleTone(const Tone& queued) {
  if (impl_->sound) impl_->sound->Schedule(queued);
}

void TerminalDevice::Say(const std::string& message) {
  if (impl_->speech) impl_->speech->Say(message);
  if (impl_->braille) impl_->braille->Say(message);
}

void TerminalDevice::Hush() {
  if (impl_->speech) impl_->speech->Hush();
  if (impl_->braille) impl_->braille->Hush();
}

void TerminalDevice::RingBell() {
  WriteAll(impl_->terminfo.bell);
  WriteWithPauses(impl_->terminfo.flash);
}
