// The tones of a stream the sound thread writes itself, on a virtual clock: a new stream's
// first tone after a little silence where its server loses the start, a tone after silence
// where the stream says, and what was due while the process was stopped skipped rather than
// heard late.
#include "devices/sound/pushed_tones.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/sound/alsa_stream.h"

namespace {

constexpr int kRate = PushedTones::kRate;
// The lead before a new stream's first tone of a stream that asks for one: ALSA's device's.
constexpr double kLeadSeconds = AlsaStream::kFirstToneLeadSeconds;

// A stream's writer: everything known written up to `frames` ahead of the clock's frame, as
// a server that asks for a little at a time.
struct Writer {
  explicit Writer(double leadSeconds = kLeadSeconds) : tones(leadSeconds) {}
  PushedTones tones;
  std::vector<std::int16_t> heard;  // every frame written, in order

  void WriteUntil(std::int64_t frame) {
    const std::int64_t frames = frame - tones.written();
    if (frames <= 0) return;
    const std::vector<std::int16_t>& samples = tones.Render(frames);
    heard.insert(heard.end(), samples.begin(), samples.end());
    tones.Wrote(frames);
  }
  // The frames that sound, as [first, last), from frame `from` of what was written.
  std::pair<std::int64_t, std::int64_t> Sounding(std::int64_t from = 0) const {
    std::int64_t first = -1, last = -1;
    for (std::int64_t i = from; i < static_cast<std::int64_t>(heard.size()); ++i) {
      if (std::abs(heard[i]) > 100) {
        if (first < 0) first = i;
        last = i + 1;
      }
    }
    return {first, last};
  }
};

Tone At(double start, double seconds, bool joins = false) {
  return {440, start, start + seconds, joins};
}

TEST(PushedTones, ANewStreamsFirstToneComesAfterALittleSilenceAndTheNextJoinsIt) {
  // Seconds of silence the stream wrote before its first tone (every real stream writes
  // some), and whether its server is known to lose nothing of a first sound.
  for (const double silence : {0.0, 0.1}) {
    for (const bool losesNothing : {false, true}) {
      Writer w(losesNothing ? 0 : kLeadSeconds);
      w.tones.HeardNow(0);
      w.WriteUntil(PushedTones::FramesIn(silence));
      w.tones.Add({At(silence, 0.1), At(silence + 0.1, 0.1, true)}, silence);
      w.WriteUntil(kRate);
      const auto [first, last] = w.Sounding();
      const std::int64_t lead = losesNothing ? 0 : PushedTones::FramesIn(kLeadSeconds);
      EXPECT_NEAR(first, PushedTones::FramesIn(silence) + lead, 30)
          << silence << " " << losesNothing;
      EXPECT_NEAR(last - first, PushedTones::FramesIn(0.2), 30) << "back to back: " << silence;
    }
  }
}

TEST(PushedTones, AToneAfterSilenceGoesNoSoonerThanTheFrameTheStreamAsks) {
  Writer w;
  w.tones.HeardNow(0);
  w.tones.Add({At(0, 0.05)}, 0);
  w.WriteUntil(kRate / 2);
  // A stream whose server plays what it has read puts it a little after where it reads.
  const std::int64_t earliest = w.tones.written() + 480;
  const double heardBy = w.tones.Add({At(0.5, 0.05)}, 0.5, 480);
  EXPECT_NEAR(heardBy, 0.5 + (480 + PushedTones::FramesIn(0.05)) / double(kRate), 1e-3);
  w.WriteUntil(kRate);
  EXPECT_NEAR(w.Sounding(kRate / 2).first, earliest, 30);
}

TEST(PushedTones, WhatFellDueWhileTheProcessWasStoppedIsSkippedAndTheRestHeardInTime) {
  // (seconds away in the middle of a 3 s tone, whether what is left of it is skipped to)
  struct Case {
    double away;
    bool skipped;
  };
  // Skipped from a quarter of a second behind the clock on.
  for (const Case one : {Case{2.0, true}, Case{0.3, true}, Case{0.2, false}}) {
    Writer w;
    w.tones.HeardNow(0);
    w.tones.Add({At(0, 3)}, 0);
    const std::int64_t lead = PushedTones::FramesIn(kLeadSeconds);
    w.WriteUntil(PushedTones::FramesIn(0.5));  // what was written before the stop
    const double now = 0.5 + one.away;
    w.tones.KeepToClock(now);
    const std::int64_t after = w.tones.written();
    if (one.skipped) {
      EXPECT_EQ(after, PushedTones::FramesIn(now)) << one.away;
    } else {
      EXPECT_EQ(after, PushedTones::FramesIn(0.5)) << "a short delay is not cut: " << one.away;
    }
    // What is left of the tone, in its place on the timeline.
    std::vector<std::int16_t> rest(w.tones.Render(PushedTones::FramesIn(3.5) - after));
    std::int64_t last = -1;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (std::abs(rest[i]) > 100) last = after + static_cast<std::int64_t>(i) + 1;
    }
    EXPECT_NEAR(last, lead + PushedTones::FramesIn(3), 30) << one.away;
    EXPECT_GT(std::abs(rest[100]), 0) << "the tone goes on at once: " << one.away;
  }
}

TEST(PushedTones, AToneGivenRightAfterAStopGoesWhereTheClockIsAndIsHeardWhole) {
  Writer w;
  w.tones.HeardNow(0);
  w.tones.Add({At(0, 0.1)}, 0);
  w.WriteUntil(PushedTones::FramesIn(0.2));
  // Stopped two seconds; the game's thread hands the next tone before the stream is serviced.
  w.tones.Add({At(2.2, 0.1)}, 2.2, 480);
  w.tones.KeepToClock(2.21);  // the service that follows
  const std::int64_t from = w.tones.written();
  const std::vector<std::int16_t> next = w.tones.Render(PushedTones::FramesIn(0.5));
  std::int64_t first = -1, last = -1;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (std::abs(next[i]) > 100) {
      if (first < 0) first = from + static_cast<std::int64_t>(i);
      last = from + static_cast<std::int64_t>(i) + 1;
    }
  }
  EXPECT_NEAR(first, PushedTones::FramesIn(2.2) + 480, 30) << "where the clock is";
  EXPECT_NEAR(last - first, PushedTones::FramesIn(0.1), 30) << "the tone whole";
}

TEST(PushedTones, ARunHandedOverFarBehindTheClockIsHeardAtItsTimeNeverWholeAndLate) {
  Writer w;
  w.tones.HeardNow(0);
  w.tones.Add({At(0, 0.1)}, 0);
  w.WriteUntil(PushedTones::FramesIn(0.5));
  // The sound thread is kept from the CPU from 0.5 s to 0.8 s; meanwhile the game gave a run
  // of four joined tones from 0.6 s, which the thread takes only when it runs again.
  std::vector<Tone> run;
  for (int i = 0; i < 4; ++i) run.push_back(At(0.6 + 0.1 * i, 0.1, i > 0));
  const std::int64_t from = PushedTones::FramesIn(0.8);
  w.tones.Add(run, 0.8, 480);
  EXPECT_EQ(w.tones.written(), from) << "on from where the clock is";
  w.WriteUntil(PushedTones::FramesIn(2));
  // What was written: the first half second, then on from 0.8 s.
  const std::int64_t resumed = PushedTones::FramesIn(0.5);
  const auto [first, last] = w.Sounding(resumed);
  EXPECT_NEAR(first, resumed, 30) << "what is left of the run, at once";
  EXPECT_NEAR(last - first, PushedTones::FramesIn(0.2), 30) << "ending when the run ends";
}

TEST(PushedTones, AStreamThatWritesAheadNeverSkips) {
  Writer w;
  w.tones.HeardNow(0);
  // A long tone written whole the moment it is known, then silence as the server asks.
  w.tones.Add({At(0, 2)}, 0);
  w.WriteUntil(w.tones.endOfTones());
  for (double now = 0.004; now < 4; now += 0.004) {
    w.tones.KeepToClock(now);
    w.WriteUntil(std::max(w.tones.written(), PushedTones::FramesIn(now + 0.02)));
  }
  const auto [first, last] = w.Sounding();
  EXPECT_NEAR(last - first, PushedTones::FramesIn(2), 30) << "the tone whole";
  EXPECT_EQ(static_cast<std::int64_t>(w.heard.size()), w.tones.written()) << "nothing skipped";
}

TEST(PushedTones, AWakeRestartsTheClockAfterARest) {
  Writer w;
  w.tones.HeardNow(0);
  w.tones.Add({At(0, 0.1)}, 0);
  w.WriteUntil(kRate / 4);
  w.tones.DropUnwritten();  // rests a minute
  w.tones.HeardNow(60);
  w.tones.Add({At(60, 0.1)}, 60, 0);
  w.tones.KeepToClock(60.01);
  const std::int64_t before = w.tones.written();
  EXPECT_EQ(before, kRate / 4) << "nothing is skipped after a rest";
  w.WriteUntil(before + kRate / 2);
  EXPECT_NEAR(w.Sounding(before).first, before, 30);
}

}  // namespace

TEST(PushedTones, TheLastToneLengthenedIsWrittenAgainFromItsFadeAndTheRunFollowsIt) {
  constexpr std::int64_t kLonger = 480;
  struct Case {
    double askedAt;  // when the short tone joins the long one written whole
    bool inTime;
  };
  for (const Case c : {Case{0.001, true}, Case{0.40, false}}) {
    Writer w;
    w.tones.HeardNow(0);
    w.tones.Add({At(0, 0.44)}, 0, 0);
    const std::int64_t end = w.tones.endOfTones();
    w.WriteUntil(end);  // the whole tone, the moment it is known
    const std::int64_t again = w.tones.LengthenLast(kLonger, c.askedAt, 0.08);
    if (!c.inTime) {
      // The server may already have read where it fades: nothing changes.
      EXPECT_EQ(again, -1);
      EXPECT_EQ(w.tones.endOfTones(), end);
      continue;
    }
    EXPECT_EQ(again, ToneRenderer::kEdgeFrames);
    w.heard.resize(w.heard.size() - static_cast<std::size_t>(again));  // written over
    w.tones.Add({At(0.44, 0.0275, true)}, c.askedAt);
    w.WriteUntil(PushedTones::FramesIn(0.6));
    const auto [first, last] = w.Sounding();
    EXPECT_NEAR(first, end - PushedTones::FramesIn(0.44), 30);
    // One run, the long tone and the short one, the whole of it longer by the lead.
    EXPECT_NEAR(last, end + PushedTones::FramesIn(0.0275) + kLonger, 30);
    std::int64_t quietFrames = 0;
    for (std::int64_t i = first; i < last; ++i) quietFrames += std::abs(w.heard[i]) <= 100;
    EXPECT_LT(quietFrames, 3 * ToneRenderer::kEdgeFrames) << "a gap in the run";
  }
}
