"""The web edition on a phone, upright and on its side, in a real headless Chromium with the
device emulated and driven by touch events alone: the page laid out for a thumb, whole games
played from the first screen to the exit notice, swipes, and the sound unlocked by the first
touch, asleep until a tone is due and back after the tab was away."""

import base64
import json
import os
import time
import unittest

import audio
import engines
import page
import terminal
from terminal import marker, walk_to

# The phone's screens the tests take for the README.
SHOTS = {size: os.path.join(os.path.dirname(page.PAGE), "quimble-phone-%s.png" % name)
         for size, name in ((page.PORTRAIT, "portrait"), (page.LANDSCAPE, "landscape"))}


CHROMIUM_ONLY = engines.Only("chromium")
# A phone's browser: its pointer a finger from the start.
NO_PHONE = ("WebKitGTK's MiniBrowser has no coarse pointer to start as a phone's browser, and "
            "WebKitWebDriver gives no touch actions: its touch is the page's own TouchEvents, "
            "in the first tap's test" if engines.ENGINE == "webkit" else None)


@unittest.skipIf(engines.Missing(), engines.Missing())
class Touch(audio.HuntByEar, unittest.TestCase):
    def open(self, size=page.PORTRAIT):
        if not os.path.exists(page.PAGE):
            self.fail("the page was not built: tools/build-web builds it")
        if NO_PHONE:
            self.skipTest(NO_PHONE)
        p = page.TouchPage(size)
        self.addCleanup(p.close)
        return p

    def assertLaidOut(self, p, pad):
        """The pad asked for shows; the screen is in proportion, as wide as the phone upright
        and as tall on its side; every control is large enough for a thumb, on the page and
        off the screen; the credits are smaller than the game's text; nothing scrolled or
        zoomed."""
        p.wait_for(lambda p: p.evaluate("quimble.pad") == pad, what="the %s pad" % pad)
        width, height = p.evaluate("[innerWidth, innerHeight]")
        x, y, w, h = p.screen_box()
        self.assertAlmostEqual(w / h, 640 / 400, delta=0.01)
        self.assertGreaterEqual(w if width < height else h, (width if width < height else height) - 1)
        controls = p.controls()
        self.assertTrue(controls, "no controls at the %s pad" % pad)
        for name, (cx, cy, cw, ch) in controls.items():
            self.assertGreaterEqual(min(cw, ch), 44, name)
            self.assertTrue(0 <= cx and cx + cw <= width and 0 <= cy and cy + ch <= height,
                            "%s is off the page: %s" % (name, (cx, cy, cw, ch)))
            self.assertFalse(cx < x + w and x < cx + cw and cy < y + h and y < cy + ch,
                             "%s covers the screen" % name)
        credits, bottom = p.evaluate("(() => { const f = document.querySelector('footer'); "
                                     "return [parseFloat(getComputedStyle(f).fontSize), "
                                     "f.getBoundingClientRect().bottom]; })()")
        self.assertLess(credits, h / 25, "the credits outweigh the game")
        self.assertLessEqual(bottom, height + 0.5)
        self.assertEqual(p.evaluate("[scrollX, scrollY, visualViewport.scale]"), [0, 0, 1])

    def test_the_first_tap_on_a_page_that_had_not_seen_touch(self):
        # A phone-sized window whose browser learns of touch only at the first touch (Firefox's
        # default, and any browser's on a laptop with a touch screen): the tap on the screen
        # starts the game, though the layout moves under the finger.
        p = page.Page(record=False)
        self.addCleanup(p.close)
        p.browser.Resize(390, 844, scale=1, mobile=False)
        p.wait_for_text("Click, or press a key, to start.")
        self.assertEqual(p.evaluate("document.body.className"), "")
        x, y, width, height = p.screen_box()
        p.browser.Touch((x + width / 2, y + height / 2))
        p.wait_for_text("Do you want instructions?")
        self.assertIn("touch", p.evaluate("document.body.className"))
        self.assertEqual(p.evaluate("document.getElementById('speech').childElementCount"), 0)

    def test_a_whole_session_by_touch_alone(self):
        p = self.open()
        capture = page.PageCapture(p)
        p.wait_for_text("Tap to start.")
        self.assertLaidOut(p, "start")
        p.tap("Start")
        p.wait_for_text("Do you want instructions?")
        self.assertLaidOut(p, "instructions")
        p.tap("Yes")
        p.wait_for_text("Press a key to begin")
        self.assertLaidOut(p, "begin")
        p.click()  # a tap on the screen goes on, as a key does
        p.wait_for_text("How many moves will be allowed?")
        self.assertLaidOut(p, "digits")

        # The answer shows in the game's own input line; one out of range is asked again.
        p.text("3000")
        p.wait_for(lambda p: "3000" in p.row(20), what="the answer typed")
        p.keys("Enter")
        p.wait_for(lambda p: "3000" not in p.row(20) and p.evaluate("quimble.pad") == "digits",
                   what="the question asked again")
        p.text("59")
        p.keys("BSpace")
        p.text("00")
        p.keys("Enter")
        p.wait_for_text("Moves taken: 0")
        self.assertRegex(p.row(25), r"Limit: 500\b")
        self.assertLaidOut(p, "board")

        # The bump, clues from four corners and the middle, the find's fanfare and the bell.
        row, column = self.hunt_by_ear(p, capture, bell=(800, 0.12))
        p.wait_for(lambda p: p.evaluate("quimble.blinkOn"), what="the heart shown")
        page.KeepPicture(p, SHOTS[page.PORTRAIT])
        p.wait_for_text("Type your 3 initials:", timeout=15)
        self.assertLaidOut(p, "initials")
        p.text("abc")
        p.wait_for_text("by ABC", timeout=15)
        p.wait_for_text("Press <Enter> to play again", timeout=15)
        self.assertLaidOut(p, "again")

        # A lost game: one move allowed, and its clue.
        p.keys("Enter")  # Play again
        terminal.allow(p, 1)
        walk_to(p, 22, 3)
        _, tone = audio.enter_and_listen(p, capture)
        if audio.is_fanfare(tone, capture.rate):  # the beast hid right there
            p.wait_for_text("Found it!", timeout=10)
        else:  # a clue, five ticks long, and the game is lost
            self.assertAlmostEqual(tone[1] / capture.rate, 5 * audio.TICK, delta=0.25 * audio.TICK)
            p.wait_for_text("G A M E   O V E R", timeout=10)
        terminal.to_the_replay_prompt(p)
        p.keys("Escape")  # Quit
        p.wait_for_text("Thank you for playing QUIMBLE.")
        p.wait_for_text("Tap to play again.")
        self.assertLaidOut(p, "ended")
        p.tap("Play again")
        p.wait_for_text("Do you want instructions?")
        p.tap("No")
        p.wait_for_text("How many moves will be allowed?")
        self.assertEqual(p.evaluate("window.keyEvents"), 0, "a key event reached the page")

    def test_on_its_side_a_swipe_walks_one_cell_and_nothing_zooms(self):
        p = self.open(page.LANDSCAPE)
        p.click()
        terminal.start_game(p, 20)
        self.assertLaidOut(p, "board")
        # (the finger's travel in CSS pixels, the marker's step): the longer way wins.
        for travel, step in (((0, -120), (-1, 0)), ((150, 0), (0, 3)), ((0, 60), (1, 0)),
                             ((-90, 20), (0, -3)), ((40, -100), (-1, 0)), ((30, 0), (0, 3))):
            start = marker(p)
            p.swipe(*travel)
            p.wait_for(lambda p: marker(p) == (start[0] + step[0], start[1] + step[1]),
                       what="a swipe of %s moving %s from %s" % (travel, step, start))
        time.sleep(0.3)
        self.assertEqual(marker(p), (22, 6), "a swipe moved more than one cell")

        # A tap, a short slide, a double tap and a pinch on the board: no move, no zoom.
        p.click()
        p.swipe(10, 5)
        self.gestures(p, *self.middle(p.screen_box()), scroll=False)
        self.assertEqual(marker(p), (22, 6))
        self.assertIn("Moves taken: 0", p.row(25))
        self.assertLaidOut(p, "board")
        p.keys("Enter")
        p.wait_for_text("Moves taken: 1")
        page.KeepPicture(p, SHOTS[page.LANDSCAPE])
        self.assertEqual(p.evaluate("window.keyEvents"), 0, "a key event reached the page")

    @unittest.skipIf(CHROMIUM_ONLY, "the app manifest, " + str(CHROMIUM_ONLY))
    def test_served_over_http_it_installs_as_a_full_screen_app_and_as_a_file_it_plays(self):
        p = page.TouchPage(url=page.Serve(self).url, record=False)
        self.addCleanup(p.close)
        p.wait_for_text("Tap to start.")
        manifest = p.browser.Call("Page.getAppManifest")
        self.assertEqual(manifest["errors"], [])
        self.assertEqual(p.browser.Call("Page.getInstallabilityErrors")["installabilityErrors"], [])
        offered = json.loads(manifest["data"])
        self.assertEqual((offered["display"], offered["start_url"]),
                         ("fullscreen", p.evaluate("location.href")))
        self.assertEqual(sorted(icon["sizes"] for icon in offered["icons"]), ["192x192", "512x512"])
        # The icon is the beast: grey on black, and more black than grey.
        icon = base64.b64decode(offered["icons"][0]["src"].split(",", 1)[1])
        width, height, rows = page.DecodePng(icon)
        colours = [pixel for row in rows for pixel in row]
        self.assertEqual((width, height), (192, 192))
        self.assertEqual(set(colours), {(0, 0, 0), (170, 170, 170)})
        self.assertGreater(colours.count((0, 0, 0)), colours.count((170, 170, 170)))
        p.click()
        p.wait_for_text("Do you want instructions?")

        # From a file: nothing is offered, and the game plays.
        q = self.open()
        q.wait_for_text("Tap to start.")
        self.assertIsNone(q.evaluate("document.querySelector('link[rel=manifest]')"))
        q.click()
        q.wait_for_text("Do you want instructions?")

    @staticmethod
    def middle(box):
        x, y, width, height = box
        return x + width / 2, y + height / 2

    @staticmethod
    def gestures(p, x, y, scroll=True):
        """A double tap and a pinch at (x, y), and a drag from there if `scroll`: reached
        through Chromium's own protocol only, and left out elsewhere."""
        if p.browser.engine != "chromium":
            return
        for gesture, arguments in (("Tap", dict(tapCount=2)), ("Pinch", dict(scaleFactor=2.5)),
                                   ("Scroll", dict(xDistance=-150, yDistance=-300)))[:3 if scroll else 2]:
            p.browser.Call("Input.synthesize%sGesture" % gesture, x=x, y=y,
                           gestureSourceType="touch", **arguments)
        time.sleep(0.5)

    @unittest.skipIf(CHROMIUM_ONLY, "pinch and double-tap gestures, " + str(CHROMIUM_ONLY))
    def test_upright_nothing_zooms_or_scrolls_between_the_screen_and_the_pad(self):
        p = self.open()
        p.click()
        terminal.start_game(p, 20)
        _, screen_top, _, screen_height = p.screen_box()
        pad_top = min(y for _, y, _, _ in p.controls().values())
        self.assertGreater(pad_top - (screen_top + screen_height), 200)
        self.gestures(p, 195, (screen_top + screen_height + pad_top) / 2)
        self.assertEqual(marker(p), (23, 3))
        self.assertLaidOut(p, "board")

    @unittest.skipIf(CHROMIUM_ONLY, "a tab sent to the background, " + str(CHROMIUM_ONLY))
    def test_sound_wakes_for_a_tone_sleeps_without_one_and_survives_the_background(self):
        p = self.open()
        capture = page.PageCapture(p)
        p.wait_for_text("Tap to start.")
        notice = "No sound? Check the silent switch and the volume."
        self.assertEqual(p.evaluate("document.getElementById('notice').textContent"), notice)
        self.assertGreaterEqual(p.evaluate("document.getElementById('notice')"
                                           ".getBoundingClientRect().top"), sum(p.screen_box()[1::2]))
        p.click()
        terminal.start_game(p, 20)

        def audio_state():
            return p.evaluate("quimble.audioFacts().state")
        # Unlocked by the first touch, then asleep: nothing was due yet.
        p.wait_for(lambda p: audio_state() == "suspended", what="the sound asleep")
        since = capture.length()
        p.keys("Left")
        self.assertTone(capture.next_tone(since), 40, 2, capture.rate)
        self.assertEqual(audio_state(), "running")
        p.wait_for(lambda p: audio_state() == "suspended", timeout=5, what="the sound asleep")

        # Another tab in front, then this one again: the next bump is heard.
        other = p.browser.Call("Target.createTarget", url="about:blank")["targetId"]
        p.browser.WaitFor("document.visibilityState === 'hidden'")
        time.sleep(1)
        p.browser.Call("Target.closeTarget", targetId=other)
        p.browser.WaitFor("document.visibilityState === 'visible'")
        since = capture.length()
        p.keys("Left")
        self.assertTone(capture.next_tone(since), 40, 2, capture.rate)

        # The notice is said once: not again when the page is opened next time.
        p.browser.Open("file://" + page.PAGE)
        p.wait_for_text("Tap to start.")
        self.assertEqual(p.evaluate("document.getElementById('notice').textContent"), "")


if __name__ == "__main__":
    unittest.main()
