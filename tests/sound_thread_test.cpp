// The sound thread's decisions, through fake back ends on a virtual clock: which back end it
// opens and when it falls back, the rest after the hold and the tone after it, giving up a
// broken or stalled stream and trying again a second later, never again where no library is
// installed, going back to the first choice once its server answers, and judging a stream
// only once serviced after the process was stopped; and the cap on tones waiting for it.
#include "devices/sound/sound_thread.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/sound/waiting_tones.h"

namespace {

constexpr double kServicePeriod = 0.004;

// What one fake back end was asked, and how it answers.
struct Fake {
  explicit Fake(std::string called, bool isServer = true)
      : name(std::move(called)), server(isServer) {}
  std::string name;
  bool server;
  bool inReach = true;
  bool installed = true;
  bool libraryMissing = false;  // found missing only when a stream is first asked for
  bool opens = true;
  int opened = 0;     // streams made
  int destroyed = 0;  // streams gone
  // The last stream's record.
  std::vector<Tone> played;
  int services = 0;
  int rests = 0;
  bool failed = false;
  bool failsWhenUsed = false;  // says nothing until a tone is played (ALSA's devices)
  // Looks stalled until it is serviced: what a stream finds when the thread itself was away.
  bool stalledUntilServiced = false;
  std::function<void()> wake;  // the wake the last stream was given
};

class FakeStream : public SoundStream {
 public:
  explicit FakeStream(Fake& fake) : fake_(fake) {}
  ~FakeStream() override { ++fake_.destroyed; }
  double Play(const std::vector<Tone>& tones, double now) override {
    fake_.played.insert(fake_.played.end(), tones.begin(), tones.end());
    fake_.failed = fake_.failed || fake_.failsWhenUsed;
    return std::max(now, tones.back().end);
  }
  double Service(double now) override {
    ++fake_.services;
    fake_.stalledUntilServiced = false;
    return now + kServicePeriod;
  }
  void Rest(double) override { ++fake_.rests; }
  bool Failed(double) const override { return fake_.failed || fake_.stalledUntilServiced; }

 private:
  Fake& fake_;
};

class SoundThreadTest : public ::testing::Test {
 protected:
  // Back ends a and b are servers, c a device.
  Fake a{"a"}, b{"b"}, c{"c", false};

  SoundThread Thread() {
    std::vector<SoundBackEnd> table;
    for (Fake* fake : {&a, &b, &c}) {
      table.push_back({fake->name, fake->server, [fake] { return fake->inReach; },
                       [fake](double, std::function<void()> wake) -> std::unique_ptr<SoundStream> {
                         if (fake->libraryMissing) fake->installed = false;
                         if (!fake->opens || fake->libraryMissing) return nullptr;
                         ++fake->opened;
                         fake->played.clear();
                         fake->services = fake->rests = 0;
                         fake->failed = fake->failsWhenUsed = false;
                         fake->wake = std::move(wake);
                         return std::make_unique<FakeStream>(*fake);
                       },
                       [fake] { return fake->installed; }});
    }
    return SoundThread(std::move(table), [this] { ++wakes; });
  }

  // Steps the thread at each wake it asks for, up to `until`, with no tone.
  void RunUntil(SoundThread& thread, double until) {
    for (double at = thread.NextWake(); at <= until; at = thread.NextWake()) {
      thread.Step({}, at);
      now = at;
    }
    now = until;
  }

  static Tone ToneAt(double start, double seconds = 0.1) { return {440, start, start + seconds}; }

  double now = 0;
  int wakes = 0;
};

TEST_F(SoundThreadTest, OpensTheFirstBackEndThatAnswersServersBeforeTheDevice) {
  struct Case {
    const char* what;
    bool aInReach, aOpens, aInstalled, bInReach, bOpens;
    int expected;  // index opened, -1 none
  };
  const Case cases[] = {
      {"the first server", true, true, true, true, true, 0},
      {"the first server does not answer: the second", true, false, true, true, true, 1},
      {"the first server's library is missing: the second", true, true, false, true, true, 1},
      {"no server in reach: the device", false, true, true, false, true, 2},
      {"a server in reach that does not answer: not the device", true, false, true, false, true,
       -1},
  };
  for (const Case& one : cases) {
    a = Fake("a"), b = Fake("b"), c = Fake("c", false);
    a.inReach = one.aInReach, a.opens = one.aOpens, a.installed = one.aInstalled;
    b.inReach = one.bInReach, b.opens = one.bOpens;
    SoundThread thread = Thread();
    thread.Step({}, 0);
    EXPECT_EQ(thread.Open(), one.expected) << one.what;
    EXPECT_EQ(c.opened, one.expected == 2 ? 1 : 0) << one.what;
  }
}

TEST_F(SoundThreadTest, AServerSocketWithoutItsLibraryLeavesTheTonesToTheDevice) {
  a.libraryMissing = true;  // its socket is there
  b.inReach = false;
  SoundThread thread = Thread();
  thread.Step({ToneAt(0)}, 0);
  EXPECT_EQ(thread.Open(), 2) << "the first tone on the device";
  EXPECT_EQ(c.played.size(), 1u);
  RunUntil(thread, 10);
  // At rest on the device, nothing better is in reach: nothing wakes it.
  EXPECT_EQ(thread.NextWake(), SoundThread::kNever);
  EXPECT_EQ(c.opened, 1);
}

TEST_F(SoundThreadTest, NothingOpensTriesAgainASecondLaterAndFindsAServerThatCameLate) {
  a.inReach = b.inReach = false;
  c.opens = false;
  SoundThread thread = Thread();
  thread.Step({ToneAt(0)}, 0);
  EXPECT_EQ(thread.Open(), -1);
  EXPECT_DOUBLE_EQ(thread.NextWake(), SoundThread::kRetrySeconds);
  thread.Step({}, 0.5);
  EXPECT_EQ(c.opened, 0);
  b.inReach = true;  // a server starts
  RunUntil(thread, 1.0);
  EXPECT_EQ(thread.Open(), 1);
}

TEST_F(SoundThreadTest, WithNoLibraryInstalledItNeverTriesAgain) {
  a.installed = b.installed = c.installed = false;
  SoundThread thread = Thread();
  thread.Step({ToneAt(0)}, 0);
  EXPECT_EQ(thread.Open(), -1);
  EXPECT_EQ(thread.NextWake(), SoundThread::kNever);
  EXPECT_EQ(a.opened + b.opened + c.opened, 0);
}

TEST_F(SoundThreadTest, RestsAfterTheHoldAndTheNextToneWakesItAtOnce) {
  SoundThread thread = Thread();
  thread.Step({}, 0);
  ASSERT_EQ(thread.Open(), 0);
  thread.Step({}, 0.499);
  const int before = a.services;
  thread.Step({ToneAt(0.5, 0.5)}, 0.5);  // before the next service was due
  EXPECT_EQ(a.played.size(), 1u);
  const int services = a.services;
  EXPECT_EQ(services, before + 1) << "a tone is written the moment it is known";
  // Heard until 1.0: it rests at 1.0 + the hold, not before, and is serviced until then.
  RunUntil(thread, 1.0 + SoundThread::kHoldSeconds - 0.01);
  EXPECT_EQ(a.rests, 0);
  EXPECT_GT(a.services, services + 100);
  RunUntil(thread, 1.0 + SoundThread::kHoldSeconds + 0.01);
  EXPECT_EQ(a.rests, 1);
  EXPECT_EQ(thread.NextWake(), SoundThread::kNever) << "a resting stream costs nothing";
  // The next tone, however much later, is played and written in the same step.
  const int rested = a.services;
  thread.Step({ToneAt(60)}, 60);
  EXPECT_EQ(a.played.size(), 2u);
  EXPECT_EQ(a.services, rested + 1);
  EXPECT_EQ(a.opened, 1) << "the same stream, woken";
}

TEST_F(SoundThreadTest, AFailedStreamIsDestroyedAndAnotherOpenedASecondLater) {
  SoundThread thread = Thread();
  thread.Step({ToneAt(0, 1)}, 0);
  ASSERT_EQ(thread.Open(), 0);
  a.failed = true;  // broken, or stalled
  thread.Step({}, 0.3);
  EXPECT_EQ(thread.Open(), -1);
  EXPECT_EQ(a.destroyed, 1);
  thread.Step({ToneAt(0.5)}, 0.5);
  EXPECT_EQ(a.opened, 1) << "not before a second has passed";
  RunUntil(thread, 1.3);
  EXPECT_EQ(thread.Open(), 0);
  EXPECT_EQ(a.opened, 2);
  EXPECT_TRUE(a.played.empty()) << "nothing carries over into the new stream";
}

TEST_F(SoundThreadTest, AfterTheProcessWasStoppedAPlayingStreamIsJudgedOnlyOnceServiced) {
  SoundThread thread = Thread();
  thread.Step({ToneAt(0, 3)}, 0);
  RunUntil(thread, 1);
  // Ctrl-Z, and fg two seconds later: the server's progress is old news until the stream
  // looks at it again.
  a.stalledUntilServiced = true;
  thread.Step({}, 3);
  EXPECT_EQ(a.destroyed, 0);
  EXPECT_EQ(thread.Open(), 0);
}

TEST_F(SoundThreadTest, AStreamThatBreaksWhileRestingIsNoticedWhenItSaysSo) {
  SoundThread thread = Thread();
  thread.Step({ToneAt(0)}, 0);
  RunUntil(thread, 3);
  ASSERT_EQ(a.rests, 1);
  ASSERT_EQ(thread.NextWake(), SoundThread::kNever);
  // The server goes away: the stream's library tells it, and the thread is woken.
  a.failed = true;
  a.wake();
  EXPECT_EQ(wakes, 1);
  thread.Step({}, 10);
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_DOUBLE_EQ(thread.NextWake(), 10 + SoundThread::kRetrySeconds);
  RunUntil(thread, 11);
  EXPECT_EQ(a.opened, 2);
  // The next tone goes to the new stream.
  thread.Step({ToneAt(12)}, 12);
  EXPECT_EQ(a.played.size(), 1u);
}

TEST_F(SoundThreadTest, AStreamFoundBrokenWhenAToneWakesItIsReplacedAtOnce) {
  a.inReach = b.inReach = false;  // a device, which says nothing of a break until it is used
  SoundThread thread = Thread();
  thread.Step({ToneAt(0)}, 0);
  RunUntil(thread, 3);
  ASSERT_EQ(c.rests, 1);
  c.failsWhenUsed = true;  // the server behind it went away meanwhile
  thread.Step({ToneAt(10)}, 10);
  EXPECT_EQ(c.destroyed, 1);
  EXPECT_EQ(c.opened, 2);
  EXPECT_EQ(c.played.size(), 1u) << "the tone that found it broken goes to the new stream";
}

TEST_F(SoundThreadTest, GoesBackToTheFirstChoiceOnceItAnswersButNeverMidTone) {
  a.opens = false;
  SoundThread thread = Thread();
  thread.Step({}, 0);
  ASSERT_EQ(thread.Open(), 1);
  a.opens = true;  // the first choice's server is back
  thread.Step({ToneAt(0.5, 3)}, 0.5);
  RunUntil(thread, 3);
  EXPECT_EQ(thread.Open(), 1) << "taken over while a tone sounds";
  RunUntil(thread, 3.5 + SoundThread::kHoldSeconds + SoundThread::kRetrySeconds + 0.1);
  EXPECT_EQ(thread.Open(), 0);
  EXPECT_EQ(b.destroyed, 1);
  EXPECT_EQ(thread.NextWake(), SoundThread::kNever) << "on the first choice, nothing to look for";
}

TEST_F(SoundThreadTest, TonesWithNoStreamAreNotKeptForLater) {
  a.opens = b.opens = false;
  SoundThread thread = Thread();
  thread.Step({ToneAt(0)}, 0);
  a.opens = true;
  RunUntil(thread, 1.0);
  ASSERT_EQ(thread.Open(), 0);
  EXPECT_TRUE(a.played.empty()) << "a tone is heard in its time or not at all";
}

TEST(WaitingTones, AThreadThatTakesNoneFindsOnlyTheNewestWaiting) {
  WaitingTones waiting;
  const int given = WaitingTones::kMost + 6;
  for (int i = 0; i < given; ++i) waiting.Put({440, double(i), i + 0.5});
  std::vector<Tone> taken;
  waiting.TakeAll(taken);
  ASSERT_EQ(taken.size(), WaitingTones::kMost);
  EXPECT_EQ(taken.front().start, given - WaitingTones::kMost);
  EXPECT_EQ(taken.back().start, given - 1);
  EXPECT_TRUE(waiting.empty());
}

}  // namespace
