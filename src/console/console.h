// The console operations the game is written in: text screen, tones, clock, random numbers,
// keyboard and key traps. They act on the one console installed for the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/announcer.h"
#include "console/device.h"
#include "console/keyboard.h"
#include "console/random.h"
#include "console/screen_model.h"
#include "console/tone_cues.h"
#include "console/tone_queue.h"

constexpr bool kEndLine = true;
// How long the console bell sounds, near enough: the PC's beep.
constexpr double kBellSeconds = 0.2;

// EndProgram throws it; the program's entry point catches it and ends with status 0.
struct ProgramEnded {};

class Console {
 public:
  explicit Console(Device& device) : device_(device) {}

  Device& device() { return device_; }
  ScreenModel& screen() { return screen_; }
  Keyboard& keyboard() { return keyboard_; }
  ToneQueue& tones() { return tones_; }
  RandomGenerator& random() { return random_; }
  // The tones shown on the screen too, or null when they are only heard.
  ToneCues* cues() { return cues_.get(); }
  void ShowTones(ToneCueMarks marks) { cues_ = std::make_unique<ToneCues>(std::move(marks)); }
  // What is written said too, or null when it is only shown.
  Announcer* announcer() { return announcer_.get(); }
  void Speak(SpeechMarks marks) { announcer_ = std::make_unique<Announcer>(std::move(marks)); }

  // Moves the keys that arrived into the buffer or the trap queue.
  void PumpKeys();
  // Presents the screen, with the tones' cues over it when they are shown.
  void Present();
  // Presents the screen and waits for a key or the deadline.
  void Wait(double deadline);
  // Waits until a key is in the buffer and takes it.
  Key WaitForKey();
  // Waits for a key or trapped press newer than the last yield, or the deadline.
  void Yield(double deadline);
  // With speech on: says what was written once no tone sounds; returns the deadline moved up
  // to when the tones end, where something waits to be said.
  double Announce(double deadline);

 private:
  // Waits for the tones to end, then said.
  void Queue(Announcement message);

  Device& device_;
  ScreenModel screen_;
  Keyboard keyboard_;
  ToneQueue tones_;
  RandomGenerator random_;
  std::unique_ptr<ToneCues> cues_;
  std::unique_ptr<Announcer> announcer_;
  std::vector<Announcement> toSay_;  // written, waiting for the tones to end
  static constexpr double kRepeatSeconds = 0.5;
  std::string lastSaid_;
  double lastSaidAt_ = -kForever;
  std::vector<Key> arrived_;
  unsigned long keysSeenByYield_ = 0;
};

// Makes a fresh console on this device the one the operations use.
void InstallConsole(Device& device);
Console& TheConsole();

// Screen
void ClearScreen();
void MoveCursor(int row, int column);
void SetColor(int foreground, int background);
void PrintText(std::string_view text, bool endLine = false);
void PrintNumber(std::int16_t number);
std::string ListForm(std::int16_t number);  // what PrintNumber writes
// Shows every byte as its glyph, control codes too; for text a player typed.
void PrintGlyphs(std::string_view text);
// With speech on, says what the screen does not show (what a key erased); else nothing.
void Remark(std::string message);
int CursorRow();
int CursorColumn();

// Sound
void Beep();
void PlayTone(int frequency, double ticks);

// Clock and random numbers
float ClockSeconds();
void SeedRandom(double seed);
double RandomFraction();

// Keyboard and key traps
std::uint8_t ReadKey();
std::string PollKey();
std::int16_t InputInteger(std::string_view prompt);
void BindKeyTrap(int trap, TrapHandler handler);
void EnableKeyTrap(int trap);
void DisableKeyTrap(int trap);
void CheckEvents();
// Gives the processor away until a key or a trapped press arrives, or maxSeconds pass; returns
// at once when a press waits for its handler or a key came since the last yield. Waiting loops
// call it after their check point, when their own poll found nothing to do.
void YieldProcessor(double maxSeconds = kForever);
[[noreturn]] void EndProgram();
