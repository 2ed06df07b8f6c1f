// Keys from the terminal: the bytes it sends, read as they come and decoded into key presses
// (an Esc alone is told from an escape sequence by the time that follows it).
#pragma once

#include <vector>

#include "console/key.h"
#include "devices/terminal/key_decoder.h"

class TerminalKeys {
 public:
  // Reads what the terminal sent; throws ProgramInterrupted{SIGHUP} when it is gone.
  void Read();
  // Moves the decoded keys, and an Esc whose sequence never came, into `keys`.
  void Take(std::vector<Key>& keys);
  // A key is waiting to be taken.
  bool Waiting();
  // When a lone Esc becomes a key unless more bytes come; kForever when none waits.
  double Deadline() const { return decoder_.Deadline(); }

 private:
  KeyDecoder decoder_;
  std::vector<Key> arrived_;
};
