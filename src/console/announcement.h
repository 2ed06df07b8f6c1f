// A message to be said, with speech on. The echo of a key typed is its own news, however like
// the message before it; any other message that repeats the one before it adds nothing.
#pragma once

#include <string>

struct Announcement {
  std::string text;
  bool echo = false;
  friend bool operator==(const Announcement&, const Announcement&) = default;
};
