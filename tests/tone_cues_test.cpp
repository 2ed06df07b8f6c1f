// Playing without hearing: with the tones shown, each clue's pitch stands on row 25 in the
// tag's place until the next clue or the end of the game, the bump and the bell show a short
// cue, and nothing else on the screen differs from the same game with the tones only heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "flow/driver.h"
#include "game_run.h"

namespace {

const std::string kTag = " Q  U  I  M  B  L  E ";
const std::string kSorry = "Sorry:  G A M E   O V E R  !          ";

// One scripted game: Left against the edge at 1, Enter at 2 (a clue for the start cell),
// Up at 3, Enter at 5 (the next clue), the allowance of two used up.
void Script(GameRun& run) {
  run.Type(0, "n").Type(0, "2\r").HideAt(2, 78);
  run.Press(1, scan::kLeft).Type(2, "\r").Press(3, scan::kUp).Type(5, "\r");
}

int ClueFor(int row, int column) {
  const int rows = row - 2, columns = (column - 78) / 3;
  return static_cast<int>(
      std::floor(3000.0f / std::sqrt(static_cast<float>(rows * rows + columns * columns))));
}

std::string Centred(const std::string& text) {
  const std::size_t left = (kTag.size() - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(kTag.size() - left - text.size(), ' ');
}

TEST(ToneCues, EachClueStandsInTheTagsPlaceUntilTheNextOne) {
  GameRun run;
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  Script(run);
  run.Run();
  const std::string first = Centred("clue " + std::to_string(ClueFor(23, 3)) + " Hz");
  const std::string second = Centred("clue " + std::to_string(ClueFor(22, 3)) + " Hz");
  EXPECT_EQ(run.TextAt(1.5, 25, 54, 21), kTag);    // before any clue
  EXPECT_EQ(run.TextAt(2.1, 25, 54, 21), first);   // while it sounds
  EXPECT_EQ(run.TextAt(4.9, 25, 54, 21), first);   // long after, to be read at leisure
  EXPECT_EQ(run.TextAt(5.1, 25, 54, 21), second);  // the next one takes its place
  // In the tag's reversed colours.
  EXPECT_EQ(run.sim().ScreenAt(4.9).At(25, 60).background, 7);
  // The end of the game writes over it: the game-over text shows whole, no clue over it.
  const double bell = run.sim().bells().at(0).time;
  EXPECT_EQ(run.TextAt(bell + 1, 25, 43, 38), kSorry);
}

TEST(ToneCues, TheBumpAndTheBellShowAShortCue) {
  GameRun run;
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  Script(run);
  run.Run();
  EXPECT_EQ(run.TextAt(1.05, 25, 77, 4), "BUMP");
  EXPECT_EQ(run.TextAt(1.05, 25, 6, 14), "Moves taken: 0");  // the status line untouched
  EXPECT_EQ(run.TextAt(1.9, 25, 77, 4), "    ");             // gone after half a second
  const double bell = run.sim().bells().at(0).time;
  EXPECT_EQ(run.TextAt(bell + 0.1, 25, 77, 4), "BELL");  // over the game-over text's blanks
  EXPECT_EQ(run.TextAt(bell + 0.1, 25, 43, 29), kSorry.substr(0, 29));
  EXPECT_EQ(run.TextAt(bell + 1, 25, 77, 4), "    ");
}

TEST(ToneCues, NothingButRow25DiffersAndTheGamePlaysTheSame) {
  GameRun heard;
  Script(heard);
  heard.Run();
  const auto heardTones = heard.sim().tones();
  const auto heardBells = heard.sim().bells().size();
  const auto heardMoves = game.movesTaken;
  std::vector<ScreenModel> heardScreens;
  for (int i = 0; i < 1400; ++i) heardScreens.push_back(heard.sim().ScreenAt(i * 0.01));

  GameRun shown;
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  Script(shown);
  shown.Run();
  EXPECT_EQ(shown.sim().tones(), heardTones);  // the same tones at the same times
  EXPECT_EQ(shown.sim().bells().size(), heardBells);
  EXPECT_EQ(game.movesTaken, heardMoves);
  int differences = 0;
  for (std::size_t i = 0; i < heardScreens.size(); ++i) {
    const ScreenModel& seen = shown.sim().ScreenAt(static_cast<double>(i) * 0.01);
    for (int row = 1; row <= 24; ++row) {
      ASSERT_EQ(TextOf(seen, row, 1, 80), TextOf(heardScreens[i], row, 1, 80)) << i * 0.01;
    }
    differences += TextOf(seen, 25, 1, 80) != TextOf(heardScreens[i], 25, 1, 80);
  }
  EXPECT_GT(differences, 0);  // the cues did show
}

TEST(ToneCues, ACueShowsForHalfASecondFromItsSoundAndNoLonger) {
  GameRun run;
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  Script(run);
  run.Run();
  const auto& tones = run.sim().tones();
  const auto bump = std::find_if(tones.begin(), tones.end(),
                                 [](const Tone& tone) { return tone.frequency == 40; });
  ASSERT_NE(bump, tones.end());
  const double bell = run.sim().bells().at(0).time;
  // (what, when it sounded, the cue)
  const std::tuple<const char*, double, std::string> cues[] = {{"the bump", bump->start, "BUMP"},
                                                               {"the bell", bell, "BELL"}};
  for (const auto& [what, at, cue] : cues) {
    EXPECT_EQ(run.TextAt(at + ToneCues::kCueSeconds - 0.05, 25, 77, 4), cue) << what;
    EXPECT_EQ(run.TextAt(at + ToneCues::kCueSeconds + 0.05, 25, 77, 4), "    ") << what;
  }
}

// A find with the tones shown: the find's call and runs are no clues, so the last clue stays
// in the tag's place until the find's message takes row 25, and row 25 is then the game's own.
TEST(ToneCues, AFindShowsNoClueOfItsOwnAndLeavesRow25AsTheGameWroteIt) {
  const auto script = [](GameRun& run) {
    run.Type(0, "n").Type(0, "20\r").HideAt(22, 3);
    run.Type(2, "\r").Press(3, scan::kUp).Type(4, "\r");  // a clue, a step, the find
  };
  GameRun heard;
  script(heard);
  heard.Run();
  const std::string heardRow25 = heard.TextAt(9, 25, 1, 80);
  ASSERT_NE(heardRow25.find("Found it!"), std::string::npos);

  GameRun shown;
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  script(shown);
  shown.Run();
  const std::string clue = Centred("clue 3000 Hz");  // one row from the beast
  for (const double at : {3.0, 4.2, 5.5, 6.5}) {     // before the find, its call, its runs
    EXPECT_EQ(shown.TextAt(at, 25, 54, 21), clue) << at;
  }
  EXPECT_EQ(shown.TextAt(9, 25, 1, 80), heardRow25);
}

TEST(ToneCues, ANewGameStartsWithTheTag) {
  GameRun run;
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  Script(run);
  run.Type(20, "\r").Type(21, "5\r").HideAt(2, 78);  // play again
  run.Run();
  EXPECT_EQ(run.Text(25, 54, 21), kTag);
}

}  // namespace
