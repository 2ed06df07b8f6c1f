// Turns the bytes a terminal sends into PC keys: characters (UTF-8 mapped to code page 437),
// Esc, and the cursor and function keys in every form terminals send them, with any modifiers.
// Pure code: fed bytes and the time they arrived, so Esc versus a sequence is testable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

class KeyDecoder {
 public:
  // A lone Esc is a key once this long has passed without another byte.
  static constexpr double kEscapeWait = 0.025;

  // Bytes that arrived at `now` (seconds, any monotonic origin).
  void Feed(std::string_view bytes, double now, std::vector<Key>& keys);
  // Settles an unfinished sequence whose wait is over.
  void Expire(double now, std::vector<Key>& keys);
  // When Expire has something to settle; kForever-like infinity when nothing is pending.
  double Deadline() const;

 private:
  // Decodes one key from the front of s; returns the bytes used, 0 if it needs more.
  static std::size_t DecodeOne(std::string_view s, bool settle, std::vector<Key>& keys);
  void Drain(bool settle, std::vector<Key>& keys);

  std::string pending_;
  double lastByteAt_ = 0.0;
};
