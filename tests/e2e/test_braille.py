"""Playing without sight or hearing in the terminal: with --braille (and --show-tones) every
message, each clue's pitch and each cue go to a braille display through a real BRLTTY, started
by the test with its virtual display, which the test reads and whose keys it presses. A
deafblind player's whole game, played by what the display shows alone, never the screen or
the sound. The display holds what was said since the last key; a long message is panned with
the display's own keys. No braille server can hold the game: one stopped, one that never
answers as it should, one killed and started again; without one, the game says so and plays
on."""

import os
import shutil
import signal
import tempfile
import time
import unittest

from blind_player import DeafblindPlayer
import braille_server
from braille_server import BrailleReader, BrailleServer
import speech_server
from terminal import Terminal, ask_on_the_start_cell, marker, quit_at_the_move_limit, start_game


def no_server_line(host):
    return "quimble: no braille display answers (BrlAPI at %s): playing without braille\n" % host


def no_server_exit(host):
    return ("quimble: no braille display answered (BrlAPI at %s): the game was played without "
            "braille\n" % host)


class BrailleDeafblindPlayer(DeafblindPlayer):
    """The deafblind player at a braille display: a key typed twice shows the same echo
    twice, which a display cannot tell apart, so a typed answer is read once it is all in."""

    def type(self, keys):
        for key in keys:
            self.screen.text(key)
            time.sleep(0.1)
        self.test.assertEqual(self.hear(""), keys[-1].upper())


@unittest.skipIf(braille_server.missing(), braille_server.missing())
class Braille(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def server(self, **options):
        server = BrailleServer(**options)
        self.addCleanup(server.stop)
        return server

    def game(self, env, args="--braille --show-tones"):
        t = Terminal(home=self.home, env=env, args=args)
        self.addCleanup(t.close)
        return t

    def test_a_deafblind_players_whole_game(self):
        display = self.server(cells=40)
        t = self.game(display.env())
        reader = BrailleReader(display)
        BrailleDeafblindPlayer(t, reader.messages, self).play_a_whole_game()
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), "")

    def test_a_long_message_is_panned_and_the_next_after_a_key_replaces_it(self):
        # A display of 16 cells, whose server wants its key.
        display = self.server(cells=16, key="0123456789abcdef")
        t = self.game(display.env(), args="--braille")
        display.wait_for(lambda text: text == "Do you want inst", what="the question's start")
        windows = display.count()
        display.press("FWINRT")
        display.wait_for(lambda text: text == "ructions?", since=windows, what="its end")
        windows = display.count()
        display.press("FWINRT")  # nothing further: the display stays on the end
        display.press("FWINLT")
        display.wait_for(lambda text: text == "Do you want inst", since=windows,
                         what="its start again")
        windows = display.count()
        t.text("n")
        first = display.wait_for(lambda text: True, since=windows, what="the next message")
        self.assertNotIn("instructions", first)
        self.assertEqual(first, "QUIMBLE / Versio")

    def test_each_clue_and_cue_is_shown_with_the_moves_taken(self):
        display = self.server(cells=80)
        t = self.game(display.env())
        reader = BrailleReader(display)
        start_game(t, 9)
        display.wait_for(lambda text: "Moves taken: 0 Limit: 9" in text, what="the board")
        windows = display.count()
        t.keys("Left")  # the start cell is at the edge
        self.assertEqual(display.wait_for(lambda text: text == "bump", since=windows), "bump")

        def ask(count, *during):
            """Enter, then `during`: the clue and its count shown, or the find."""
            since = display.count()
            t.keys("Enter")
            if during:
                t.keys(*during)
            text = display.wait_for(lambda text: "Moves taken: %d" % count in text and "clue" in text
                                    or "Found it!" in text, since=since,
                                    what="clue %d and its count" % count)
            if "Found it!" not in text:
                shown = sorted(reader.whole().split(braille_server.SEPARATOR))
                self.assertEqual(len(shown), 2, shown)
                self.assertRegex(shown[1], r"^clue \d+ Hz$")
                self.assertEqual(shown[0], "Moves taken: %d Limit: 9" % count)
            return text

        ask_on_the_start_cell(t, 9, lambda: ask(1))
        # The same cell, a miss again; a key during the clue: the clue and its count still shown.
        self.assertNotIn("Found it!", ask(2, "Up"))
        t.keys("C-c")
        self.assertEqual(t.status(), 128 + signal.SIGINT)

    def test_without_a_braille_server_the_game_says_so_and_plays_on(self):
        host = "127.0.0.1:%d" % (braille_server.free_port() - braille_server.FIRST_PORT)
        t = self.game({"BRLAPI_HOST": host})
        t.wait_for_text("Do you want instructions?", timeout=3)
        quit_at_the_move_limit(t)
        self.assertEqual(t.status(), 0)
        self.assertEqual(t.file("stderr"), no_server_line(host) + no_server_exit(host))

    def test_a_server_that_never_answers_as_one_should_never_holds_the_start(self):
        for kind in ("silent", "junk", "closes"):
            with self.subTest(kind=kind):
                port = braille_server.free_port()
                fake = speech_server.FakeServer(kind, self.home, tcp=True, port=port)
                self.addCleanup(fake.stop)
                host = "127.0.0.1:%d" % (port - braille_server.FIRST_PORT)
                started = time.monotonic()
                t = self.game({"BRLAPI_HOST": host})
                t.wait_for_text("Do you want instructions?", timeout=3)
                self.assertLess(time.monotonic() - started, 3)
                quit_at_the_move_limit(t, timeout=2)
                self.assertEqual(t.status(timeout=3), 0)
                self.assertEqual(t.file("stderr"), no_server_line(host) + no_server_exit(host))
                t.close()

    def test_a_stopped_server_never_holds_the_game(self):
        display = self.server()
        t = self.game(display.env())
        start_game(t, 9)
        display.wait_for(lambda text: "Moves taken: 0" in text, what="the board")
        display.pause()
        self.addCleanup(display.resume)
        for key, step in (("Up", (22, 3)), ("Right", (22, 6)), ("Space", (22, 6)),
                          ("Enter", (22, 6)), ("Up", (21, 6))):
            t.keys(key)
            t.wait_for(lambda s, step=step: marker(s) == step, timeout=2,
                       what="the marker at %s" % (step,))
        t.wait_for_text("Moves taken: 1", timeout=2)
        started = time.monotonic()
        t.keys("C-c")
        self.assertEqual(t.status(timeout=3), 128 + signal.SIGINT)
        self.assertLess(time.monotonic() - started, 2)
        self.assertTrue(t.modes_restored())

    def test_the_display_comes_back_after_its_server_is_started_again(self):
        display = self.server()
        t = self.game(display.env())
        start_game(t, 9)
        display.wait_for(lambda text: "Moves taken: 0" in text, what="the board")
        display.kill()
        t.keys("Right")
        t.keys("Space")  # said while the server is away: shown once it is back
        t.wait_for(lambda s: marker(s) == (23, 6), timeout=2, what="the step")
        display.start()
        display.wait_for(lambda text: text == "row 22, column 2", timeout=15,
                         what="the place, once the server is back")
        windows = display.count()
        t.keys("Left")
        t.keys("Space")
        display.wait_for(lambda text: text == "row 22, column 1", since=windows)
        t.keys("C-c")
        self.assertEqual(t.status(), 128 + signal.SIGINT)
        self.assertEqual(t.file("stderr"), "")


if __name__ == "__main__":
    unittest.main()
