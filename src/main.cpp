// Starts the game on the person's terminal and turns every way it ends into the right exit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "command_line.h"
#include "console/console.h"
#include "devices/background_thread.h"
#include "devices/monotonic_clock.h"
#include "devices/terminal/terminal_device.h"
#include "flow/driver.h"

namespace {

// Speech and the braille display are tried all game long; their start holds it a second at most.
constexpr double kMostStartSeconds = 1.0;

// A thread stuck in a server that never answers was left running: the libraries' exit code
// must not run under it.
int Finish(int status) {
  if (AnyThreadLeftBehind()) {
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}

// Descriptors 0 to 2 closed by whoever started us would be taken by the first files the game
// opens (its signal pipe, /dev/null for messages): they stand open on /dev/null instead.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) {
      _exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::version:
      std::fputs(kVersion, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::misuse:
      std::fprintf(stderr, "quimble: %s\n%sTry 'quimble --help' for more information.\n",
                   line.problem.c_str(), kUsage);
      return 2;
    case CommandLine::Action::play:
      break;
  }
  try {
    std::unique_ptr<SpeechDispatcher> speech;
    std::unique_ptr<BrailleDisplay> braille;
    if (line.speak) speech = std::make_unique<SpeechDispatcher>();
    if (line.braille) braille = std::make_unique<BrailleDisplay>();
    const double startedAt = MonotonicNow();
    const auto startLeft = [&] {
      return std::max(0.0, startedAt + kMostStartSeconds - MonotonicNow());
    };
    if (speech && speech->WaitForAnswer(startLeft()) != LinkStatus::connected) {
      std::fputs("quimble: no speech server answers (speech-dispatcher): playing without speech\n",
                 stderr);
    }
    if (braille && braille->WaitForAnswer(startLeft()) != LinkStatus::connected) {
      std::fprintf(stderr, "%s\n", braille->StartLine().value_or("").c_str());
    }
    TerminalDevice device(line.showTones, std::move(speech), std::move(braille));
    InstallConsole(device);
    if (line.showTones) TheConsole().ShowTones(ToneCueMarksOfTheGame());
    if (line.speak || line.braille) TheConsole().Speak(SpeechMarksOfTheGame());
    try {
      RunProgram();
    } catch (const ProgramEnded&) {
      device.Close(true);
      return Finish(0);
    } catch (const ProgramInterrupted& interrupted) {
      device.Close(false);
      // Ended by the signal, as the shell expects of a program stopped by Ctrl-C.
      std::signal(interrupted.signal, SIG_DFL);
      std::raise(interrupted.signal);
      return Finish(128 + interrupted.signal);
    }
  } catch (const TerminalUnavailable& problem) {
    std::fprintf(stderr, "quimble: %s\n", problem.what());
    return 1;
  }
}
