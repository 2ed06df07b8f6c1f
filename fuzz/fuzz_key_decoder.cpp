// The terminal key decoder fed arbitrary bytes at arbitrary moments: it must never crash, hold
// back a key longer than the Esc wait, or make up keys the keyboard does not have.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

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
    if (!key.HasCharacter() && key.scanCode == 0) std::abort();
  }
  return 0;
}
