"""Playing without sight in the terminal: with --speak the game says its questions, messages
and the marker's place through a real speech-dispatcher, started by the test with an output
module that writes what it is asked to say to a file; a blind player's whole game, played by
what is said and the tones alone, never the screen; and with no speech server, one line saying
so and the game as usual."""

import os
import shutil
import tempfile
import unittest

import audio
from blind_player import BlindPlayer
import speech_server
from terminal import Terminal

HERE = os.path.dirname(os.path.abspath(__file__))


@unittest.skipIf(speech_server.missing(), speech_server.missing())
class Speech(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.speech = speech_server.SpeechServer()
        self.addCleanup(self.speech.stop)

    def test_a_blind_players_whole_game(self):
        capture = audio.Capture(audio.route_default_device_to_file(self.home))
        t = Terminal(home=self.home, env={"SPEECHD_ADDRESS": self.speech.address()},
                     args="--speak")
        self.addCleanup(t.close)
        BlindPlayer(t, self.speech.said, capture, self).play_a_whole_game()
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), "")

    def test_without_a_speech_server_it_says_so_on_one_line_and_plays_on(self):
        absent = "unix_socket:" + os.path.join(self.home, "no-speech-here")
        env = {"SPEECHD_ADDRESS": absent}
        if "ASAN_OPTIONS" in os.environ:  # libspeechd's own leak when no server answers
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":fast_unwind_on_malloc=0"
            env["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + os.path.join(
                HERE, "..", "lsan.supp")
        t = Terminal(home=self.home, env=env, args="--speak")
        self.addCleanup(t.close)
        t.wait_for_text("Do you want instructions?")
        t.text("n")
        t.wait_for_text("How many moves will be allowed?")
        t.keys("Enter")  # Enter alone quits
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), "quimble: no speech server answers "
                         "(speech-dispatcher): playing without speech\n")
        self.assertEqual(self.speech.said(), [])


if __name__ == "__main__":
    unittest.main()
