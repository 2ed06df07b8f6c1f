/*
 * Carries the console's calls across to JavaScript and keeps the blink going between them. Present
 * stores a copy of the screen and Draw packs it into bytes for the page, noting in blinking_
 * whether a cell blinks. WaitForInput relies on that flag and copy to wake at the next blink
 * change and redraw without the console. Keys stay queued on the page until TakeKeys collects
 * them.
 */
#include "devices/web/web_device.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "console/cp437.h"

// The page's half of each operation, in web/page.js, reached through the module object.
// clang-format off
EM_JS(double, PageSecondsSinceMidnight, (), {
  const d = new Date();
  return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds() + d.getMilliseconds() / 1000;
});
// Suspends the C++ stack until the promise settles, so the browser can deliver events in the
// meantime.
EM_ASYNC_JS(void, PageWaitForKey, (double milliseconds), {
  await Module.page.waitForKey(milliseconds);
});
EM_JS(int, PageKeysWaiting, (), { return Module.page.keysWaiting(); });
// A pointer is a byte address, so shifting by 2 turns it into an index of 32-bit words. Each key
// takes two words: 64 keys need 128.
EM_JS(int, PageTakeKeys, (std::int32_t* into, int most), {
  return Module.page.takeKeys(HEAP32.subarray(into >> 2, (into >> 2) + most * 2), most);
});
// slice copies the cells, so the page may keep them after Draw's local array is gone.
EM_JS(void, PagePresent, (const std::uint8_t* cells, int count, int cursorRow, int cursorColumn,
                          int cursorShown, int blinkOn), {
  Module.page.present(HEAPU8.slice(cells, cells + count), cursorRow, cursorColumn, !!cursorShown,
                      !!blinkOn);
});
EM_JS(void, PageTone, (int frequency, double start, double end, int joins), {
  Module.page.tone(frequency, start, end, !!joins);
});
EM_JS(void, PageBell, (), { Module.page.bell(); });
EM_JS(void, PageSay, (const char* message), { Module.page.say(UTF8ToString(message)); });
// clang-format on

double WebDevice::MonotonicSeconds() {
  return emscripten_get_now() / 1000.0;
}

double WebDevice::SecondsSinceMidnight() {
  return PageSecondsSinceMidnight();
}

void WebDevice::WaitForInput(double deadline) {
  for (;;) {
    const double now = MonotonicSeconds();
    if (blink_.Update(now) && blinking_) Draw();
    if (PageKeysWaiting() || now >= deadline) return;
    const double wake = std::min(deadline, blinking_ ? NextBlinkChange(now) : kForever);
    // Rounding up keeps the timer from ending just before the wake time: 20.3 ms becomes 21. With
    // neither a deadline nor a blink to wait for, -1 is passed instead of a duration.
    PageWaitForKey(wake == kForever ? -1.0 : std::ceil((wake - now) * 1000.0));
  }
}

// A full batch may have left keys behind, so the loop asks again: 70 waiting keys come as 64 and
// then 6. Characters without a code page 437 equivalent are dropped.
void WebDevice::TakeKeys(std::vector<Key>& keys) {
  // Each key comes as a Unicode character, or 0 and a PC scan code.
  std::array<std::int32_t, 2 * 64> taken;
  int count = 0;
  do {
    count = PageTakeKeys(taken.data(), static_cast<int>(taken.size() / 2));
    for (int i = 0; i < count; ++i) {
      const std::int32_t character = taken[2 * i];
      const std::int32_t scanCode = taken[2 * i + 1];
      if (character == 0) {
        keys.push_back(SpecialKey(static_cast<std::uint8_t>(scanCode)));
      } else if (const auto code = UnicodeToCp437(static_cast<char32_t>(character))) {
        keys.push_back(CharacterKey(*code));
      }
    }
  } while (count == static_cast<int>(taken.size() / 2));
}

void WebDevice::Present(const ScreenModel& screen) {
  shown_ = screen;
  blink_.Update(MonotonicSeconds());
  Draw();
}

void WebDevice::Draw() {
  // Three bytes a cell, row by row: the character, its foreground (with the blink bit) and its
  // background.
  std::array<std::uint8_t, 3 * kScreenRows * kScreenColumns> cells;
  std::size_t at = 0;
  // Worked out afresh for each drawing, so once the last blinking cell is gone WaitForInput stops
  // waking for the blink.
  blinking_ = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = shown_.At(row, column);
      cells[at++] = cell.character;
      cells[at++] = cell.foreground;
      cells[at++] = cell.background;
      blinking_ = blinking_ || (cell.foreground & kBlinkBit) != 0;
    }
  }
  PagePresent(cells.data(), static_cast<int>(cells.size()), shown_.CursorRow(),
              shown_.CursorColumn(), shown_.CursorVisible(), blink_.on());
}

void WebDevice::ScheduleTone(const Tone& tone) {
  PageTone(tone.frequency, tone.start, tone.end, tone.joins ? 1 : 0);
}

void WebDevice::RingBell() {
  PageBell();
}

void WebDevice::Say(const std::string& message) {
  PageSay(message.c_str());
}
