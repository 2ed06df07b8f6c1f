// Speech through speech-dispatcher, the speech layer Linux screen readers use: the messages a
// player who cannot see must hear, queued in order, and hushed when a key makes them no longer
// current. It talks to the server on a thread of its own, every wait bounded, so no server
// (stopped, slow, silent, gone) can hold the game; a server that went away is tried again,
// after a pause that grows, and what was said meanwhile is dropped, not said late.
#pragma once

#include <memory>
#include <string>

#include "devices/server_link.h"

class SpeechDispatcher {
 public:
  using Status = LinkStatus;

  // Starts the thread, which connects to the server SPEECHD_ADDRESS names, or else to the
  // user's own, started if it is not running (as its clients do).
  SpeechDispatcher();
  // Says what is still queued for a moment at most when `finishSpeaking`; never waits longer.
  ~SpeechDispatcher();
  SpeechDispatcher(const SpeechDispatcher&) = delete;
  SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

  // Until the server first answers, or `seconds` pass; the status then.
  Status WaitForAnswer(double seconds);
  Status status() const;
  // Readable when the status has changed; Acknowledge empties it.
  int changeDescriptor() const;
  void Acknowledge();

  // Never wait on the server. While it is away, messages are dropped; a hush drops what
  // has not yet been sent.
  void Say(const std::string& message);
  void Hush();
  void FinishSpeaking() { finishSpeaking_ = true; }

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  LinkThread thread_;
  bool finishSpeaking_ = false;
};
