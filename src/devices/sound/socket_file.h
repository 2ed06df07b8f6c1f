// Whether a path names a socket: how a server's presence is told without loading its library.
#pragma once

#include <sys/stat.h>

#include <string>

inline bool IsSocket(const std::string& path) {
  struct stat about {};
  return !path.empty() && stat(path.c_str(), &about) == 0 && S_ISSOCK(about.st_mode);
}
