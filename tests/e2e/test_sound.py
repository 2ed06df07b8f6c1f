"""What the game plays through the system's default sound device, captured to a file: the
bump, a clue next to the beast and the fanfare, each at its pitch and for its length; and the
same game with no sound device at all."""

import os
import shutil
import tempfile
import unittest

import audio
from terminal import Terminal, start_game


class Sound(audio.HuntByEar, unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def play(self):
        terminal = Terminal(home=self.home)
        self.addCleanup(terminal.close)
        start_game(terminal, 2000)
        return terminal

    def test_bump_clue_and_fanfare(self):
        capture = audio.Capture(audio.route_default_device_to_file(self.home))
        t = self.play()
        self.hunt_by_ear(t, capture)
        t.keys("C-c")
        t.status()
        self.assertNothingLeftBehind()

    def assertNothingLeftBehind(self):
        """With no runtime directory set (the terminal runs the game without XDG_RUNTIME_DIR),
        nothing is made in its HOME: ALSA's configuration asks PulseAudio's library whether a
        server runs, which would make ~/.config/pulse/*-runtime and a folder in /tmp."""
        made = [os.path.relpath(os.path.join(root, name), self.home)
                for root, folders, files in os.walk(self.home) for name in folders + files]
        self.assertEqual(sorted(made), [".asoundrc", "sound.raw"])

    def test_no_sound_device_plays_the_same_silently(self):
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type hw; card 97 }\n")
        t = self.play()
        t.keys("Left")
        t.keys("Enter")
        t.wait_for_text("Moves taken: 1")
        t.keys("Up")  # the clue's mark left behind, or the beast found there by chance
        t.wait_for(lambda t: "°" in t.row(23) or "Found it!" in t.row(25), what="the clue mark")
        t.keys("C-c")
        t.status()
        self.assertEqual(t.file("stderr"), "")
        self.assertTrue(t.modes_restored())
        self.assertEqual(os.listdir(self.home), [".asoundrc"])


if __name__ == "__main__":
    unittest.main()
