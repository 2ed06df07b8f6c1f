// Key reading and the arrow-key traps: buffer, states, queue and check points.
#include <gtest/gtest.h>

#include <string>

#include "game_run.h"

namespace {

// Handlers take no arguments, so what they record and what they act on lives at namespace level
// and is reset by the fixture.
std::string calls;                // which handlers ran, in order
Keyboard* pressInside = nullptr;  // a handler presses Up on this keyboard while it runs

void OnUp() {
  calls += 'U';
  if (pressInside != nullptr) pressInside->Press(SpecialKey(scan::kUp));
}
void OnRight() {
  calls += 'R';
  CheckEvents();  // never starts another handler
}

class Traps : public ::testing::Test {
 protected:
  // A console is installed for each test, but the two globals outlive a test and must be cleared
  // here.
  Traps() {
    InstallConsole(sim);
    calls.clear();
    pressInside = nullptr;
  }
  Keyboard& keyboard() { return TheConsole().keyboard(); }
  SimulatedDevice sim;
};

TEST_F(Traps, DisarmedArrowReachesReadKeyAsCharacter0AndNothingMore) {
  sim.KeyAt(1.0, SpecialKey(scan::kUp));
  sim.TextAt(2.0, "a");
  // The arrow gives a single 0; its scan code is not kept as a second character, so the next read
  // has to wait until 2.0.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(sim.now(), 2.0);  // the second read waited for the new key
}

TEST_F(Traps, PollKeyNeverWaits) {
  EXPECT_EQ(PollKey(), "");
  sim.KeyAt(0.0, SpecialKey(scan::kUp));
  sim.TextAt(0.0, "a");
  // The length is given because the string starts with a zero byte; 0x48 is the scan code of Up.
  EXPECT_EQ(PollKey(), std::string("\0\x48", 2));
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(sim.now(), 0.0);
}

TEST_F(Traps, PressesWhileReadKeyWaitsGiveOneHandlerRunAfterItReturns) {
  BindKeyTrap(kTrapUp, OnUp);
  EnableKeyTrap(kTrapUp);
  for (const double t : {1.0, 1.1, 1.2}) sim.KeyAt(t, SpecialKey(scan::kUp));
  sim.TextAt(2.0, "x");
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(calls, "");
  // The three presses left one mark on the trap, not three. The first check point uses it up and
  // the second finds nothing.
  CheckEvents();
  CheckEvents();
  EXPECT_EQ(calls, "U");
}

TEST_F(Traps, QueueServesOldestFirstOneHandlerPerCheckPoint) {
  BindKeyTrap(kTrapUp, OnUp);
  BindKeyTrap(kTrapRight, OnRight);
  EnableKeyTrap(kTrapUp);
  EnableKeyTrap(kTrapRight);
  keyboard().Press(SpecialKey(scan::kRight));
  keyboard().Press(SpecialKey(scan::kUp));
  keyboard().Press(SpecialKey(scan::kRight));  // already queued: dropped
  CheckEvents();
  EXPECT_EQ(calls, "R");  // its nested CheckEvents did not start Up
  CheckEvents();
  CheckEvents();
  EXPECT_EQ(calls, "RU");
}

TEST_F(Traps, APressDuringItsOwnHandlerIsRememberedOnce) {
  BindKeyTrap(kTrapUp, OnUp);
  EnableKeyTrap(kTrapUp);
  pressInside = &keyboard();
  keyboard().Press(SpecialKey(scan::kUp));
  CheckEvents();
  EXPECT_EQ(calls, "U");
  // Cleared before the next check point, or the second run would press Up again and the third
  // check would add another U.
  pressInside = nullptr;
  CheckEvents();
  CheckEvents();
  EXPECT_EQ(calls, "UU");
}

TEST_F(Traps, DisableDropsTheQueuedPressAndSendsLaterPressesToTheBuffer) {
  BindKeyTrap(kTrapUp, OnUp);
  EnableKeyTrap(kTrapUp);
  keyboard().Press(SpecialKey(scan::kUp));
  DisableKeyTrap(kTrapUp);
  CheckEvents();
  EXPECT_EQ(calls, "");
  // With the trap off, the same key is ordinary input again and can be polled.
  keyboard().Press(SpecialKey(scan::kUp));
  EXPECT_EQ(PollKey(), std::string("\0\x48", 2));
}

TEST_F(Traps, BindingKeepsTheStateAndArmedPressesNeverReachTheBuffer) {
  EnableKeyTrap(kTrapDown);
  // Binding after enabling must not disarm the trap. Down is bound to OnUp here, which is why a U
  // is recorded.
  BindKeyTrap(kTrapDown, OnUp);
  keyboard().Press(SpecialKey(scan::kDown));
  EXPECT_EQ(PollKey(), "");
  CheckEvents();
  EXPECT_EQ(calls, "U");
}

TEST_F(Traps, TheBufferKeepsItsBoundAndDropsTheRest) {
  // The first kKeyboardBufferSize keys stay and the later ones are lost; a full buffer does not
  // push out its oldest keys.
  sim.TextAt(0.0, std::string(kKeyboardBufferSize + 100, 'k'));
  sim.TextAt(0.0, "z");
  std::size_t taken = 0;
  while (PollKey() == "k") ++taken;
  EXPECT_EQ(taken, kKeyboardBufferSize);
}

}  // namespace
