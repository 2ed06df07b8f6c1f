/*
 * Looks for anything that could lead PulseAudio's library to a server: first the environment, then
 * the client configuration files. The first hit ends the search with the environment untouched;
 * only when all of them come up empty is PULSE_SERVER set.
 */
#include "devices/sound/no_runtime_directory.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

bool Set(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && *value != '\0';
}

// A client configuration file names a server of its own.
bool NamesAServer(const std::string& path) {
  // The "e" closes the file across exec. One that cannot be opened counts as naming no server.
  FILE* file = fopen(path.c_str(), "re");
  if (file == nullptr) return false;
  char* line = nullptr;
  std::size_t size = 0;
  bool names = false;
  while (!names && getline(&line, &size, file) >= 0) {
    const char* start = line + strspn(line, " \t");
    // Only the start of the line is compared: "  default-server = host" matches, "; default-server
    // = host" does not.
    names = strncmp(start, "default-server", 14) == 0;
  }
  // getline allocates the line and reuses it, so one free after the loop is enough, even if
  // nothing was read.
  free(line);
  fclose(file);
  return names;
}

std::vector<std::string> ClientConfigurations() {
  std::vector<std::string> paths = {"/etc/pulse/client.conf"};
  if (DIR* directory = opendir("/etc/pulse/client.conf.d")) {
    while (const dirent* entry = readdir(directory)) {
      const std::string name = entry->d_name;
      // The length test keeps size() - 5 from wrapping on short names.
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".conf") == 0) {
        paths.push_back("/etc/pulse/client.conf.d/" + name);
      }
    }
    closedir(directory);
  }
  if (Set("PULSE_CLIENTCONFIG")) paths.push_back(getenv("PULSE_CLIENTCONFIG"));
  const std::string home = Set("HOME") ? getenv("HOME") : "";
  const std::string config = Set("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : home + "/.config";
  paths.push_back(config + "/pulse/client.conf");
  paths.push_back(home + "/.pulse/client.conf");
  return paths;
}

}  // namespace

void KeepPulseAudioFromMakingARuntimeDirectory() {
  // PULSE_SERVER counts even when empty, unlike the other two.
  if (Set("XDG_RUNTIME_DIR") || Set("PULSE_RUNTIME_PATH") || getenv("PULSE_SERVER") != nullptr) {
    return;
  }
  // A display may name a server as well.
  if (Set("DISPLAY")) return;
  for (const std::string& path : ClientConfigurations()) {
    if (NamesAServer(path)) return;
  }
  setenv("PULSE_SERVER", "", 0);
}
