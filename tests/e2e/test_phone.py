"""The web edition as phone and tablet players meet it, in a real headless Chromium with the
device emulated: every window size a phone or tablet has, the upright view read alone, the
system keyboard's ways of typing the initials (composing, Backspace, a tie), the first tap on a
page that had not seen touch, a keyboard beside the touch screen, a held direction, glyphs at
one device pixel per CSS pixel, a blind player on touch, and the page opened again offline."""

import base64
import json
import os
import re
import time
import unittest

import audio
import browser
import page
import terminal
from test_web import Glyph

# (width, height) in CSS pixels: small phones on their side with the browser's bars showing,
# phones upright and on their side, a tablet both ways.
SIZES = [(568, 232), (640, 280), (320, 568), (390, 844), (844, 390), (768, 1024), (1024, 768)]
BOX = "(() => { const e = document.querySelector(%s); if (!e || e.offsetParent === null && " \
      "e.tagName !== 'BODY') return null; const r = e.getBoundingClientRect(); " \
      "return [r.x, r.y, r.width, r.height]; })()"


def Overlap(a, b):
    return a[0] < b[0] + b[2] - 0.5 and b[0] < a[0] + a[2] - 0.5 and \
        a[1] < b[1] + b[3] - 0.5 and b[1] < a[1] + a[3] - 0.5


def Words(text):
    """Text with every run of white space as one space, as a reader takes it."""
    return re.sub(r"\s+", " ", text).strip()


class UprightPage(page.TouchPage):
    """The phone upright, read only through the upright view: its lines of words, and its
    window of the board for where the marker stands."""

    def lines(self):
        view = self.evaluate("quimble.upright")
        return view["lines"] if view else []

    def marker(self):
        view = self.evaluate("quimble.upright")
        window = view and view["window"]
        if not window:
            return None
        for r, line in enumerate(view["lines"][window["firstLine"]:]):
            if "O" in line:
                return window["top"] + r, window["left"] + line.index("O")
        return None


@unittest.skipUnless(browser.FindChromium(), "no chromium on PATH: Debian's chromium package "
                     "is installed by tools/setup-test-machine")
class Phone(audio.HuntByEar, unittest.TestCase):
    def setUp(self):
        if not os.path.exists(page.PAGE):
            self.fail("the page was not built: tools/build-web builds it")

    def open(self, kind=page.TouchPage, size=page.PORTRAIT, **arguments):
        p = kind(size, **arguments)
        self.addCleanup(p.close)
        p.wait_for(lambda p: p.evaluate("quimble.state") == "start", what="the first screen")
        return p

    def settle(self, p):
        p.browser.Evaluate("new Promise(r => requestAnimationFrame(() => "
                           "requestAnimationFrame(r)))", awaitPromise=True)

    def assertFits(self, p, size, pad):
        """At `size`, every control of the pad is on the page, at least 44 CSS pixels, and
        overlaps no other control, the screen, the upright view, the notice or the credits;
        on a tablet upright the directions stand at one side and Ask at the other."""
        p.browser.Resize(*size)
        p.wait_for(lambda p: p.evaluate("[innerWidth, innerHeight]") == list(size), what="%s" % (size,))
        self.settle(p)
        where = "%s at %d x %d" % (pad, *size)
        self.assertEqual(p.evaluate("quimble.pad"), pad, where)
        controls = p.controls()
        self.assertTrue(controls, where)
        others = {name: p.evaluate(BOX % json.dumps(selector)) for name, selector in
                  (("the screen", "#screen"), ("the upright view", "#upright"),
                   ("the notice", "#notice"), ("the credits", "footer"))}
        for name, box in controls.items():
            self.assertGreaterEqual(min(box[2], box[3]), 44 - 0.01, "%s: %s %s" % (where, name, box))
            self.assertTrue(box[0] >= -0.5 and box[1] >= -0.5 and box[0] + box[2] <= size[0] + 0.5
                            and box[1] + box[3] <= size[1] + 0.5, "%s: %s off the page %s" % (where, name, box))
            for other, other_box in list(controls.items()) + list(others.items()):
                if other != name and other_box and other_box[2] and other_box[3]:
                    self.assertFalse(Overlap(box, other_box), "%s: %s %s covers %s %s" % (
                        where, name, box, other, other_box))
        for name, box in others.items():
            if box and box[3]:
                self.assertLessEqual(box[1] + box[3], size[1] + 0.5, "%s: %s %s" % (where, name, box))
        if pad == "board" and size[0] >= 600 and size[1] > size[0]:
            directions = [controls[n] for n in ("Up", "Down", "Left", "Right")]
            self.assertLess(max(b[0] + b[2] for b in directions), size[0] / 3, where)
            self.assertGreater(controls["Ask"][0], 2 * size[0] / 3, where)

    def test_every_pad_fits_every_window(self):
        p = self.open()
        for pad, step in (("start", lambda: p.tap("Start")),
                          ("instructions", lambda: p.tap("Yes")),
                          ("begin", lambda: p.tap("Begin")),
                          ("digits", lambda: (p.text("1"), p.keys("Enter"))),
                          ("board", lambda: p.keys("Enter")),
                          ("again", lambda: p.keys("Escape")),
                          ("ended", None)):
            if pad == "again":
                terminal.to_the_replay_prompt(p, timeout=25)
            p.wait_for(lambda p: p.evaluate("quimble.pad") == pad, timeout=15, what="the %s pad" % pad)
            for size in SIZES:
                self.assertFits(p, size, pad)
            p.browser.Resize(*page.PORTRAIT)
            self.settle(p)
            if step:
                step()

    def test_a_whole_game_upright_read_through_the_upright_view_alone(self):
        # On its side a cell is this tall; upright the marker's surroundings are no smaller.
        side = self.open(size=page.LANDSCAPE)
        self.assertIsNone(side.evaluate("quimble.upright"), "the upright view shows on its side")
        side_cell = side.screen_box()[3] / 25

        p = self.open(UprightPage)
        seen = []

        def read(text, timeout=10):
            p.wait_for(lambda p: Words(text) in Words(" ".join(p.lines())), timeout=timeout,
                       what="%r in the upright view" % text)
            view = p.evaluate("quimble.upright")
            self.assertGreaterEqual(view["cellHeight"], 12, text)
            # Every line the view shows is on the page.
            bottom = p.evaluate("document.getElementById('upright').getBoundingClientRect().bottom")
            self.assertLessEqual(p.evaluate(BOX % json.dumps("#closeup"))[1], bottom)
            seen.append(text)
            return view

        read("Tap to start.")
        p.tap("Start")
        read("Do you want instructions?")
        p.tap("Yes")
        for text in ("The quimble is a heart-shaped beast who is hiding somewhere on the",
                     "The largest number you may enter is 2000", "Press a key to begin"):
            read(text)
        p.tap("Begin")
        read("How many moves will be allowed?")
        p.text("3000")
        read("3000")
        p.keys("Enter")
        p.wait_for(lambda p: "3000" not in " ".join(p.lines()), what="the answer refused")
        read("How many moves will be allowed?")
        p.text("2")
        p.keys("Enter")
        view = read("Moves taken: 0 Limit: 2")
        self.assertGreaterEqual(view["cellHeight"], side_cell)
        self.assertEqual(p.marker(), (23, 3))
        for key, at in (("Up", (22, 3)), ("Right", (22, 6)), ("Up", (21, 6))):
            p.keys(key)
            p.wait_for(lambda p: p.marker() == at, what="the marker at %s in the view" % (at,))
        p.keys("Enter")
        p.wait_for(lambda p: "Moves taken: 1" in " ".join(p.lines()) or "Found it!" in " ".join(p.lines()),
                   timeout=10, what="the first move counted")
        if "Found it!" not in " ".join(p.lines()):
            p.keys("Enter")
            p.wait_for(lambda p: any(t in Words(" ".join(p.lines())) for t in ("Found it!", "G A M E O V E R")),
                       timeout=10, what="the end of the game")
        if "Found it!" in " ".join(p.lines()):  # the beast hid on an asked cell
            read("Type your 3 initials:", timeout=15)
            p.text("abc")
        read("Press <Enter> to play again", timeout=25)
        # The whole screen is still there above the view, exact.
        self.assertTrue(p.evaluate("quimble.screenText()")[0].startswith("╒═"))
        self.assertGreaterEqual(p.screen_box()[2], page.PORTRAIT[0] - 1)
        p.keys("Escape")
        read("Thank you for playing QUIMBLE.")

        # A desktop shows no upright view, and its screen as before.
        desktop = page.Page(record=False)
        self.addCleanup(desktop.close)
        desktop.wait_for_text("Click, or press a key, to start.")
        self.assertIsNone(desktop.evaluate("quimble.upright"))

    def test_initials_composed_corrected_and_on_a_tie(self):
        p = self.open()
        capture = page.PageCapture(p)
        p.tap("Start")
        terminal.start_game(p, 2000)
        best = self.find_in(p, capture, 14)
        p.wait_for_text("Type your 3 initials:", timeout=15)

        # The system keyboard shows, and leaves this much of the window in view.
        visible = 500
        p.evaluate("Object.defineProperty(visualViewport, 'height', { configurable: true, "
                   "get: () => %d }); visualViewport.dispatchEvent(new Event('resize'))" % visible)
        self.settle(p)
        field = p.controls()["Initials"]
        self.assertLessEqual(field[1] + field[3], visible, "the field under the keyboard")
        self.assertLessEqual(sum(p.screen_box()[1::2]), visible, "the screen's bottom row hidden")
        closeup = p.evaluate(BOX % json.dumps("#closeup"))
        view = p.evaluate("quimble.upright")
        prompt = next(i for i, line in enumerate(view["lines"]) if "initials:" in line)
        self.assertLessEqual(closeup[1] + (prompt + 1.5) * view["cellHeight"], visible,
                             "the prompt in the upright view hidden")

        # A word composed, corrected inside the composition, and committed: each letter once.
        def composing(text):
            p.browser.Call("Input.imeSetComposition", text=text, selectionStart=len(text),
                           selectionEnd=len(text))
        p.tap("Initials")
        for text in ("a", "ax", "a", "ac"):
            composing(text)
            self.assertNotRegex(p.row(25), r"initials: +\S", "a letter went while composing")
        p.browser.Call("Input.insertText", text="ac")
        p.wait_for(lambda p: re.search(r"initials: +AC *$", p.row(25)), what="AC typed")
        self.assertEqual(p.evaluate("document.activeElement.value"), "ac")
        # The keyboard's Backspace takes nothing back and is no initial.
        p.browser.Press("Backspace")
        self.settle(p)
        self.assertRegex(p.row(25), r"initials: +AC *$")
        self.assertEqual(p.evaluate("document.activeElement.value"), "ac")
        p.browser.Call("Input.insertText", text="d")
        p.wait_for_text("by ACD", timeout=15)

        # The next game found in as many moves: a tie, typed as plain text.
        p.wait_for_text("Press <Enter> to play again", timeout=15)
        p.keys("Enter")
        terminal.allow(p, 2000)
        moves = self.find_in(p, capture, best)
        if moves > best:  # the first game's beast found by chance, in fewer moves: no prompt
            p.wait_for_text("Best score for this series: %d by ACD" % best, timeout=15)
            return
        p.wait_for_text("Type your 3 initials:", timeout=15)
        if moves == best:
            self.assertIn("tied", p.row(25))
        p.text("xyz")
        p.wait_for_text("by ACD and XYZ" if moves == best else "by XYZ", timeout=15)

    def find_in(self, p, capture, moves):
        """Finds the beast with its find the `moves`th move, by asking again where a clue was
        asked; returns the moves it took: a chance find while asking may take fewer, and the
        clues may need more."""
        asked = []

        def ask():
            asked.append(audio.ask(p, capture))
            return asked[-1]
        (row, column), found = audio.find_the_beast(p, capture, ask, terminal.walk_to)
        if not found:
            terminal.walk_to(p, row, column + 3 if column < 78 else column - 3)
            while len(asked) < moves - 1:
                ask()
            terminal.walk_to(p, row, column)
            p.keys("Enter")
            asked.append(None)
        p.wait_for_text("Found it!", timeout=10)
        return len(asked)

    def test_a_keyboard_beside_the_touch_screen_and_a_held_direction(self):
        p = self.open()
        p.tap("Start")
        terminal.start_game(p, 20)

        # After a tap on a direction, the keyboard's Enter asks, and Space is no second step.
        p.tap("Up")
        p.wait_for(lambda p: terminal.marker(p) == (22, 3), what="one step up")
        p.browser.Press("Enter")
        p.wait_for_text("Moves taken: 1")
        p.browser.Press(" ")
        time.sleep(0.3)
        self.assertEqual(terminal.marker(p), (22, 3))

        # Held less than the first repeat: one cell. Held longer: it repeats.
        up = p.controls()["Up"]
        middle = (up[0] + up[2] / 2, up[1] + up[3] / 2)
        p.browser.Touch(middle, hold=0.2)
        p.wait_for(lambda p: terminal.marker(p) == (21, 3), what="a short hold's one step")
        time.sleep(0.6)
        self.assertEqual(terminal.marker(p), (21, 3), "a short hold repeated")
        p.browser.Touch(middle, hold=1.0)
        time.sleep(0.3)
        self.assertLessEqual(terminal.marker(p)[0], 21 - 4, "a long hold did not repeat")

        # That long hold ended with no click: the keyboard's press of the focused Up is one step.
        here = terminal.marker(p)
        p.evaluate("document.querySelector('#controls .up').focus()")
        p.browser.Press("Enter")
        p.wait_for(lambda p: terminal.marker(p) == (here[0] - 1, here[1]), what="the keyboard's Up")
        self.assertIn("Moves taken: 1", p.row(25))

    def test_glyphs_keep_every_stroke_at_one_device_pixel_per_css_pixel(self):
        p = page.Page(record=False)
        self.addCleanup(p.close)
        p.browser.Resize(447, 700, scale=1, mobile=False)
        p.wait_for_text("Click, or press a key, to start.")
        p.click()
        p.wait_for_text("Do you want instructions?")
        p.text("n")
        p.wait_for_text("How many moves will be allowed?")
        self.settle(p)
        x, y, width, height = p.screen_box()
        self.assertLess(width, 640)
        row = next(r for r in range(1, 26) if "How many moves" in p.row(r))
        text = p.row(row)
        shot = p.browser.Call("Page.captureScreenshot", format="png", clip={
            "x": 0, "y": 0, "width": x + width, "height": y + height, "scale": 1})
        shot_width, _, pixels = page.DecodePng(base64.b64decode(shot["data"]))
        across, down = width / 640, height / 400
        lost = []
        for column, character in enumerate(text, start=1):
            if character == " ":
                continue
            glyph = Glyph(character)
            for gy, bits in enumerate(glyph):
                for gx, ink in enumerate(bits):
                    if not ink:
                        continue
                    left = x + ((column - 1) * 8 + gx) * across
                    top = y + ((row - 1) * 16 + gy) * down
                    covered = [max(pixels[py][px]) for py in range(int(top), int(top + down - 1e-9) + 1)
                               for px in range(int(left), int(left + across - 1e-9) + 1)]
                    if max(covered) < 0.08 * 170:  # dropped, not merely faint
                        lost.append((character, gx, gy))
        self.assertEqual(lost, [], "glyph pixels with no ink on the screen")

    def test_a_blind_player_on_touch(self):
        p = self.open()
        self.assertNotIn("Press S", p.evaluate("document.getElementById('intro').textContent"))
        self.assertNotIn("Arrow keys", p.evaluate("document.getElementById('screen').getAttribute('aria-label')"))
        # What the game says comes after the controls, in the order a screen reader reads.
        self.assertTrue(p.evaluate("!!(document.getElementById('controls').compareDocumentPosition("
                                   "document.getElementById('speech')) & Node.DOCUMENT_POSITION_FOLLOWING)"))
        p.tap("Start with speech")
        p.wait_for_text("Do you want instructions?")
        self.assertEqual(p.evaluate("document.activeElement.textContent"), "Yes")
        terminal.start_game(p, 20)
        p.wait_for(lambda p: p.evaluate("quimble.pad") == "board", what="the board's pad")
        self.assertEqual(p.evaluate("document.activeElement.getAttribute('aria-label')"), "Up")
        p.tap("Where am I")
        p.wait_for(lambda p: "row 22, column 1" in p.said(), what="the marker's place said")
        p.tap("Up")
        p.tap("Where am I")
        p.wait_for(lambda p: "row 21, column 1" in p.said(), what="the new place said")

    def test_opened_again_offline_and_offered_as_an_app_over_https(self):
        host = page.Serve(self)
        p = self.open(url=host.url, record=False)
        # Kept once loaded: the worker ready and the page in its cache.
        p.browser.Evaluate("(async () => { await navigator.serviceWorker.ready; for (let i = 0; i < 200 && !(await caches.match("
                           "location.href)); ++i) await new Promise(r => setTimeout(r, 50)); })()",
                           awaitPromise=True)
        host.stop()
        p.browser.Call("Page.reload")
        p.wait_for(lambda p: p.evaluate("window.quimble ? quimble.state : 'loading'") == "start",
                   timeout=15, what="the page opened offline")
        p.tap("Start")
        p.wait_for_text("Do you want instructions?")

        secure = page.Serve(self, https=True)
        q = self.open(url=secure.url, record=False)
        manifest = q.browser.Call("Page.getAppManifest")
        self.assertEqual(manifest["errors"], [])
        self.assertEqual(json.loads(manifest["data"])["display"], "fullscreen")
        self.assertEqual(q.browser.Call("Page.getInstallabilityErrors")["installabilityErrors"], [])


if __name__ == "__main__":
    unittest.main()
