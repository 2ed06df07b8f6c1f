/*
 * Shows the game's messages on a braille display from a separate thread. Say and Hush change the
 * shared text under its lock, and Say then wakes the thread, which copies the text into its
 * window, pans it by the display's keys and sends it out. A version number tells the thread when
 * its window is out of date. Exchanges with the server run with the lock released, so a slow
 * server does not hold up Say.
 */
#include "devices/braille/braille_display.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "devices/braille/braille_window.h"
#include "devices/braille/brlapi_address.h"
#include "devices/braille/brlapi_connection.h"
#include "devices/monotonic_clock.h"

namespace {

constexpr double kMostReplySeconds = 0.5;  // a server later than this is not answering
// What is joined since the last key is kept to this, the oldest messages given up first.
constexpr std::size_t kMostHeld = 2000;

}  // namespace

struct BrailleDisplay::Shared : ServerLink {
  std::string text;  // what the display is to hold
  std::uint64_t version = 0;
  bool afresh = true;  // the next message replaces the text
};

namespace {

class BrailleThread {
 public:
  explicit BrailleThread(BrailleDisplay::Shared& shared)
      : shared_(shared), address_(PlayersBrailleAddress()) {}

  void Run() {
    for (;;) {
      WaitForWork();
      std::unique_lock<std::mutex> hold(shared_.lock);
      if (shared_.stopping || shared_.finishing) return;
      if (!link_) {
        // A wake before the retry time goes back to waiting.
        if (MonotonicNow() < pause_.nextTry()) continue;
        // Connect takes this same lock itself, so it must be free by then.
        hold.unlock();
        Connect();
        continue;
      }
      bool changed = false;
      if (shared_.version != shownVersion_) {
        window_.Hold(shared_.text);
        shownVersion_ = shared_.version;
        changed = true;
      }
      hold.unlock();
      std::vector<int> commands;
      if (!link_->TakeCommands(commands)) {
        Lose();
        continue;
      }
      // Pan stands first so that every command is carried out, even once changed is true.
      for (const int command : commands) changed = window_.Pan(command) || changed;
      if (changed && !link_->Show(window_.Shown(), MonotonicNow() + kMostReplySeconds)) Lose();
    }
  }

 private:
  // Until the game pokes, the display's keys or the server's close come, or it is time to
  // try again.
  void WaitForWork() {
    {
      std::lock_guard<std::mutex> hold(shared_.lock);
      // New text counts as work only while connected. Without a link the versions stay different,
      // and Run would spin until the next try.
      if (shared_.stopping || shared_.finishing || (link_ && shared_.version != shownVersion_)) {
        return;
      }
    }
    shared_.AwaitWork(link_ ? link_->descriptor() : -1, pause_.nextTry());
  }

  void Connect() {
    std::unique_ptr<BrlapiConnection> link;
    if (address_) {
      link =
          BrlapiConnection::Open(*address_, MonotonicNow() + kMostReplySeconds, shared_.stopRead);
    }
    std::lock_guard<std::mutex> hold(shared_.lock);
    if (!link) {
      // Only the first failure turns trying into absent. Later ones keep the status, so lost stays
      // lost until a connection succeeds, and ExitLine can tell the two apart.
      shared_.SetStatus(shared_.status == LinkStatus::trying ? LinkStatus::absent : shared_.status);
      pause_.Failed(MonotonicNow());
      return;
    }
    link_ = std::move(link);
    window_.SetCells(link_->cells());
    // Any value other than the current version would do; at version 0 the unsigned subtraction
    // wraps and still differs.
    shownVersion_ = shared_.version - 1;  // what is current is shown at once
    pause_.Answered();
    shared_.SetStatus(LinkStatus::connected);
  }

  void Lose() {
    link_.reset();
    std::lock_guard<std::mutex> hold(shared_.lock);
    shared_.SetStatus(LinkStatus::lost);
    pause_.Failed(MonotonicNow());
  }

  BrailleDisplay::Shared& shared_;
  const std::optional<BrailleAddress> address_;
  std::unique_ptr<BrlapiConnection> link_;
  BrailleWindow window_;
  std::uint64_t shownVersion_ = 0;
  RetryPause pause_;
};

}  // namespace

BrailleDisplay::BrailleDisplay()
    : shared_(std::make_shared<Shared>()),
      address_(PlayersBrailleHost()),
      thread_(shared_, [](ServerLink& link) { BrailleThread(static_cast<Shared&>(link)).Run(); }) {}

BrailleDisplay::~BrailleDisplay() = default;  // the thread is stopped with it

BrailleDisplay::Status BrailleDisplay::WaitForAnswer(double seconds) {
  return shared_->WaitForAnswer(seconds);
}

BrailleDisplay::Status BrailleDisplay::status() const {
  return shared_->Status();
}

std::optional<std::string> BrailleDisplay::StartLine() const {
  if (status() == Status::connected) return std::nullopt;
  return "quimble: no braille display answers (BrlAPI at " + address_ +
         "): playing without braille";
}

std::optional<std::string> BrailleDisplay::ExitLine() const {
  const Status now = status();
  // Tested before the general case below, which would also match a lost display.
  if (now == Status::lost) {
    return "quimble: the braille display was lost during the game (BrlAPI at " + address_ +
           " stopped answering)";
  }
  if (now != Status::connected) {
    return "quimble: no braille display answered (BrlAPI at " + address_ +
           "): the game was played without braille";
  }
  return std::nullopt;
}

void BrailleDisplay::Say(const std::string& message) {
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    std::string& text = shared_->text;
    if (shared_->afresh) {
      text = message;
    } else {
      text += kSeparator + message;
    }
    // Drops whole messages from the front, each with its separator. A single message of 2100
    // characters has no separator to cut at, so it loses its first 100.
    while (text.size() > kMostHeld) {
      const std::size_t next = text.find(kSeparator);
      text.erase(0, next == std::string::npos ? text.size() - kMostHeld
                                              : next + std::string(kSeparator).size());
    }
    shared_->afresh = false;
    ++shared_->version;
  }
  // Poked after the lock is released, once text and version agree.
  shared_->Poke();
}

// Leaves the text and version alone, so the display keeps what it shows until the next Say
// replaces it.
void BrailleDisplay::Hush() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->afresh = true;
}
