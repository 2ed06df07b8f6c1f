// Playing without sight: with speech on, what a player hears of a whole game, in order and
// never while a tone sounds, a key hushing what is no longer current; the marker's place on
// request; and without it, or with it, the game's screens and tones exactly the same.
#include <gtest/gtest.h>

#include "flow/driver.h"
#include "game_run.h"

namespace {

// The instructions, a limit refused then one typed wrong, a bump, a clue, the marker's place
// asked twice, a find with initials; then a lost game, and quit.
void Script(GameRun& run) {
  run.Type(0, "y").Type(1, " ");
  run.Type(2, "2001\r").Type(3, "x\r").Type(4, "20\r").HideAt(22, 6);
  run.Press(5, scan::kLeft).Type(6, "\r").Type(7, " ").Press(8, scan::kUp).Press(9, scan::kRight);
  run.Type(10, " ").Type(11, "\r").Type(20, "abc").Type(30, "\r");
  run.Type(31, "2\r").HideAt(2, 78).Type(32, "\r").Type(33, "\r");
  run.Type(45, "\x1b");
}

std::vector<std::string> Heard(const GameRun& run) {
  std::vector<std::string> heard;
  for (const auto& said : const_cast<GameRun&>(run).sim().said()) {
    if (!said.message.empty()) heard.push_back(said.message);
  }
  return heard;
}

TEST(Speech, AWholeGameIsHeardInOrderAndNeverOverATone) {
  GameRun run;
  TheConsole().Speak(SpeechMarksOfTheGame());
  Script(run);
  ASSERT_EQ(run.Run(), GameRun::Outcome::ended);
  const std::vector<std::string> instructions = {
      "The quimble is a heart-shaped beast who is hiding somewhere on the",
      "screen. Your job is to find him in the fewest possible moves. A 'move'",
      "is one press of the Enter key.",
      "To begin, first answer the prompt, 'How many moves will be allowed?'",
      "If you're a beginner, you might enter 20 or even a larger number.",
      "Intermediates might enter 15. 10 or fewer is expert territory. The largest",
      "number you may enter is 2000 (!)",
      "Your position on the screen is marked by an 'O.' Move about by",
      "pressing the four arrow keys. A string of dots will mark the route you",
      "have taken. When you want a clue to the quimble's location--or if you",
      "think you've found him--press Enter. If the quimble is at that spot,",
      "he will appear. If he's not there, a tone will tell how how close you are",
      "to him. The higher the tone, the closer you are.",
      "The game ends when you have found the quimble or when you have made as",
      "many moves as you are allowed. You may then begin a new game. The program",
      "keeps track of the best score for each session of play.",
      "Press a key to begin"};
  const std::vector<std::string> limit = {"How many moves will be allowed?",
                                          "(Enter by itself to quit.)"};
  std::vector<std::string> expected = {"Do you want instructions?"};
  expected.insert(expected.end(), instructions.begin(), instructions.end());
  for (const auto& part : std::vector<std::vector<std::string>>{
           {"QUIMBLE", "Version 1.0"},
           limit,
           // each digit as it is typed; out of range, said so and asked again
           {"2", "0", "0", "1", "2001 is not allowed: from 0 to 2000"},
           {"QUIMBLE", "Version 1.0"},
           limit,
           {"x", "Redo from start", "(Enter by itself to quit.)"},
           {"2", "0", "Moves taken: 0 Limit: 20"},  // the status tag is no message
           {"Moves taken: 1 Limit: 20"},            // after the clue, which the bump did not change
           {"row 22, column 1", "row 21, column 2"},  // the place key, before and after a walk
           // the beast's place once: the find names it
           {"Moves taken: 2 Limit: 20", "Found it! in 2 moves at row 21 column 2",
            "New Best Score for this series! Type your 3 initials:", "A", "B", "C",
            "Best score for this series: 2 by ABC",
            "Press Enter to play again or press Esc to quit."},
           limit,
           {"2", "Moves taken: 0 Limit: 2", "Moves taken: 1 Limit: 2", "Moves taken: 2 Limit: 2",
            "Sorry: GAME OVER !", "The quimble: row 1, column 26",
            "Best score for this series: 2 by ABC",
            "Press Enter to play again or press Esc to quit."},
           {"Thank you for playing QUIMBLE.",
            "Quimble 1.0 -- ideas and bug reports welcome: see man quimble, REPORTING BUGS."}}) {
    expected.insert(expected.end(), part.begin(), part.end());
  }
  EXPECT_EQ(Heard(run), expected);

  // Nothing is said while a tone or the bell sounds, and every key hushes what was being said.
  for (const auto& said : run.sim().said()) {
    if (said.message.empty()) continue;
    for (const Tone& tone : run.sim().tones()) {
      EXPECT_FALSE(said.time >= tone.start && said.time < tone.end)
          << "\"" << said.message << "\" at " << said.time << " over a tone of " << tone.frequency
          << " Hz from " << tone.start;
    }
    for (const auto& bell : run.sim().bells()) {
      EXPECT_FALSE(said.time >= bell.time && said.time < bell.time + kBellSeconds)
          << "\"" << said.message << "\" at " << said.time << " over the bell at " << bell.time;
    }
  }
  for (const double key : {5.0, 6.0, 8.0, 11.0, 20.0, 45.0}) {
    const auto& said = run.sim().said();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                            [key](const auto& s) { return s.message.empty() && s.time == key; }))
        << "no hush at " << key;
  }
}

TEST(Speech, ThePlaceKeyIsTheGamesOwnKeyAwayFromTheBoard) {
  // At the initials, a space is an initial like any other.
  GameRun run;
  TheConsole().Speak(SpeechMarksOfTheGame());
  run.Type(0, "n").Type(0, "20\r").HideAt(23, 3).Type(1, "\r").Type(12, "a b");
  run.Run();
  const auto heard = Heard(run);
  const auto initials = std::find(heard.begin(), heard.end(), "A");
  ASSERT_NE(initials, heard.end());
  EXPECT_EQ(
      std::vector<std::string>(initials, initials + 4),
      (std::vector<std::string>{"A", "space", "B", "Best score for this series: 1 by A space B"}));
}

TEST(Speech, WithOrWithoutItTheScreensAndTonesAreTheSame) {
  GameRun silent;
  Script(silent);
  silent.Run();
  std::vector<ScreenModel> screens;
  for (int i = 0; i < 4600; ++i) screens.push_back(silent.sim().ScreenAt(i * 0.01));
  const std::vector<Tone> tones = silent.sim().tones();
  const auto bells = silent.sim().bells().size();
  EXPECT_TRUE(silent.sim().said().empty());

  GameRun spoken;
  TheConsole().Speak(SpeechMarksOfTheGame());
  Script(spoken);
  spoken.Run();
  EXPECT_EQ(spoken.sim().tones(), tones);
  EXPECT_EQ(spoken.sim().bells().size(), bells);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const ScreenModel& seen = spoken.sim().ScreenAt(static_cast<double>(i) * 0.01);
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(TextOf(seen, row, 1, 80), TextOf(screens[i], row, 1, 80)) << i * 0.01;
    }
  }
}

// What a message sounds like: drawings dropped, spaced letters joined, spaces squeezed.
TEST(Speech, TheTextOfAMessage) {
  const std::pair<std::string, std::string> cases[] = {
      {"    Q     U     I     M     B     L     E    ", "QUIMBLE"},
      {"Sorry:  G A M E   O V E R  !          ", "Sorry: GAME OVER !"},
      {" Q  U  I  M  B  L  E ", "QUIMBLE"},
      {"Moves taken: 3   Limit: 20 ", "Moves taken: 3 Limit: 20"},
      {"\xcd\xcd\xcd\xcd\xbb", ""},  // the frame
      {"O", ""},                     // the marker
      {"\xfa  \xfa  O", ""},         // a trail
      {"by A and B", "by A and B"},  // single letters, but not spaced out
      {"a", ""},                     // too little to be a message of its own
      {" (<Enter> by itself to quit.)   ", "(Enter by itself to quit.)"},
      {"Press a key to begin . . . .", "Press a key to begin"},
      {"Moves at row 1. Limit", "Moves at row 1. Limit"},  // a full stop is no spacing dot
  };
  for (const auto& [written, said] : cases) EXPECT_EQ(Announcer::Spoken(written), said) << written;
}

// What a player typed is said as it was typed: every space counts, nothing is joined.
TEST(Speech, TheTextOfWhatWasTyped) {
  const std::pair<std::string, std::string> cases[] = {
      {"ABC", "ABC"},
      {" AB", "space AB"},
      {"A B", "A space B"},
      {" ", "space"},
      {"\x1b", ""},                 // a control code shows as a drawing
      {"Q  U", "Q space space U"},  // never taken for letters spaced for show
  };
  for (const auto& [typed, said] : cases) EXPECT_EQ(Announcer::Typed(typed), said) << typed;
}

// Run with speech on: the board up, a game of 20 moves, the beast far from the marker.
class SpokenGame : public ::testing::Test {
 protected:
  void SetUp() override {
    TheConsole().Speak(SpeechMarksOfTheGame());
    run.Type(0, "n").Type(0.5, "20\r").HideAt(2, 77);
  }
  std::vector<std::string> HeardFrom(const std::string& first) const {
    const auto heard = Heard(run);
    const auto from = std::find(heard.begin(), heard.end(), first);
    return from == heard.end() ? std::vector<std::string>{}
                               : std::vector<std::string>(from, heard.end());
  }
  GameRun run;
};

TEST_F(SpokenGame, AKeyDuringAClueNeverHushesWhatWaitsForIt) {
  // "Moves taken" waits for the clue's tone; the arrow comes while it sounds.
  run.Type(2, "\r").Press(2.05, scan::kUp).Type(2.15, " ");
  run.Run();
  const auto heard = HeardFrom("Moves taken: 1 Limit: 20");
  ASSERT_FALSE(heard.empty()) << "the clue's message was lost to a key";
  EXPECT_EQ(heard, (std::vector<std::string>{"Moves taken: 1 Limit: 20", "row 21, column 1"}));
}

TEST_F(SpokenGame, ABurstOfTheSameQuestionIsAnsweredOnce) {
  run.Type(2, std::string(300, ' '));
  run.Run();
  EXPECT_EQ(HeardFrom("row 22, column 1"), (std::vector<std::string>{"row 22, column 1"}));
}

TEST_F(SpokenGame, WhereNothingHushesAHeldKeysAnswerIsGivenOnce) {
  // A live region: each Space of a held key coming on its own adds nothing new; asked again
  // a moment later, it is answered again.
  run.sim().SetHushes(false);
  for (int i = 0; i < 30; ++i) run.Type(2 + 0.03 * i, " ");
  run.Type(4, " ");
  run.Run();
  EXPECT_EQ(HeardFrom("row 22, column 1"),
            (std::vector<std::string>{"row 22, column 1", "row 22, column 1"}));
}

TEST_F(SpokenGame, WithTonesShownEachCueIsSaidInOrderAndNeverMerged) {
  TheConsole().ShowTones(ToneCueMarksOfTheGame());
  run.Press(2, scan::kLeft).Press(3, scan::kLeft).Type(4, "\r");
  run.Run();
  const auto heard = HeardFrom("bump");
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[0], "bump");
  EXPECT_EQ(heard[1], "bump") << "two bumps, two cues";
  const auto clue = std::find_if(heard.begin(), heard.end(),
                                 [](const std::string& m) { return m.rfind("clue ", 0) == 0; });
  ASSERT_NE(clue, heard.end());
  const int hertz = std::stoi(clue->substr(5));
  EXPECT_EQ(*clue, "clue " + std::to_string(hertz) + " Hz");
  EXPECT_GT(hertz, 0);
}

TEST(Speech, TheNumberPromptSaysWhatAKeyErased) {
  GameRun run;
  TheConsole().Speak(SpeechMarksOfTheGame());
  run.Type(0, "n").Type(1, "\b").Type(2, "25").Type(3, "\b").Type(4, "3").Type(5, "\x1b");
  run.Type(6, "3000\r").Type(7, "\r");
  run.Run();
  const auto heard = Heard(run);
  const auto from = std::find(heard.begin(), heard.end(), "nothing to erase");
  ASSERT_NE(from, heard.end());
  EXPECT_EQ(std::vector<std::string>(from, from + 10),
            (std::vector<std::string>{"nothing to erase", "2", "5", "erased 5", "3", "erased 23",
                                      "3", "0", "0", "0"}));
  EXPECT_EQ(from[10], "3000 is not allowed: from 0 to 2000");
}

}  // namespace
