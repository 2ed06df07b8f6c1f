// The keyboard buffer and the four arrow-key traps with their event queue. Presses of an armed
// trap never reach the buffer; their handlers run one at a time, only from CheckEvents.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>

#include "console/key.h"

using TrapHandler = void (*)();

constexpr int kTrapUp = 11;
constexpr int kTrapLeft = 12;
constexpr int kTrapRight = 13;
constexpr int kTrapDown = 14;

// A paste of more keys than this, typed before the program reads them, loses the rest, as the
// PC's buffer did (which held 15). It is large enough for any answer the game asks for.
constexpr std::size_t kKeyboardBufferSize = 1024;

class Keyboard {
 public:
  // A key arrives from the device, at any moment.
  void Press(const Key& key);

  std::optional<Key> Take();
  bool HasKey() const { return !buffer_.empty(); }
  std::size_t BufferedKeys() const { return buffer_.size(); }
  // Grows with every key stored in the buffer, so a wait can tell new keys from old ones.
  unsigned long KeysStored() const { return keysStored_; }

  void Bind(int trap, TrapHandler handler) { Slot(trap).handler = handler; }
  void Enable(int trap);
  void Disable(int trap);
  // Runs the oldest queued trap's handler to its end; at most one per call, never nested.
  void CheckEvents();
  bool HasQueuedEvent() const { return !handlerRunning_ && !queue_.empty(); }

 private:
  enum class TrapState { disarmed, armed, held };
  struct Trap {
    TrapHandler handler = nullptr;
    TrapState state = TrapState::disarmed;
    bool pressRemembered = false;  // pressed while its own handler ran
  };

  static std::optional<int> TrapOf(const Key& key);
  Trap& Slot(int trap) { return traps_[trap - kTrapUp]; }
  void Queue(int trap);

  std::deque<Key> buffer_;
  std::array<Trap, 4> traps_;
  std::deque<int> queue_;  // each trap at most once
  bool handlerRunning_ = false;
  unsigned long keysStored_ = 0;
};
