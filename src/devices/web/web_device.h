// The browser as the device: the page's canvas shows the screen, its key events are the
// keyboard, Web Audio sounds the tones, and performance.now() is the clock. The page's side
// lives in web/page.js; this side only hands it what the console decides.
#pragma once

#include <string>
#include <vector>

#include "console/blink.h"
#include "console/device.h"

class WebDevice : public Device {
 public:
  double MonotonicSeconds() override;
  double SecondsSinceMidnight() override;
  // Gives the browser back its thread until a key comes, the deadline passes or the blink
  // turns: the page's event loop runs meanwhile, and nothing polls.
  void WaitForInput(double deadline) override;
  void TakeKeys(std::vector<Key>& keys) override;
  void Present(const ScreenModel& screen) override;
  void ScheduleTone(const Tone& tone) override;
  void RingBell() override;
  // The page's live region takes it; the player's screen reader says it, and hushes itself.
  void Say(const std::string& message) override;

 private:
  void Draw();

  ScreenModel shown_;  // the last screen the console presented
  bool blinking_ = false;
  BlinkPhase blink_;
};
