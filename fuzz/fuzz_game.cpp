// A whole run of the program on the simulated device, fed an arbitrary stream of keys and
// moments; after every key it checks that the game record, the frame and the board hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "devices/simulated/simulated_device.h"
#include "flow/driver.h"
#include "common/game_state.h"
#include "invariants.h"

namespace {

// Keys the fuzzer can type: every character, the arrows and a few other special keys.
Key KeyOf(std::uint8_t b) {
  switch (b) {
    case 0xF0:
      return SpecialKey(scan::kUp);
    case 0xF1:
      return SpecialKey(scan::kDown);
    case 0xF2:
      return SpecialKey(scan::kLeft);
    case 0xF3:
      return SpecialKey(scan::kRight);
    case 0xF4:
      return SpecialKey(scan::kF1);
    case 0xF5:
      return SpecialKey(scan::kHome);
    default:
      return CharacterKey(b);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte sets the time of day, so runs start anywhere, midnight included.
  SimulatedDevice sim(86400.0 - data[0] * 0.5);
  sim.KeepHistory(false);
  InstallConsole(sim);
  game = GameState{};
  double time = 0;
  // Then pairs: a delay in tenths of a second and a key.
  for (std::size_t at = 1; at + 2 <= size; at += 2) {
    time += data[at] * 0.1;
    sim.KeyAt(time, KeyOf(data[at + 1]));
  }
  GameInvariants invariants;
  sim.WatchPresents([&](const ScreenModel& screen) {
    const std::string broken = invariants.Check(screen);
    if (!broken.empty()) {
      std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
      std::abort();
    }
  });
  try {
    RunProgram();
  } catch (const ScriptEnded&) {
  } catch (const ProgramEnded&) {
  }
  return 0;
}
