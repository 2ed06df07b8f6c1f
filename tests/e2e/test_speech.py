"""Playing without sight in the terminal: with --speak the game says its questions, messages
and the marker's place through a real speech-dispatcher, started by the test with an output
module that writes what it is asked to say to a file; a blind player's whole game, played by
what is said and the tones alone, never the screen; and with no speech server, one line saying
so and the game as usual."""

import os
import re
import shutil
import tempfile
import unittest

import audio
import speech_server
from terminal import Terminal


class BlindPlayer:
    """Plays by ear: what the speech server was asked to say, and the tones the game played."""

    def __init__(self, terminal, speech, capture):
        self.t, self.speech, self.capture = terminal, speech, capture
        self.heard = 0  # messages already taken in

    def hear(self, text, timeout=15.0):
        """Waits until a message holding `text` is said; returns it."""
        at = self.speech.wait_for(text, self.heard, timeout)
        self.heard = at + 1
        return self.speech.said()[at]

    def place(self):
        """Asks where the marker stands: (row, column) as the game counts them."""
        self.t.keys("Space")
        said = self.hear("row ")
        row, column = re.fullmatch(r"row (\d+), column (\d+)", said).groups()
        return int(row), int(column)

    def walk_to(self, row, column):
        """Presses the arrows that lead there, then asks where it stands, until it is there."""
        while True:
            here = self.place()
            if here == (row, column):
                return
            vertical = ["Up" if row < here[0] else "Down"] * abs(row - here[0])
            horizontal = ["Left" if column < here[1] else "Right"] * abs(column - here[1])
            for key in vertical + horizontal:
                self.t.keys(key)

    def ask(self):
        """Presses Enter and listens: the clue's pitch, or None for the fanfare."""
        since = self.capture.length()
        self.t.keys("Enter")
        tone = self.capture.next_tone(since)
        self.hear("Moves taken:")
        fanfare = tone[1] > audio.RATE  # one run of over a second: the call and the runs
        return None if fanfare or audio.is_fanfare(tone) else tone[2]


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
        player = BlindPlayer(t, self.speech, capture)
        player.hear("Do you want instructions?")
        t.text("n")
        player.hear("How many moves will be allowed?")
        player.hear("(<Enter> by itself to quit.)")
        for digit in "2000":  # each digit said as it is typed
            t.text(digit)
            self.assertEqual(player.hear(""), digit)
        t.keys("Enter")
        player.hear("Moves taken: 0 Limit: 2000")
        self.assertEqual(player.place(), (22, 1))

        # The clues, from three places or more, as the board's cells count them.
        def walk(row, column):  # a cell of the screen, as the search names them
            player.walk_to(row - 1, column // 3)
        found = []

        def ask():
            pitch = player.ask()
            if pitch is None:
                found.append(True)
            return pitch

        row, column = audio.find_the_beast(t, capture, ask, lambda _, r, c: walk(r, c))
        if not found:
            walk(row, column)
            self.assertIsNone(ask(), "no fanfare where the clues put the beast")
        said = player.hear("Found it!")
        self.assertIn("at row %d column %d" % (row - 1, column // 3), said)
        player.hear("Type your 3 initials:")
        for letter in "abc":
            t.text(letter)
            self.assertEqual(player.hear(""), letter.upper())
        player.hear("Best score for this series:")
        player.hear("Press <Enter> to play again or press <Esc> to quit.")
        t.keys("Escape")
        player.hear("Thank you for playing QUIMBLE.")
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), "")

    def test_without_a_speech_server_it_says_so_on_one_line_and_plays_on(self):
        absent = "unix_socket:" + os.path.join(self.home, "no-speech-here")
        t = Terminal(home=self.home, env={"SPEECHD_ADDRESS": absent}, args="--speak")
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
