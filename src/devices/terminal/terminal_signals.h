// Signals while the game owns the terminal. Handlers only write the signal's number into a
// pipe the main loop polls, so the game acts on them between its steps; a crash gives the
// terminal back on the spot, with nothing that is not async-signal-safe.
#pragma once

#include <termios.h>

#include <string>

// A signal asked the program to end (Ctrl-C, SIGTERM, SIGHUP, the terminal closed).
struct ProgramInterrupted {
  int signal;
};

// What came in since the last look, besides a request to end (thrown as ProgramInterrupted).
struct SignalsArrived {
  bool resized = false;
  // SIGTSTP or SIGCONT: the last of a burst of stops and continues, or 0. A stop that arrives
  // while one is handled is not replayed.
  int stopOrContinue = 0;
};

// Takes the signals. A crash writes `reset` and sets the terminal to `modesBefore` while the
// terminal is marked in use. Throws std::runtime_error when it has no pipe.
void CatchSignals(const std::string& reset, const termios& modesBefore);
// Every signal back to its default action.
void ReleaseSignals();
// The descriptor to poll: readable when a signal came.
int SignalDescriptor();
// Reads the pipe empty; throws ProgramInterrupted for a signal that ends the program.
SignalsArrived TakeSignals();
// Whether a crash must give the terminal back.
void MarkTerminalInUse(bool inUse);
// Stops the process as Ctrl-Z would, and returns once the shell continues it.
void StopUntilContinued();
