// The real device: the person's terminal, the clocks of the system, (through the sound
// output) the system's sound device, and where they are asked for, speech-dispatcher and the
// braille display. It restores the terminal on every way out: a normal end, a signal, a crash.
#pragma once

#include <memory>
#include <vector>

#include "console/device.h"
#include "devices/braille/braille_display.h"
#include "devices/speech/speech_dispatcher.h"
#include "devices/terminal/terminal_signals.h"
#include "devices/terminal/terminfo.h"

class TerminalDevice : public Device {
 public:
  // With visualBell, the bell also flashes the screen where the terminal can; with speech,
  // the messages are said through it, and with braille shown on it.
  explicit TerminalDevice(bool visualBell = false,
                          std::unique_ptr<SpeechDispatcher> speech = nullptr,
                          std::unique_ptr<BrailleDisplay> braille = nullptr);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  double MonotonicSeconds() override;
  double SecondsSinceMidnight() override;
  void WaitForInput(double deadline) override;
  void TakeKeys(std::vector<Key>& keys) override;
  void Present(const ScreenModel& screen) override;
  void ScheduleTone(const Tone& tone) override;
  void RingBell() override;
  void Say(const std::string& message) override;
  void Hush() override;
  bool HushesSpeech() const override { return true; }

  // Gives the terminal back as it was; with showScreen, the last screen's text stays visible
  // in it (the exit notice). Safe to call twice.
  void Close(bool showScreen);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
