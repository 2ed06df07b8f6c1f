// The beast hides on a random board cell each game; a missed Enter sounds a tone whose pitch
// rises as the marker comes closer, the distance only, never the direction.
#include "hunt/hiding_place.h"

#include <cmath>
#include <cstdlib>

#include "common/game_state.h"
#include "console/console.h"

namespace {}

void HideBeast() {
  game.hiddenRow = static_cast<std::int16_t>(std::floor(RandomFraction() * 22) + 2);
  game.hiddenColumn = static_cast<std::int16_t>(std::floor(RandomFraction() * 26) * 3 + 3);
}

// Called right after the driver compared the marker with the hiding place, with no check point
// in between, so the tone answers the very cell where Enter was pressed.
void SoundClue() {
  const int rowDistance = std::abs(game.hiddenRow - game.markerRow);
  const int columnDistance = std::abs(game.hiddenColumn - game.markerColumn) / 3;
  const float distance =
      std::sqrt(static_cast<float>(rowDistance * rowDistance + columnDistance * columnDistance));
  const int frequency = static_cast<int>(std::floor(3000.0f / distance));
  PlayTone(frequency, kClueTicks);
  game.clueMarkPending = kTrue;
}
