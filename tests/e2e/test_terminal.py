"""The real game in a real terminal: what it shows, how it ends, and that it always gives the
terminal back as it found it."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import audio
from process_stats import cpu_seconds, stopped
from terminal import (BINARY, Terminal, ask_on_the_start_cell, colour_of, marker,
                      start_game, to_the_replay_prompt, walk_to)


EXIT_NOTICE = "Thank you for playing QUIMBLE."


class Case(unittest.TestCase):
    def setUp(self):
        self.terminals = []

    def tearDown(self):
        for terminal in self.terminals:
            terminal.close()

    def terminal(self, **options):
        terminal = Terminal(**options)
        self.terminals.append(terminal)
        return terminal

    def assertRestored(self, terminal):
        self.assertTrue(terminal.modes_restored(), "stty -g differs after the game")
        alternate, cursor = terminal.flags()
        self.assertFalse(alternate, "still on the alternate screen")
        self.assertTrue(cursor, "the cursor is still hidden")


class Exits(Case):
    def test_esc_and_zero_leave_the_notice_in_the_terminal(self):
        for way in ("esc", "zero"):
            with self.subTest(way):
                t = self.terminal()
                if way == "esc":
                    start_game(t, 1)
                    t.keys("Enter")
                    to_the_replay_prompt(t)
                    t.keys("Escape")
                else:
                    t.wait_for_text("Do you want instructions?")
                    t.text("n")
                    t.wait_for_text("How many moves will be allowed?")
                    t.text("0")
                    t.keys("Enter")
                self.assertEqual(t.status(), 0)
                self.assertRestored(t)
                lines = t.lines()
                self.assertEqual(lines[0], EXIT_NOTICE)
                self.assertTrue(lines[1].strip())
                self.assertEqual(lines[2], "")
                self.assertEqual(t.file("stderr"), "")

    def test_signals_end_the_game_with_the_terminal_restored(self):
        for name, send in (("ctrl-c at the board", lambda t: t.keys("C-c")),
                           ("ctrl-c in number input", None),
                           ("SIGTERM", lambda t: t.signal(signal.SIGTERM)),
                           ("SIGHUP", lambda t: t.signal(signal.SIGHUP))):
            with self.subTest(name):
                t = self.terminal()
                if send is None:
                    t.wait_for_text("Do you want instructions?")
                    t.text("n12")
                    t.wait_for_text("quit.)   12")
                    t.keys("C-c")
                    number = signal.SIGINT
                else:
                    start_game(t, 5)
                    send(t)
                    number = {"SIGTERM": signal.SIGTERM, "SIGHUP": signal.SIGHUP}.get(
                        name, signal.SIGINT)
                self.assertEqual(t.status(), 128 + number)
                self.assertRestored(t)

    def test_a_crash_still_gives_the_terminal_back(self):
        for number in (signal.SIGSEGV, signal.SIGABRT):
            with self.subTest(signal.Signals(number).name):
                t = self.terminal()
                start_game(t, 5)
                t.signal(number)
                self.assertEqual(t.status(), 128 + number)
                self.assertRestored(t)

    def test_ctrl_z_suspends_and_fg_brings_the_game_back_redrawn(self):
        t = self.terminal(interactive=True)
        start_game(t, 5)
        t.keys("Up")
        t.wait_for(lambda t: marker(t) == (22, 3))
        # Twice: the second Ctrl-Z must find the game as ready to be stopped as the first.
        after = os.path.join(t.dir, "after")
        for round_, column in ((1, 6), (2, 9)):
            with self.subTest(suspended=round_):
                pid = t.game_pid()
                t.keys("C-z")
                t.wait_for(lambda t: stopped(pid), what="the game stopped")
                if round_ == 1:
                    self.assertEqual(t.status(), 128 + signal.SIGTSTP)
                # While it is stopped, the shell has the terminal as it was.
                os.unlink(after)
                t.text("stty -g > %s" % after)
                t.keys("Enter")
                t.wait_for(lambda t: os.path.exists(after) and os.path.getsize(after) > 0,
                           what="the modes written")
                self.assertRestored(t)
                t.text("fg")
                t.keys("Enter")
                t.wait_for_text("Moves taken: 0")
                self.assertEqual(marker(t), (22, column - 3))
                self.assertTrue(t.flags()[0])
                t.keys("Right")
                t.wait_for(lambda t: marker(t) == (22, column))
        t.keys("C-c")
        t.wait_for(lambda t: not t.flags()[0], what="the normal screen")
        t.text("stty -g > %s/after" % t.dir)
        t.keys("Enter")
        t.wait_for(lambda t: t.modes_restored(), what="the modes as before")
        self.assertTrue(t.flags()[1])


class Screen(Case):
    def test_a_small_terminal_gets_a_notice_and_the_game_comes_back_as_it_was(self):
        t = self.terminal()
        start_game(t, 5)
        t.keys("Up")
        t.wait_for(lambda t: marker(t) == (22, 3))
        t.resize(70, 20)
        t.wait_for_text("needs a terminal of 80 x 25")
        t.wait_for_text("This one is 70 x 20")
        t.keys("Right")  # played on while too small: shown when there is room again
        time.sleep(0.2)
        t.resize(80, 25)
        t.wait_for_text("Moves taken: 0")
        t.wait_for(lambda t: marker(t) == (22, 6))
        lines = t.lines()
        self.assertTrue(lines[0].startswith("╒═"))
        self.assertTrue(lines[23].startswith("╘═"))

    def test_the_frame_reaches_the_last_column(self):
        t = self.terminal()
        start_game(t, 5)
        lines = t.lines()
        self.assertEqual([line[79:80] for line in lines[:24]], ["╕"] + ["│"] * 22 + ["╛"])
        self.assertEqual(lines[0][:2], "╒═")

    def test_a_larger_terminal_shows_the_screen_in_its_middle(self):
        t = self.terminal(width=100, height=35)
        t.wait_for_text("Do you want instructions?")
        lines = t.lines()
        self.assertEqual(lines[5 + 9].index("Do you want"), 10 + 16)

    def test_colours_and_the_blinking_heart(self):
        t = self.terminal()
        start_game(t, 1)
        t.keys("Enter")
        to_the_replay_prompt(t)
        # The frame in light grey on black.
        top = t.lines(escapes=True)[0]
        self.assertIn("38;5;145", top)
        self.assertIn("48;5;16", top)
        # The revealed heart: drawn in light grey, then in its background colour, and back.
        seen = set()
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and len(seen) < 2:
            seen.add(colour_of("\n".join(t.lines(escapes=True)), "♥"))
            time.sleep(0.03)
        self.assertEqual(seen, {145, 16})

    def test_a_terminal_with_24_bit_colour_gets_the_exact_palette(self):
        t = self.terminal(env={"COLORTERM": "truecolor"})
        start_game(t, 5)
        lines = t.lines(escapes=True)
        self.assertIn("38;2;170;170;170", lines[0])  # the frame in light grey, AAAAAA
        self.assertIn("48;2;0;0;0", lines[0])        # on black
        self.assertRegex(lines[24], r"\x1b\[38;2;0;0;0m\x1b\[48;2;170;170;170m Q  U  I  M  B  L  E ")
        self.assertNotIn("38;5;", "".join(lines))

    def test_the_status_tag_is_reversed(self):
        t = self.terminal()
        start_game(t, 5)
        row = t.lines(escapes=True)[24]
        self.assertRegex(row, r"\x1b\[38;5;16m\x1b\[48;5;145m Q  U  I  M  B  L  E ")

    def test_a_typed_esc_initial_shows_as_its_glyph(self):
        home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, home, True)
        capture = audio.Capture(audio.route_default_device_to_file(home))
        t = self.terminal(home=home)
        start_game(t, 2000)
        cell, found = audio.find_the_beast(t, capture, lambda: audio.ask(t, capture), walk_to)
        if not found:
            walk_to(t, *cell)
            t.keys("Enter")
        t.wait_for_text("Type your 3 initials:", timeout=15)
        t.keys("Escape")
        time.sleep(0.1)  # a person's Esc, not the start of an Alt chord
        t.text("b")
        t.wait_for(lambda t: "initials:  ←B" in t.row(25), what="the echo ←B")
        t.keys("C-c")
        t.status()
        self.assertRestored(t)


class ShowTones(Case):
    def test_every_tone_shows_on_row_25_and_nothing_else_changes(self):
        t = self.terminal(args="--show-tones")
        start_game(t, 5)
        frame = t.lines()[:24]
        t.keys("Left")  # the edge
        t.wait_for(lambda t: t.row(25)[76:80] == "BUMP", what="the bump's cue")
        t.wait_for(lambda t: t.row(25).ljust(80)[76:80] == "    ", what="the cue gone")
        clue = re.search(r"clue (\d+) Hz", ask_on_the_start_cell(t, 5)).group(1)
        self.assertTrue(91 <= int(clue) <= 3000, clue)  # the farthest cell to the nearest
        self.assertNotIn("Q  U  I  M  B  L  E", t.row(25))
        self.assertIn("Moves taken: 1", t.row(25))
        time.sleep(1.5)  # still there, to be read at leisure
        self.assertIn("clue %s Hz" % clue, t.row(25))
        self.assertEqual(t.lines()[:24], frame)  # the board as without the option
        t.keys("C-c")
        self.assertEqual(t.status(), 130)
        self.assertRestored(t)


class Input(Case):
    def test_a_pasted_megabyte_neither_hangs_nor_slows_the_game(self):
        t = self.terminal()
        start_game(t, 5)
        path = os.path.join(t.dir, "paste")
        with open(path, "w") as f:
            f.write("x" * (1 << 20))
        t._tmux("load-buffer", path)
        t._tmux("paste-buffer", "-t", "0")
        t.keys("Up")
        t.wait_for(lambda t: marker(t) == (22, 3), timeout=20, what="the marker after the paste")
        t.keys("Enter")
        t.wait_for_text("Moves taken: 1", timeout=20)
        t.keys("C-c")
        t.status()
        self.assertRestored(t)

    def test_unknown_keys_are_ignored(self):
        t = self.terminal()
        start_game(t, 5)
        t.keys("F5", "Home", "PageDown", "M-x", "C-a", "Insert", "F12", "BTab")
        t.keys("Up")
        t.wait_for(lambda t: marker(t) == (22, 3))
        lines = t.lines()
        self.assertTrue(lines[0].startswith("╒═"))
        self.assertTrue(lines[24].startswith("     Moves taken: 0"))
        t.keys("C-c")
        t.status()

    def test_arrows_with_modifiers_move_the_marker(self):
        t = self.terminal()
        start_game(t, 5)
        for key, cell in (("S-Up", (22, 3)), ("C-Right", (22, 6)), ("M-Up", (21, 6)),
                          ("C-S-Left", (21, 3)), ("M-C-Down", (22, 3))):
            t.keys(key)
            t.wait_for(lambda t: marker(t) == cell, what="%s to %s" % (key, cell))
        t.keys("C-c")
        t.status()


class EightColours(Case):
    def test_the_tag_is_black_on_light_grey_on_an_eight_colour_terminal(self):
        t = self.terminal(term="xterm")
        start_game(t, 5)
        row = t.lines(escapes=True)[24]
        self.assertRegex(row, r"\x1b\[30m\x1b\[47m Q  U  I  M  B  L  E")
        t.keys("C-c")
        t.status()
        self.assertRestored(t)






class HostileWaysInAndOut(Case):
    def assertIdle(self, t, seconds=1.0):
        pid = t.game_pid()
        before = cpu_seconds(pid)
        time.sleep(seconds)
        self.assertLess(cpu_seconds(pid) - before, 0.2 * seconds, "the game spins")

    def test_started_with_standard_error_closed_it_plays_and_ends_as_usual(self):
        for name, send, number in (("ctrl-c", lambda t: t.keys("C-c"), signal.SIGINT),
                                   ("SIGTERM", lambda t: t.signal(signal.SIGTERM), signal.SIGTERM),
                                   ("SIGHUP", lambda t: t.signal(signal.SIGHUP), signal.SIGHUP)):
            with self.subTest(name):
                t = self.terminal(redirect="2>&-")
                start_game(t, 5)
                self.assertIdle(t)
                t.keys("Up")
                t.wait_for(lambda t: marker(t) == (22, 3))
                send(t)
                self.assertEqual(t.status(timeout=3), 128 + number)
                self.assertRestored(t)

    def test_started_without_its_terminal_it_says_so_and_ends(self):
        for redirect in ("< /dev/null 2> {d}/stderr", "<&- 2> {d}/stderr",
                         "> /dev/null 2> {d}/stderr", ">&- 2> {d}/stderr"):
            with self.subTest(redirect):
                t = self.terminal(redirect=redirect)
                self.assertEqual(t.status(timeout=3), 1)
                self.assertIn("must be a terminal", t.file("stderr"))
                self.assertRestored(t)

    def test_every_signal_that_ends_a_process_gives_the_terminal_back_first(self):
        # Every signal whose default ends a process, found from the system's own list: all
        # but those that stop it, continue it or are ignored, SIGKILL, which no one can catch,
        # and SIGPIPE, which the game ignores (a sound device's write then fails instead).
        not_ending = {signal.SIGKILL, signal.SIGSTOP, signal.SIGTSTP, signal.SIGTTIN,
                      signal.SIGTTOU, signal.SIGCHLD, signal.SIGCONT, signal.SIGURG,
                      signal.SIGWINCH, signal.SIGPIPE}
        ending = [s for s in signal.valid_signals() if s < signal.SIGRTMIN and s not in not_ending]
        ending += range(signal.SIGRTMIN, signal.SIGRTMAX + 1)
        for number in ending:
            name = signal.Signals(number).name if number < signal.SIGRTMIN else \
                "SIGRTMIN+%d" % (number - signal.SIGRTMIN)
            # At the start-up question too, for a few: before the first game is set up.
            stages = ["the board"] + (["the start-up question"] if number in (
                signal.SIGUSR1, signal.SIGALRM, signal.SIGTRAP, signal.SIGRTMIN) else [])
            for stage in stages:
                with self.subTest(name, stage=stage):
                    t = self.terminal()
                    if stage == "the board":
                        start_game(t, 5)
                    else:
                        t.wait_for_text("Do you want instructions?")
                    t.signal(number)
                    self.assertEqual(t.status(timeout=3), 128 + number)
                    self.assertRestored(t)

    def test_a_burst_of_stops_and_continues_leaves_it_running_after_one_fg(self):
        t = self.terminal(interactive=True)
        start_game(t, 5)
        pid = t.game_pid()
        for _ in range(1500):
            os.kill(pid, signal.SIGTSTP)
            os.kill(pid, signal.SIGCONT)
        time.sleep(1.0)
        if stopped(pid) or any("Stopped" in line for line in t.lines()):
            t.text("fg")
            t.keys("Enter")
        t.wait_for_text("Moves taken: 0")
        time.sleep(1.0)
        self.assertFalse(stopped(pid), "stopped again after one fg")
        self.assertIdle(t)
        t.keys("Up")
        t.wait_for(lambda t: marker(t) == (22, 3), what="the marker moved")
        t.keys("C-c")
        t.wait_for(lambda t: not t.flags()[0], what="the normal screen")
        # The shell's own line may have written the modes when the game stopped: anew, now.
        after = os.path.join(t.dir, "after")
        time.sleep(0.3)
        if os.path.exists(after):
            os.unlink(after)
        t.text("stty -g > %s" % after)
        t.keys("Enter")
        t.wait_for(lambda t: os.path.exists(after) and os.path.getsize(after) > 0,
                   what="the modes written")
        self.assertTrue(t.modes_restored(), "stty -g differs after the game")
        self.assertTrue(t.flags()[1])


class NotATerminal(unittest.TestCase):
    def test_one_clear_line_and_a_failure_status(self):
        for name, stdin, term in (("stdin not a terminal", subprocess.DEVNULL, "xterm"),):
            result = subprocess.run([BINARY], stdin=stdin, capture_output=True, text=True,
                                    env={"TERM": term, "PATH": os.environ["PATH"]})
            self.assertNotEqual(result.returncode, 0, name)
            self.assertEqual(result.stdout, "", name)
            self.assertEqual(len(result.stderr.splitlines()), 1, name)
            self.assertIn("terminal", result.stderr, name)

    def test_a_hostile_term_is_shown_with_its_control_bytes_escaped(self):
        hostile = "x\x1b]2;PWNED\x07\x1b[31mRED"
        result = subprocess.run(["script", "-qec", os.path.abspath(BINARY), "/dev/null"],
                                capture_output=True, timeout=20,
                                env={"TERM": hostile, "PATH": os.environ["PATH"]})
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"unknown terminal type 'x\\x1b]2;PWNED\\x07\\x1b[31mRED'",
                      result.stdout)
        self.assertNotIn(b"\x1b", result.stdout)
        self.assertNotIn(b"\x07", result.stdout)

    def test_unusable_terminal_types(self):
        for term in ("no-such-terminal", "dumb", ""):
            with self.subTest(term):
                script = "TERM=%s %s" % (term, os.path.abspath(BINARY))
                result = subprocess.run(["script", "-qec", script, "/dev/null"],
                                        capture_output=True, text=True, timeout=20)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("quimble:", result.stdout)


if __name__ == "__main__":
    unittest.main()
