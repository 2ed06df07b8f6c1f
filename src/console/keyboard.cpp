/*
 * Sends each arriving key one of two ways: an armed arrow trap queues its number, while other keys
 * go to a bounded buffer that Take empties from the front. CheckEvents holds a trap while its
 * handler runs, then arms it again.
 */
#include "console/keyboard.h"

#include <algorithm>

std::optional<int> Keyboard::TrapOf(const Key& key) {
  if (key.HasCharacter()) return std::nullopt;
  switch (key.scanCode) {
    case scan::kUp:
      return kTrapUp;
    case scan::kLeft:
      return kTrapLeft;
    case scan::kRight:
      return kTrapRight;
    case scan::kDown:
      return kTrapDown;
    default:
      return std::nullopt;
  }
}

void Keyboard::Queue(int trap) {
  // Several presses before the next check therefore run the handler once.
  if (std::find(queue_.begin(), queue_.end(), trap) == queue_.end()) queue_.push_back(trap);
}

void Keyboard::Press(const Key& key) {
  if (const auto trap = TrapOf(key)) {
    Trap& slot = Slot(*trap);
    if (slot.state == TrapState::held) {
      slot.pressRemembered = true;
      return;
    }
    if (slot.state == TrapState::armed) {
      Queue(*trap);
      return;
    }
  }
  // Arrows whose trap is disarmed also land here. When the buffer is full the newest key is
  // dropped and keysStored_ stays put.
  if (buffer_.size() >= kKeyboardBufferSize) return;
  buffer_.push_back(key);
  ++keysStored_;
}

std::optional<Key> Keyboard::Take() {
  if (buffer_.empty()) return std::nullopt;
  const Key key = buffer_.front();
  buffer_.pop_front();
  return key;
}

void Keyboard::Enable(int trap) {
  Trap& slot = Slot(trap);
  // A held trap stays held, so a handler enabling its own trap changes nothing.
  if (slot.state == TrapState::disarmed) slot.state = TrapState::armed;
}

void Keyboard::Disable(int trap) {
  Trap& slot = Slot(trap);
  slot.state = TrapState::disarmed;
  slot.pressRemembered = false;
  queue_.erase(std::remove(queue_.begin(), queue_.end(), trap), queue_.end());
}

void Keyboard::CheckEvents() {
  if (handlerRunning_ || queue_.empty()) return;
  const int trap = queue_.front();
  queue_.pop_front();
  Trap& slot = Slot(trap);
  slot.state = TrapState::held;
  handlerRunning_ = true;
  if (slot.handler != nullptr) slot.handler();
  handlerRunning_ = false;
  if (slot.state != TrapState::held) return;  // the handler disarmed its own trap
  slot.state = TrapState::armed;
  if (slot.pressRemembered) {
    slot.pressRemembered = false;
    // Goes behind traps already waiting, so one held key cannot starve the others.
    Queue(trap);
  }
}
