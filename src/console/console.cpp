#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<Console> installed;

constexpr double kSecondsPerDay = 86400.0;

Console& C() {
  return *installed;
}
ScreenModel& Screen() {
  return installed->screen();
}

// A glyph, or the action of a control code, as the PC's text output does it.
void WriteCharacter(std::uint8_t character) {
  ScreenModel& screen = Screen();
  switch (character) {
    case 7:
      Beep();
      break;
    case 9:
      do {
        screen.PutGlyph(' ');
      } while ((screen.CursorColumn() - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      screen.LineEnd();
      break;
    case 11:
      screen.MoveCursor(1, 1);
      break;
    case 12:
      screen.ClearScrollingRows();
      break;
    case 28:
    case 29:
    case 30:
    case 31:
      screen.StepCursor(character);
      break;
    default:
      screen.PutGlyph(character);
      break;
  }
}

// Runs a write; with speech on, tells the announcer what it wrote and whether the screen shows
// anything new for it.
template <typename Write>
void Tracked(std::string_view text, Announcer::Kind kind, Write write) {
  Announcer* announcer = C().announcer();
  if (announcer == nullptr) return write();
  ScreenModel& screen = Screen();
  const ScreenModel before = screen;
  const int row = screen.CursorRow(), column = screen.CursorColumn();
  write();
  bool changed = false;
  for (int r = 1; r <= kScreenRows && !changed; ++r) {
    for (int c = 1; c <= kScreenColumns && !changed; ++c) {
      changed = screen.At(r, c).character != before.At(r, c).character;
    }
  }
  announcer->Wrote(row, column, text, screen.CursorRow(), screen.CursorColumn(), changed, kind);
}

// The key that asks, with speech on, where the marker stands.
constexpr std::uint8_t kPlaceKey = ' ';

}  // namespace

void InstallConsole(Device& device) {
  installed = std::make_unique<Console>(device);
}
Console& TheConsole() {
  return C();
}

void Console::PumpKeys() {
  arrived_.clear();
  device_.TakeKeys(arrived_);
  // A key makes what is being said no longer current; what waits for a tone to end was
  // written since the player's last key, and is still said.
  if (announcer_ && !arrived_.empty()) device_.Hush();
  for (const Key& key : arrived_) {
    if (announcer_ && key.HasCharacter() && key.character == kPlaceKey) {
      // At the board the game ignores it: it asks where the marker stands.
      if (const auto place = announcer_->MarkerPlace(screen_)) {
        Queue({*place});
        continue;
      }
    }
    keyboard_.Press(key);
  }
}

void Console::Queue(Announcement message) {
  // A repeat of the message waiting is the same news: a burst of keys says it once. Each key
  // typed is its own news.
  if (!message.echo && !toSay_.empty() && toSay_.back() == message) return;
  toSay_.push_back(std::move(message));
}

double Console::Announce(double deadline) {
  if (!announcer_) return deadline;
  for (Announcement& message : announcer_->Take()) Queue(std::move(message));
  if (toSay_.empty()) return deadline;
  // Speech never masks a tone: it waits for the timeline to be quiet.
  const double now = device_.MonotonicSeconds();
  const double quietFrom = tones_.QuietFrom(now);
  if (now < quietFrom) return std::min(deadline, quietFrom);
  for (const Announcement& message : toSay_) {
    // Where nothing can hush the answer before it, a burst of keys that each ask the same (a
    // held key) is answered once: a repeat that comes this soon after the last adds nothing.
    const bool repeat = message.text == lastSaid_ && now - lastSaidAt_ < kRepeatSeconds;
    lastSaidAt_ = now;
    if (!device_.HushesSpeech() && !message.echo && repeat) continue;
    device_.Say(message.text);
    lastSaid_ = message.text;
  }
  toSay_.clear();
  return deadline;
}

void Console::Present() {
  if (cues_) {
    device_.Present(cues_->Over(screen_, device_.MonotonicSeconds()));
  } else {
    device_.Present(screen_);
  }
}

void Console::Wait(double deadline) {
  Present();
  deadline = Announce(deadline);
  // A cue that comes or goes by time alone is a change to show, as a key would be.
  if (cues_) deadline = std::min(deadline, cues_->NextChange(device_.MonotonicSeconds()));
  device_.WaitForInput(deadline);
  PumpKeys();
}

void Console::Yield(double deadline) {
  PumpKeys();
  if (!keyboard_.HasQueuedEvent() && keyboard_.KeysStored() == keysSeenByYield_) Wait(deadline);
  keysSeenByYield_ = keyboard_.KeysStored();
}

Key Console::WaitForKey() {
  PumpKeys();
  while (!keyboard_.HasKey()) Wait(kForever);
  return *keyboard_.Take();
}

// Screen

void ClearScreen() {
  Screen().Clear();
  if (ToneCues* cues = C().cues()) cues->Forget();
}
void MoveCursor(int row, int column) {
  Screen().MoveCursor(row, column);
}
void SetColor(int foreground, int background) {
  Screen().SetColor(static_cast<std::uint8_t>(foreground), static_cast<std::uint8_t>(background));
}

void PrintText(std::string_view text, bool endLine) {
  ScreenModel& screen = Screen();
  const int columnsLeft = kScreenColumns + 1 - screen.CursorColumn();
  if (static_cast<int>(text.size()) > columnsLeft && screen.CursorColumn() != 1) screen.LineEnd();
  Tracked(text, Announcer::Kind::words, [&] {
    for (const char c : text) WriteCharacter(static_cast<std::uint8_t>(c));
  });
  if (endLine) screen.LineEnd();
}

void PrintGlyphs(std::string_view text) {
  // One glyph at a time is the echo of a key as it is typed.
  Tracked(text, text.size() == 1 ? Announcer::Kind::typed : Announcer::Kind::glyphs, [&] {
    for (const char c : text) Screen().PutGlyph(static_cast<std::uint8_t>(c));
  });
}

std::string ListForm(std::int16_t number) {
  const int value = number;
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(std::abs(value));
  text += ' ';
  return text;
}

void Remark(std::string message) {
  if (Announcer* announcer = C().announcer()) announcer->Remark(std::move(message));
}

void PrintNumber(std::int16_t number) {
  PrintText(ListForm(number));
}

int CursorRow() {
  return Screen().CursorRow();
}
int CursorColumn() {
  return Screen().CursorColumn();
}

// Sound

void Beep() {
  Console& console = C();
  Device& device = console.device();
  console.PumpKeys();
  for (;;) {
    const double now = device.MonotonicSeconds();
    const double silentFrom = console.tones().SilentFrom(now);
    if (now >= silentFrom) break;
    console.Wait(silentFrom);
  }
  const double now = device.MonotonicSeconds();
  if (ToneCues* cues = console.cues()) {
    cues->Bell(now);
    if (Announcer* announcer = console.announcer()) announcer->Remark("bell", true);
  }
  device.RingBell();
  // The bell holds the timeline as a tone does: nothing is said over it.
  console.tones().Hold(now + kBellSeconds);
}

void PlayTone(int frequency, double ticks) {
  Console& console = C();
  Device& device = console.device();
  console.PumpKeys();
  // Where the tone falls is known now, though the caller is let go only once the tones before
  // it near their end. The device hears of it at once, so a run of tones stays joined however
  // late this thread wakes for its turn (a busy machine, a browser holding its thread).
  const Tone tone = console.tones().Next(device.MonotonicSeconds(), frequency, ticks);
  device.ScheduleTone(tone);
  for (;;) {
    const double now = device.MonotonicSeconds();
    const double queueAt = console.tones().NextQueueTime(now);
    if (now >= queueAt) break;
    console.Wait(queueAt);
  }
  console.tones().Add(tone);
  if (ToneCues* cues = console.cues()) {
    // With speech as well, each cue is said: the tones' pitch for a player who cannot tell it.
    const std::optional<std::string> cue = cues->Heard(tone);
    if (Announcer* announcer = console.announcer(); cue && announcer) announcer->Remark(*cue, true);
  }
}

// Clock and random numbers

float ClockSeconds() {
  Console& console = C();
  console.PumpKeys();
  const double seconds = std::fmod(console.device().SecondsSinceMidnight(), kSecondsPerDay);
  return static_cast<float>(std::floor(seconds * 100.0) / 100.0);
}

void SeedRandom(double seed) {
  C().random().Seed(seed);
}
double RandomFraction() {
  return C().random().NextFraction();
}

// Keyboard and key traps

std::uint8_t ReadKey() {
  return C().WaitForKey().character;
}

std::string PollKey() {
  Console& console = C();
  console.PumpKeys();
  const auto key = console.keyboard().Take();
  if (!key) return {};
  if (key->HasCharacter()) return std::string(1, static_cast<char>(key->character));
  return std::string{'\0', static_cast<char>(key->scanCode)};
}

void BindKeyTrap(int trap, TrapHandler handler) {
  C().keyboard().Bind(trap, handler);
}
void EnableKeyTrap(int trap) {
  C().keyboard().Enable(trap);
}
void DisableKeyTrap(int trap) {
  C().keyboard().Disable(trap);
}
void CheckEvents() {
  C().keyboard().CheckEvents();
}

void YieldProcessor(double maxSeconds) {
  C().Yield(C().device().MonotonicSeconds() + maxSeconds);
}

void EndProgram() {
  Console& console = C();
  console.Present();
  // The exit notice is said too, once no tone sounds.
  for (double quiet = console.Announce(kForever); quiet != kForever;
       quiet = console.Announce(kForever)) {
    console.device().WaitForInput(quiet);
  }
  throw ProgramEnded{};
}
