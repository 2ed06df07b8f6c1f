// Speech through speech-dispatcher, the speech layer Linux screen readers use: the messages a
// player who cannot see must hear, queued in order, and hushed when a key makes them no longer
// current. Its client library (libspeechd) is loaded at run time, so the game builds and runs
// where it is not installed.
#pragma once

#include <memory>
#include <string>

struct SPDConnection;  // opaque to its users

class SpeechDispatcher {
 public:
  // A connection to the server SPEECHD_ADDRESS names, or else the user's own, started if it is
  // not running (as its clients do); null where none answers or the library is missing.
  static std::unique_ptr<SpeechDispatcher> Open();
  ~SpeechDispatcher();
  SpeechDispatcher(const SpeechDispatcher&) = delete;
  SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

  void Say(const std::string& message);
  void Hush();

 private:
  struct Library;
  SpeechDispatcher(std::unique_ptr<Library> library, SPDConnection* connection);
  std::unique_ptr<Library> library_;
  SPDConnection* connection_;
  bool saidSinceHush_ = false;
};
