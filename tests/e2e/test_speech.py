"""Playing without sight in the terminal: with --speak the game says its questions, messages
and the marker's place through a real speech-dispatcher, started by the test with an output
module that writes what it is asked to say to a file; a blind player's whole game, played by
what is said and the tones alone, never the screen. No speech server can hold the game: one
stopped, one that never answers, one killed and started again, one whose start fails slowly
(leaving no zombie); without one, the player is told and the game plays on."""

import os
import shutil
import signal
import tempfile
import time
import unittest

import audio
from blind_player import BlindPlayer
from process_stats import zombie_children
import speech_server
from terminal import Terminal, marker, quit_at_the_move_limit, start_game

NO_SERVER_LINE = "quimble: no speech server answers (speech-dispatcher): playing without speech\n"
NO_SERVER_EXIT = ("quimble: no speech server answered (speech-dispatcher): the game was played "
                  "without speech\n")


@unittest.skipIf(speech_server.missing(), speech_server.missing())
class Speech(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def server(self, slow=False):
        server = speech_server.SpeechServer(slow=slow)
        self.addCleanup(server.stop)
        return server

    def game(self, address, capture_sound=False, env=None):
        capture = None
        if capture_sound:
            capture = audio.Capture(audio.route_default_device_to_file(self.home))
        t = Terminal(home=self.home, env=dict({"SPEECHD_ADDRESS": address}, **(env or {})),
                     args="--speak")
        self.addCleanup(t.close)
        return t, capture

    def at_the_board(self, t, said):
        start_game(t, 9)
        deadline = time.monotonic() + 10
        while not any("Moves taken: 0" in line for line in said()):
            self.assertLess(time.monotonic(), deadline, "the board was never said: %s" % said())
            time.sleep(0.02)

    def test_a_blind_players_whole_game(self):
        speech = self.server()
        t, capture = self.game(speech.address(), capture_sound=True)
        BlindPlayer(t, speech.said, capture, self).play_a_whole_game()
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), "")

    def test_without_a_speech_server_the_player_is_told_and_plays_on(self):
        t, _ = self.game("unix_socket:" + os.path.join(self.home, "no-speech-here"))
        t.wait_for_text("Do you want instructions?", timeout=3)
        t.wait_for_text("No speech server answers (speech-dispatcher): playing without speech.")
        quit_at_the_move_limit(t)
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), NO_SERVER_LINE + NO_SERVER_EXIT)

    def test_a_server_that_never_answers_as_one_should_never_holds_the_start(self):
        for kind, tcp in (("silent", False), ("junk", False), ("closes", False),
                          ("late", False), ("silent", True)):
            with self.subTest(kind=kind, tcp=tcp):
                fake = speech_server.FakeServer(kind, self.home, tcp=tcp)
                self.addCleanup(fake.stop)
                started = time.monotonic()
                t, _ = self.game(fake.address)
                # Seen while the server still has not answered: it never will.
                t.wait_for_text("Do you want instructions?", timeout=3)
                self.assertLess(time.monotonic() - started, 3)
                quit_at_the_move_limit(t, timeout=2)
                self.assertEqual(t.status(timeout=3), 0)
                self.assertEqual(t.file("stderr"), NO_SERVER_LINE + NO_SERVER_EXIT)
                t.close()

    def test_a_stopped_server_never_holds_the_game(self):
        speech = self.server()
        t, capture = self.game(speech.address(), capture_sound=True)
        self.at_the_board(t, speech.said)
        speech.pause()
        self.addCleanup(speech.resume)
        # Each step is drawn and each clue heard while the server is still stopped.
        for key, step in (("Up", (22, 3)), ("Right", (22, 6)), ("Up", (21, 6))):
            t.keys(key)
            t.wait_for(lambda s, step=step: marker(s) == step, timeout=2,
                       what="the marker at %s" % (step,))
        since = capture.length()
        t.keys("Enter")
        start, frames, _ = capture.next_tone(since, timeout=4)
        # A clue, or the find's call and fanfare in one where the beast hid there by chance.
        heard = frames / capture.rate
        self.assertTrue(any(abs(heard - ticks * audio.TICK) < 0.03 for ticks in (5, 53)), heard)
        t.wait_for_text("Speech lost: speech-dispatcher stopped answering. Trying again.",
                        timeout=3)
        started = time.monotonic()
        t.keys("C-c")
        self.assertEqual(t.status(timeout=3), 128 + signal.SIGINT)
        self.assertLess(time.monotonic() - started, 2)
        self.assertTrue(t.modes_restored())
        self.assertIn("speech was lost during the game", t.file("stderr"))

    def test_speech_comes_back_after_its_server_is_started_again(self):
        speech = self.server()
        t, _ = self.game(speech.address())
        self.at_the_board(t, speech.said)
        speech.kill()
        t.wait_for_text("Speech lost: speech-dispatcher stopped answering. Trying again.",
                        timeout=3)
        t.keys("Right")  # asked while the server is away: dropped, never said late
        t.keys("Space")
        t.wait_for(lambda s: marker(s) == (23, 6), timeout=2, what="the step")
        heard_before = len(speech.said())
        speech.start()
        t.wait_for_text("Speech is back.", timeout=10)
        t.keys("Space")
        speech.wait_for("row 22, column 2", since=heard_before)
        self.assertEqual(speech.said()[heard_before:], ["row 22, column 2"])
        t.keys("Escape")

    def test_the_players_own_server_is_started_for_them(self):
        own = speech_server.PlayersOwnServer(self.home)
        self.addCleanup(own.stop)
        t = Terminal(home=self.home, env=own.env(), args="--speak")
        self.addCleanup(t.close)
        t.wait_for_text("Do you want instructions?", timeout=3)
        deadline = time.monotonic() + 10
        while "Do you want instructions?" not in own.said():
            self.assertLess(time.monotonic(), deadline, "never said: %s" % own.said())
            time.sleep(0.05)
        self.assertIsNotNone(own.server_pid())
        quit_at_the_move_limit(t)
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), "")

    def test_a_server_start_that_never_says_in_time_leaves_no_zombie_behind(self):
        """The user's own server is started, and the command takes longer than the game waits
        for it and fails: it is tried again and again, and each one left running is reaped
        once it has ended, not kept as a zombie for the rest of the game."""
        commands = os.path.join(self.home, "bin")
        os.mkdir(commands)
        runs = os.path.join(self.home, "runs")
        starter = os.path.join(commands, "speech-dispatcher")
        with open(starter, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" >> %s\nsleep 1.2\nexit 1\n" % runs)
        os.chmod(starter, 0o755)
        runtime = tempfile.mkdtemp(prefix="quimble-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        t = Terminal(home=self.home, args="--speak",
                     env={"XDG_RUNTIME_DIR": runtime,
                          "PATH": commands + os.pathsep + os.environ["PATH"]})
        self.addCleanup(t.close)
        t.wait_for_text("Do you want instructions?", timeout=3)
        # Each try gives it a second, and the pauses between them grow from half a second:
        # four have ended by now, and only the last may not have been reaped yet.
        time.sleep(8)
        game = t.game_pid()
        with open(runs) as f:
            self.assertGreaterEqual(len(f.read().splitlines()), 4, "not tried again")
        self.assertLessEqual(len(zombie_children(game)), 1)
        t.keys("C-c")
        self.assertEqual(t.status(timeout=3), 130)
        self.assertTrue(t.modes_restored())

    def test_a_key_during_a_clue_never_hushes_its_moves_taken(self):
        speech = self.server()
        t, _ = self.game(speech.address())
        self.at_the_board(t, speech.said)
        t.keys("Enter")
        t.keys("Up")  # while the clue sounds, before its message is said
        speech.wait_for("Moves taken: 1 Limit: 9")

    def test_a_burst_of_spaces_says_the_place_once(self):
        speech = self.server(slow=True)
        t, _ = self.game(speech.address())
        self.at_the_board(t, speech.said)
        heard_before = len(speech.said())
        t.text(" " * 300)
        speech.wait_for("row 22, column 1", since=heard_before)
        time.sleep(4 * speech_server.SLOW_SECONDS)  # any copy queued behind it is said by now
        self.assertEqual(speech.said()[heard_before:], ["row 22, column 1"])


if __name__ == "__main__":
    unittest.main()
