#include "devices/speech/speech_dispatcher.h"

#include <dlfcn.h>

#include <cstdlib>

#include "devices/library_symbol.h"

namespace {

// libspeechd's own numbers.
constexpr int kModeSingle = 0;
constexpr int kPriorityMessage = 2;  // queued in order, after what is being said

}  // namespace

// Kept loaded for the process once opened, as the sound libraries are: its own threads and
// allocations may outlive a connection.
struct SpeechDispatcher::Library {
  void* handle = nullptr;
  SPDConnection* (*open2)(const char* client, const char* connection, const char* user, int mode,
                          void* address, int autospawn, char** error) = nullptr;
  int (*say)(SPDConnection* connection, int priority, const char* text) = nullptr;
  int (*cancel)(SPDConnection* connection) = nullptr;
  void (*close)(SPDConnection* connection) = nullptr;
};

std::unique_ptr<SpeechDispatcher> SpeechDispatcher::Open() {
  auto library = std::make_unique<Library>();
  library->handle = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library->handle == nullptr || !(FindSymbol(library->handle, "spd_open2", library->open2) &&
                                      FindSymbol(library->handle, "spd_say", library->say) &&
                                      FindSymbol(library->handle, "spd_cancel", library->cancel) &&
                                      FindSymbol(library->handle, "spd_close", library->close))) {
    return nullptr;
  }
  // A server the player named is the one wanted: none is started in its place.
  const char* named = std::getenv("SPEECHD_ADDRESS");
  const bool startIfNeeded = named == nullptr || *named == '\0';
  char* error = nullptr;
  SPDConnection* connection =
      library->open2("quimble", "main", nullptr, kModeSingle, nullptr, startIfNeeded, &error);
  std::free(error);
  if (connection == nullptr) return nullptr;
  return std::unique_ptr<SpeechDispatcher>(new SpeechDispatcher(std::move(library), connection));
}

SpeechDispatcher::SpeechDispatcher(std::unique_ptr<Library> library, SPDConnection* connection)
    : library_(std::move(library)), connection_(connection) {}

SpeechDispatcher::~SpeechDispatcher() {
  library_->close(connection_);
}

void SpeechDispatcher::Say(const std::string& message) {
  library_->say(connection_, kPriorityMessage, message.c_str());
  saidSinceHush_ = true;
}

void SpeechDispatcher::Hush() {
  // Every key hushes: only one after something was said costs the server a word.
  if (!saidSinceHush_) return;
  library_->cancel(connection_);
  saidSinceHush_ = false;
}
