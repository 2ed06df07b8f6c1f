"""What the game plays through the system's default sound device, captured to a file: the
bump, a clue next to the beast and the fanfare, each at its pitch and for its length; and the
same game with no sound device at all."""

import os
import shutil
import tempfile
import unittest

import audio
from audio import RATE, TICK
from terminal import Terminal, start_game, walk_to


def ask(terminal, capture):
    since = capture.length()
    terminal.keys("Enter")
    _, _, heard = capture.next_tone(since)
    return None if abs(heard - 6000) < 100 else heard


class Sound(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def play(self):
        terminal = Terminal(home=self.home)
        self.addCleanup(terminal.close)
        start_game(terminal, 2000)
        return terminal

    def assertTone(self, tone, frequency, ticks):
        _, frames, heard = tone
        self.assertAlmostEqual(heard, frequency, delta=frequency * 0.02)
        self.assertAlmostEqual(frames / RATE, ticks * TICK, delta=ticks * TICK * 0.05)

    def test_bump_clue_and_fanfare(self):
        capture = audio.Capture(audio.route_default_device_to_file(self.home))
        t = self.play()

        since = capture.length()
        t.keys("Left")  # on the start cell: the edge
        self.assertTone(capture.next_tone(since), 40, 2)

        beast = audio.find_the_beast(t, capture, lambda: ask(t, capture), walk_to)
        row, column = beast
        walk_to(t, row, column + 3 if column < 78 else column - 3)
        since = capture.length()
        t.keys("Enter")
        self.assertTone(capture.next_tone(since), 3000, 5)

        walk_to(t, row, column)
        since = capture.length()
        t.keys("Enter")
        start, frames, _ = capture.next_tone(since, timeout=10)
        self.assertAlmostEqual(frames / RATE, 53 * TICK, delta=53 * TICK * 0.02)
        samples = capture.samples()
        call = int(8 * TICK * RATE)
        self.assertAlmostEqual(audio.frequency(samples, start + 200, start + call - 200), 6000,
                               delta=60)
        for i in range(90):
            begin = start + call + int(i * 0.5 * TICK * RATE)
            heard = audio.frequency(samples, begin + 150, begin + int(0.5 * TICK * RATE) - 150)
            self.assertAlmostEqual(heard, 500 + 200 * (i % 6), delta=(500 + 200 * (i % 6)) * 0.03,
                                   msg="fanfare tone %d" % i)
        t.wait_for_text("Found it!", timeout=10)
        t.keys("C-c")
        t.status()

    def test_no_sound_device_plays_the_same_silently(self):
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type hw; card 97 }\n")
        t = self.play()
        t.keys("Left")
        t.keys("Enter")
        t.wait_for_text("Moves taken: 1")
        t.keys("Up")
        t.wait_for(lambda t: "°" in t.row(23), what="the clue mark")
        t.keys("C-c")
        t.status()
        self.assertEqual(t.file("stderr"), "")
        self.assertTrue(t.modes_restored())


if __name__ == "__main__":
    unittest.main()
