"""The web edition in a real browser, played from key presses and clicks and read as a player
would: the cells and a screenshot of the canvas, and the samples sent to the speakers (rendered
offline by the page's own synthesis where the engine plays nothing in real time). The same
tests run in each engine QUIMBLE_ENGINE names: Chromium, Firefox or WebKit."""

import json
import math
import os
import shutil
import subprocess
import time
import unittest

import audio
from blind_player import BlindPlayer, DeafblindPlayer
import engines
import page
import terminal
from terminal import marker, walk_to

UNIFONT = "/usr/share/unifont/unifont.hex"
# The text mode's colours as a screen shows them.
COLOURS = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def Glyph(character):
    """Unifont's 8 x 16 bitmap of a character: 16 rows of 8 booleans."""
    wanted = "%04X:" % ord(character)
    with open(UNIFONT) as f:
        for line in f:
            if line.startswith(wanted):
                bits = bytes.fromhex(line.strip().split(":")[1])
                return [[bool(row & (0x80 >> x)) for x in range(8)] for row in bits]
    raise AssertionError("Unifont has no %r" % character)


def start_game(p, allowance):
    """From the page's first screen to the board of the first game."""
    p.wait_for_text("Click, or press a key, to start.")
    p.click()
    terminal.start_game(p, allowance)


@unittest.skipIf(engines.Missing(), engines.Missing())
class WebEdition(audio.HuntByEar, unittest.TestCase):
    def setUp(self):
        if not os.path.exists(page.PAGE):
            if not shutil.which("emcc"):
                self.skipTest("no emscripten to build the page with (Debian's package: "
                              "emscripten, installed by tools/setup-test-machine)")
            self.fail("the page was not built: tools/build-web builds it")
        self.page = page.Page()
        self.addCleanup(self.page.close)

    def assertCellDrawn(self, row, column):
        """The screen shows the cell's glyph in its colours, pixel for pixel."""
        cell = self.page.cell(row, column)
        character = self.page.lines()[row - 1][column - 1]
        glyph = Glyph(character)
        ink, paper = COLOURS[cell["foreground"] & 15], COLOURS[cell["background"] & 7]
        drawn = self.page.cell_pixels(row, column)
        expected = [[ink if bit else paper for bit in line] for line in glyph]
        self.assertEqual(drawn, expected, "cell %d, %d: %r" % (row, column, character))

    @unittest.skipIf(engines.ENGINE == "webkit", "WebKitWebDriver's screenshots never return "
                     "under Xvfb here: the pixels are checked in Chromium and Firefox")
    def test_a_gesture_starts_the_game_and_the_screen_is_drawn_in_the_pc_font(self):
        p = self.page
        p.wait_for_text("Click, or press a key, to start.")
        self.assertEqual(p.evaluate("quimble.state"), "start")
        # With a mouse and keys no touch controls show, nor the phone's notice.
        self.assertEqual(p.evaluate("['controls', 'notice'].map(id => getComputedStyle("
                                    "document.getElementById(id)).display)"), ["none", "none"])
        p.keys("Right")  # a key is a gesture too
        p.wait_for_text("Do you want instructions?")
        p.text("y")
        p.wait_for(lambda p: p.row(1).startswith("╒═"), what="the instructions' frame")
        p.text(" ")
        p.wait_for_text("How many moves will be allowed?")
        title = next(r for r in range(1, 26) if "Q     U     I" in p.row(r))
        cells = [(1, 1), (1, 2), (1, 80), (25 - 1, 1), (25 - 1, 80)]
        cells += [(title, p.row(title).index(ch) + 1) for ch in "QM" if ch in p.row(title)]
        for row, column in cells:
            self.assertCellDrawn(row, column)
        # Somewhere on that screen a cell is reversed, 0 on 7: the title panel.
        self.assertTrue(any(p.cell(title, c)["background"] == 7 for c in range(1, 81)))

    def test_a_whole_hunt_by_ear_a_find_with_initials_and_the_exit(self):
        p = self.page
        capture = page.PageCapture(p)
        start_game(p, 2000)
        row, column = self.hunt_by_ear(p, capture, bell=(800, 0.12))

        # The revealed beast blinks: its glyph comes and goes on the canvas at the text mode's
        # pace, while the program waits.
        self.assertEqual(p.lines()[row - 1][column - 1], "♥")
        self.assertTrue(p.cell(row, column)["foreground"] & 16)
        # The README's picture, with the find on row 25 of the web edition.
        p.wait_for(lambda p: p.evaluate("quimble.blinkOn"), what="the heart shown")
        page.KeepPicture(p, page.SCREENSHOT)
        seen, painted = set(), p.evaluate("quimble.framesPainted")
        deadline = time.monotonic() + 1.2
        while time.monotonic() < deadline:
            if p.browser.engine == "webkit":  # its driver's screenshots show no new frame here
                seen.add(p.evaluate("quimble.blinkOn"))
                continue
            seen.add(any(pixel != (0, 0, 0) for line in p.cell_pixels(row, column)
                         for pixel in line))
        self.assertEqual(seen, {True, False})
        self.assertGreaterEqual(p.evaluate("quimble.framesPainted") - painted, 3)

        p.wait_for_text("Type your 3 initials:", timeout=15)
        p.text("abc")
        p.wait_for_text("by ABC", timeout=15)
        p.wait_for_text("Press <Enter> to play again", timeout=15)
        p.keys("Escape")
        p.wait_for_text("Thank you for playing QUIMBLE.")
        p.wait_for_text("Press Enter or click to play again.")
        self.assertEqual(p.evaluate("quimble.state"), "ended")

        # A new run in the same page, from the start: no best score carried over.
        p.keys("Enter")
        p.wait_for_text("Do you want instructions?")

    def test_the_page_plays_from_a_web_server_too(self):
        # Any static host will do: here one on this machine, serving the one file.
        served = page.Page(page.Serve(self).url)
        self.addCleanup(served.close)
        served.click()
        served.wait_for_text("Do you want instructions?")

    def test_a_lost_game_then_another_game(self):
        p = self.page
        p.click()
        p.wait_for_text("Do you want instructions?")
        p.text("n")
        p.wait_for_text("How many moves will be allowed?")
        p.text("50")
        p.keys("BSpace", "BSpace")  # Backspace edits the answer
        p.text("1")
        p.keys("Enter")
        p.wait_for_text("Moves taken: 0")
        self.assertRegex(p.row(25), r"Limit: 1\b")
        if marker(p) != (23, 3):
            self.fail("the marker did not start at the bottom left: %s" % (marker(p),))
        walk_to(p, 12, 39)
        p.keys("Enter")
        p.wait_for(lambda p: any("G A M E   O V E R" in line or "Found it!" in line
                                 for line in p.lines()), timeout=10, what="the end of the game")
        terminal.to_the_replay_prompt(p)
        p.keys("Enter")
        p.wait_for_text("How many moves will be allowed?")

    def test_arrows_with_modifiers_move_and_never_scroll_the_page(self):
        p = self.page
        start_game(p, 20)
        p.evaluate("window.addEventListener('keydown', e => window.prevented = e.defaultPrevented)")
        start = marker(p)
        p.keys("Shift-Up")
        p.wait_for(lambda p: marker(p) == (start[0] - 1, start[1]), what="Shift-Up")
        self.assertTrue(p.evaluate("window.prevented"))
        p.keys("Control-Right")
        p.wait_for(lambda p: marker(p) == (start[0] - 1, start[1] + 3), what="Ctrl-Right")
        p.keys("Alt-Down")
        p.wait_for(lambda p: marker(p) == (start[0], start[1] + 3), what="Alt-Down")
        self.assertEqual(p.evaluate("window.scrollY"), 0)

    def test_a_flood_of_keys_is_bounded_and_the_game_goes_on(self):
        p = self.page
        start_game(p, 20)
        # A pasted megabyte, as key events: the page stays responsive, keeps a bounded queue,
        # and the game reads through what it kept.
        p.evaluate("for (let i = 0; i < 100000; ++i) document.dispatchEvent("
                   "new KeyboardEvent('keydown', {key: 'x'}))")
        self.assertEqual(p.evaluate("1 + 1"), 2)
        p.keys("Up")
        start = (23, 3)
        p.wait_for(lambda p: marker(p) == (start[0] - 1, start[1]), what="the marker moved")

    def test_the_sound_sleeps_from_the_first_click_until_a_tone_is_due(self):
        # No recording: the audio context is made by the click itself, as a player's is.
        p = page.Page(record=False)
        self.addCleanup(p.close)
        p.click()
        if not p.plays_in_real_time():
            self.skipTest("%s starts no sound here (no sound device): the page says so, "
                          "which test_a_browser_that_never_starts_the_sound_says_so checks"
                          % p.browser.engine)
        terminal.start_game(p, 20)
        p.wait_for(lambda p: p.evaluate("quimble.audioFacts().state") == "suspended",
                   what="the sound asleep with no tone due")
        p.keys("Left")
        p.wait_for(lambda p: p.evaluate("quimble.audioFacts().state") == "running",
                   what="the sound woken by the bump")

    def test_a_browser_that_never_starts_the_sound_says_so(self):
        # As a browser with no sound device, or one that keeps the page quiet, does.
        class Silent(page.Page):
            def prepare(self):
                self.browser.AddScriptBeforeLoad(
                    "window.AudioContext = class extends AudioContext {"
                    " constructor(options) { super(options); super.suspend(); }"
                    " resume() { return new Promise(() => {}); } };")
        p = Silent(record=False)
        self.addCleanup(p.close)
        p.wait_for_text("Click, or press a key, to start.")
        p.click()
        p.wait_for_text("Do you want instructions?")
        notice = "No sound: this browser has not started the page's sound."
        p.wait_for(lambda p: p.evaluate("document.getElementById('notice').textContent")
                   .startswith(notice), timeout=5, what="the notice")
        self.assertTrue(p.evaluate("document.getElementById('notice').offsetParent !== null"),
                        "the notice is shown on a desktop")
        self.assertFalse(p.evaluate("document.body.classList.contains('touch')"))
        p.text("n")  # and the game goes on
        p.wait_for_text("How many moves will be allowed?")

    def test_tones_shown_on_screen_when_asked_for_at_the_start(self):
        p = self.page
        p.wait_for_text("Press T to see the tones")
        p.text("t")
        terminal.start_game(p, 20)
        p.keys("Left")
        p.wait_for(lambda p: "BUMP" in p.row(25), what="the bump shown")
        self.assertIn(" Hz", terminal.ask_on_the_start_cell(p, 20))

    def test_a_click_plays_again_after_the_exit_notice_and_nowhere_else(self):
        p = self.page
        p.wait_for_text("Click, or press a key, to start.")
        p.click()
        p.wait_for_text("Do you want instructions?")
        p.text("n")
        p.wait_for_text("How many moves will be allowed?")
        p.click()  # while the game runs, a click is no key
        time.sleep(0.3)
        self.assertEqual(p.evaluate("quimble.state"), "running")
        self.assertTrue(p.shows("How many moves will be allowed?"))
        p.keys("Enter")  # Enter alone quits
        p.wait_for_text("Press Enter or click to play again.")
        p.click()
        p.wait_for_text("Do you want instructions?")
        self.assertEqual(p.evaluate("quimble.state"), "running")

    def test_keys_the_game_does_not_take_are_left_to_the_browser(self):
        p = self.page
        start_game(p, 20)
        # (the key as the DOM names it, its modifiers, whether the page keeps it from the
        # browser); sent as the browser sends it to the page, so no shortcut acts here.
        cases = [("ArrowUp", {}, True), ("ArrowLeft", {"shiftKey": True}, True),
                 ("Enter", {}, True), ("Backspace", {}, True), ("x", {}, True),
                 ("q", {"ctrlKey": True, "altKey": True}, True),  # AltGr: a character
                 ("c", {"ctrlKey": True}, False), ("r", {"ctrlKey": True}, False),
                 ("v", {"metaKey": True}, False), ("F5", {}, False), ("F12", {}, False),
                 ("Shift", {"shiftKey": True}, False), ("ContextMenu", {}, False)]
        for key, modifiers, kept in cases:
            with self.subTest(key, **modifiers):
                event = dict(key=key, cancelable=True, bubbles=True, **modifiers)
                let_through = p.evaluate("document.dispatchEvent(new KeyboardEvent('keydown', %s))"
                                         % json.dumps(event))
                self.assertEqual(not let_through, kept)
        p.wait_for_text("Moves taken: 1")  # the Enter among them was the game's

    def test_with_speech_the_live_region_holds_each_message_as_it_comes(self):
        p = self.page
        p.wait_for_text("Press S to have every message said")
        self.assertEqual(p.said(), [])
        # (what the player does, what the live region holds last then)
        steps = [(lambda: p.text("s"), "Do you want instructions?"),
                 (lambda: p.text("n"), "(Enter by itself to quit.)"),
                 (lambda: p.text("2"), "2"),
                 (lambda: p.text("0"), "0"),
                 (lambda: p.keys("Enter"), "Moves taken: 0 Limit: 20"),
                 (lambda: p.keys("Space"), "row 22, column 1"),
                 (lambda: p.keys("Up"), "row 22, column 1"),  # a walk says nothing
                 (lambda: p.keys("Space"), "row 21, column 1")]
        for act, last in steps:
            act()
            p.wait_for(lambda p: p.said()[-1:] == [last], what="%r said last" % last)
        # The canvas is named; the first screen's words are there for a screen reader too.
        if p.browser.engine == "chromium":
            names = [node.get("name", {}).get("value", "") for node in
                     p.browser.Call("Accessibility.getFullAXTree")["nodes"]]
        else:  # no accessibility tree through these drivers: the name the page gives it
            names = [p.evaluate("document.getElementById('screen').getAttribute('aria-label')")]
        self.assertTrue(any(name.startswith("Quimble: an 80 by 25 text screen") for name in names))

    def test_the_live_region_says_a_burst_once_and_keeps_the_newest_messages(self):
        p = self.page
        p.wait_for_text("Press S to have every message said")
        p.text("s")
        p.wait_for_text("Do you want instructions?")
        p.text("n")
        p.wait_for_text("How many moves will be allowed?")
        # Each key typed is its own message, the same digit twice too; past the cap of 200
        # the oldest go.
        digits = "1234567890" * 22 + "00"
        p.text(digits)
        p.wait_for(lambda p: p.said()[-1:] == ["0"] and len(p.said()) == 200,
                   what="the last digit said")
        self.assertEqual(p.said(), list(digits[-200:]))
        for _ in digits:
            p.keys("Backspace")
        p.text("20")
        p.keys("Enter")
        p.wait_for_text("Moves taken: 0")
        # Space asks where the marker stands: 300 times, arriving together.
        p.evaluate("for (let i = 0; i < 300; ++i) document.dispatchEvent(new KeyboardEvent("
                   "'keydown', {key: ' ', code: 'Space', bubbles: true, cancelable: true}))")
        p.wait_for(lambda p: p.said()[-1:] == ["row 22, column 1"], what="the place said")
        time.sleep(0.5)
        self.assertEqual(p.said().count("row 22, column 1"), 1)

    def test_a_blind_players_whole_game(self):
        p = self.page
        capture = page.PageCapture(p)
        p.wait_for_text("Press S to have every message said")
        p.text("s")
        BlindPlayer(p, p.said, capture, self).play_a_whole_game()
        p.wait_for(lambda p: p.evaluate("quimble.state") == "ended", what="the page's end")

    def test_a_deafblind_players_whole_game(self):
        # Speech and the tones shown, chosen together: the live region alone, as a braille
        # display shows it, finds the beast from the clues' numbers.
        p = self.page
        p.wait_for_text("Press B for both")
        p.text("b")
        DeafblindPlayer(p, p.said, self).play_a_whole_game()
        p.wait_for(lambda p: p.evaluate("quimble.state") == "ended", what="the page's end")

    def test_without_speech_nothing_goes_to_the_live_region(self):
        p = self.page
        start_game(p, 20)
        p.keys("Space")
        p.keys("Enter")
        p.wait_for_text("Moves taken: 1")
        self.assertEqual(p.said(), [])

    def test_the_page_takes_its_colours_and_sound_from_the_game_itself(self):
        # What the C++ says, printed by a program built of it: a change there reaches the page
        # with the next build, and the page has no copy of its own.
        tables_program = os.environ.get("QUIMBLE_PAGE_TABLES")
        if not tables_program:
            self.skipTest("QUIMBLE_PAGE_TABLES names the page_tables program (ctest sets it)")
        expected = json.loads(subprocess.run([tables_program], capture_output=True, text=True,
                                             check=True).stdout)
        p = self.page
        self.assertEqual(p.evaluate("quimble.tables"), expected)
        self.assertEqual([((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in expected["palette"]],
                         COLOURS)
        # The bump as the speakers get it: a square wave at the game's level.
        capture = page.PageCapture(p)
        start_game(p, 20)
        since = capture.length()
        p.keys("Left")
        start, frames, _ = capture.next_tone(since)
        middle = capture.samples()[start + frames // 4:start + 3 * frames // 4]
        rms = math.sqrt(sum((x / 32767) ** 2 for x in middle) / len(middle))
        self.assertAlmostEqual(rms, expected["level"], delta=0.03 * expected["level"])


if __name__ == "__main__":
    unittest.main()
