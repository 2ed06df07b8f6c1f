// The messages on the player's braille display, through BRLTTY's BrlAPI: what was said since
// the player's last key, joined in order, so that a clue, its cue and the count of moves are
// all there to read; a message after a key replaces what is shown. A message longer than the
// display is panned by the display's own keys. It talks to the server on a thread of its own,
// every wait bounded, so no server (stopped, slow, silent, gone) can hold the game; a server
// that went away is tried again, after a pause that grows, and shown what is current then.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "devices/server_link.h"

class BrailleDisplay {
 public:
  using Status = LinkStatus;
  static constexpr const char* kSeparator = " / ";

  // Starts the thread, which connects to the server BRLAPI_HOST names.
  BrailleDisplay();
  ~BrailleDisplay();
  BrailleDisplay(const BrailleDisplay&) = delete;
  BrailleDisplay& operator=(const BrailleDisplay&) = delete;

  Status WaitForAnswer(double seconds);
  Status status() const;
  // The server's address as the player names it (BRLAPI_HOST).
  const std::string& address() const { return address_; }

  // The line for the terminal where the display is not there: at the start, and once the
  // game has given the terminal back; none where it is.
  std::optional<std::string> StartLine() const;
  std::optional<std::string> ExitLine() const;

  // Never wait on the server.
  void Say(const std::string& message);
  // A key: what is shown stays until the next message, which replaces it.
  void Hush();

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  std::string address_;
  LinkThread thread_;
};
