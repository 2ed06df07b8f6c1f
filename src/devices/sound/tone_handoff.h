// Tones handed from one thread to another that must never wait for a lock: a sound server's
// real-time thread takes them at its next cycle, and a thread that held a lock it wanted
// could be kept from the CPU for longer than a cycle. One thread puts, one takes.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "console/tone_queue.h"

class ToneHandoff {
 public:
  static constexpr std::size_t kCapacity = 256;

  // False, the tone dropped, when the taker has fallen this far behind.
  bool Put(const Tone& tone) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail % kCapacity] = tone;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Calls take(tone) for each tone put since the last time, in order.
  template <typename Take>
  void TakeAll(Take&& take) {
    std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    for (; head != tail; ++head) take(slots_[head % kCapacity]);
    head_.store(head, std::memory_order_release);
  }

  // Empties it; only while neither thread uses it.
  void Clear() {
    head_.store(0);
    tail_.store(0);
  }

 private:
  std::array<Tone, kCapacity> slots_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};
