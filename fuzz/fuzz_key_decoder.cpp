// The terminal key decoder fed arbitrary bytes at arbitrary moments: it must never crash, hold
// back a key longer than the Esc wait, or make up keys the keyboard does not have; and bytes
// that arrive together decode the same however the reads split them.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "devices/terminal/key_decoder.h"

namespace {

// A character, or one of the keys without one that the keyboard has.
bool IsKnownKey(const Key& key) {
  if (key.scanCode == 0) return true;
  if (key.character != 0) return false;
  const std::uint8_t c = key.scanCode;
  return c == scan::kNul || c == scan::kShiftTab || (c >= scan::kF1 && c < scan::kF1 + 10) ||
         c == scan::kHome || c == scan::kUp || c == scan::kPageUp || c == scan::kLeft ||
         c == scan::kRight || c == scan::kEnd || c == scan::kDown || c == scan::kPageDown ||
         c == scan::kInsert || c == scan::kDelete || c == scan::kF11 || c == scan::kF12 ||
         c == scan::kAlt;
}

std::vector<Key> DecodeInReads(std::string_view bytes, std::size_t split) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes.substr(0, split), 0.0, keys);
  decoder.Feed(bytes.substr(split), 0.0, keys);
  decoder.Expire(1.0, keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  double now = 0;
  std::size_t at = 0;
  // Each chunk: a byte of delay in milliseconds, a byte of length, then the bytes.
  while (at + 2 <= size) {
    now += data[at] * 0.001;
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    const std::string_view bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    decoder.Expire(now, keys);
    decoder.Feed(bytes, now, keys);
    const double deadline = decoder.Deadline();
    const bool pending = deadline != KeyDecoder{}.Deadline();
    if (pending && (deadline < now || deadline > now + KeyDecoder::kEscapeWait)) {
      std::abort();  // a pending sequence must settle within the wait
    }
  }
  decoder.Expire(now + 1, keys);
  if (decoder.Deadline() != KeyDecoder{}.Deadline()) std::abort();  // nothing left pending
  for (const Key& key : keys) {
    if (!IsKnownKey(key)) std::abort();
  }
  // All the bytes at one moment, split between two reads at every point: the same keys.
  const std::string_view all(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
  const std::vector<Key> whole = DecodeInReads(all, all.size());
  for (std::size_t split = 0; split < all.size(); ++split) {
    if (DecodeInReads(all, split) != whole) std::abort();
  }
  return 0;
}
