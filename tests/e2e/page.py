"""The web edition in a real headless Chromium, read as a player would: the screen the page
shows (its 80 x 25 cells, and a screenshot of the canvas), and every sample it sends to the
speakers, with the same reading tools as the terminal edition's tests."""
import array
import base64
import functools
import http.server
import os
import shutil
import ssl
import struct
import subprocess
import tempfile
import threading
import time
import zlib

import audio
import engines
from terminal import Screen

PAGE = os.path.abspath(os.environ.get("QUIMBLE_WEB_PAGE", "build/web/quimble.html"))
# A found beast on the board, taken by the tests for the README.
SCREENSHOT = os.path.join(os.path.dirname(PAGE), "quimble-web.png")

# Key names as the terminal tests write them, as DOM key values.
_KEYS = {"Left": "ArrowLeft", "Right": "ArrowRight", "Up": "ArrowUp", "Down": "ArrowDown",
         "BSpace": "Backspace", "Escape": "Escape", "Enter": "Enter", "Space": " "}


class Page(Screen):
    """The page opened from disk, its tones recorded from the first gesture on."""

    touch = False  # a phone's browser

    def __init__(self, url=None, record=True):
        self.browser = engines.Launch(touch=self.touch)
        try:
            self.prepare()
            self.browser.Open(url or "file://" + PAGE)
            self.wait_until_loaded()
            if record:
                self.browser.Evaluate("quimble.record()", awaitPromise=True)
        except Exception:
            self.browser.Close()
            raise

    def prepare(self):
        """What the browser is made to be before the page opens: a desktop's, as it starts."""

    def wait_until_loaded(self, timeout=10.0):
        """Until the page has the game's tables from its module and shows its first screen."""
        deadline = time.monotonic() + timeout
        while self.browser.Evaluate("window.quimble ? quimble.state : 'loading'") == "loading":
            if time.monotonic() > deadline:
                raise AssertionError("the page is still loading after %g s" % timeout)
            time.sleep(0.02)

    def close(self):
        self.browser.Close()

    def plays_in_real_time(self, timeout=3.0):
        """Whether the engine's audio context runs here, once a gesture came."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate("quimble.soundStarted"):
                return True
            time.sleep(0.05)
        return False

    def keys(self, *names):
        for name in names:
            modifiers = ()
            if "-" in name and len(name) > 2:
                *modifiers, name = name.split("-")
            self.browser.Press(_KEYS.get(name, name), modifiers)

    def text(self, text):
        self.browser.Type(text)

    def screen_box(self):
        """Where the screen stands on the page: x, y, width, height in CSS pixels."""
        return self.evaluate("(() => { const r = document.getElementById('screen')"
                             ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")

    def click(self):
        box = self.screen_box()
        self.browser.Click(box[0] + box[2] / 2, box[1] + box[3] / 2)

    def lines(self):
        return self.evaluate("quimble.screenText()")

    def cell(self, row, column):
        return self.evaluate("quimble.cell(%d, %d)" % (row, column))

    def said(self):
        """What the page's live region holds, message by message, as the browser's
        accessibility tree gives it to a screen reader (Chromium), or as the document holds it
        (the engines whose drivers reach no accessibility tree)."""
        if self.browser.engine != "chromium":
            return self.evaluate("[...document.querySelectorAll('[role=log] > *')]"
                                 ".map(line => line.textContent)")
        nodes = {node["nodeId"]: node for node in
                 self.browser.Call("Accessibility.getFullAXTree")["nodes"]}
        logs = [node for node in nodes.values()
                if node.get("role", {}).get("value") == "log"]
        if not logs:
            return []
        messages = []
        for child in logs[0].get("childIds", []):
            texts, stack = [], [child]
            while stack:
                node = nodes.get(stack.pop(0))
                if node is None:
                    continue
                if node.get("role", {}).get("value") == "StaticText":
                    texts.append(node.get("name", {}).get("value", ""))
                stack = node.get("childIds", []) + stack
            messages.append("".join(texts))
        return messages

    def evaluate(self, expression):
        return self.browser.Evaluate(expression)

    def cell_pixels(self, row, column):
        """One cell of the screen as the screenshot shows it, read at the middle of each of its
        8 x 16 pixels however the page scales it: 16 rows of 8 (r, g, b)."""
        # What was painted last reaches the screen with the next frames.
        self.browser.Evaluate("new Promise(r => requestAnimationFrame(() => "
                              "requestAnimationFrame(r)))", awaitPromise=True)
        x, y, width, height = self.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()")
        across, down = width / 640, height / 400
        left, top = x + (column - 1) * 8 * across, y + (row - 1) * 16 * down
        shot_width, shot_height, rows, (left, top) = self.browser.ScreenshotOf(
            left, top, 8 * across, 16 * down)
        return [[rows[int(top + (cy + 0.5) * shot_height / 16)]
                 [int(left + (cx + 0.5) * shot_width / 8)]
                 for cx in range(8)] for cy in range(16)]


def KeepPicture(p, path):
    """The README's pictures are Chromium's: the other engines draw the same and keep none."""
    if p.browser.engine == "chromium":
        with open(path, "wb") as f:
            f.write(p.browser.Screenshot())


class Serve:
    """The page from a web server on this machine, as any static host serves it, over HTTP or,
    with a certificate of its own made for the test, HTTPS; until the test ends, or `stop()`."""

    def __init__(self, test, https=False):
        handler = functools.partial(http.server.SimpleHTTPRequestHandler,
                                    directory=os.path.dirname(PAGE))
        handler.log_message = lambda *arguments: None
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        if https:
            folder = tempfile.mkdtemp(prefix="quimble-https-")
            test.addCleanup(shutil.rmtree, folder, True)
            key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                            "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", certificate],
                           check=True, capture_output=True)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate, key)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = "%s://127.0.0.1:%d/%s" % ("https" if https else "http",
                                             self.server.server_address[1], os.path.basename(PAGE))
        self.stopped = False
        test.addCleanup(self.stop)

    def stop(self):
        """The host gone: nothing answers at its address any more."""
        if not self.stopped:
            self.stopped = True
            self.server.shutdown()
            self.server.server_close()


# What each key the terminal tests press stands for on the touch controls: the first of these
# buttons that shows. Enter is Ask at the board, Enter at the move-limit question and Play again
# after a game.
_BUTTONS = {"Left": ("Left",), "Right": ("Right",), "Up": ("Up",), "Down": ("Down",),
            "Enter": ("Ask", "Enter", "Play again", "Start"), "Escape": ("Quit",),
            "BSpace": ("Backspace",), "y": ("Yes",), "n": ("No",)}

# The phones the tests hold: a 390 x 844 screen, upright or on its side.
PORTRAIT = (390, 844)
LANDSCAPE = (844, 390)


class TouchPage(Page):
    """The page on an emulated phone, played by touch alone: every key the terminal tests press
    is a tap on the control that stands for it, and the initials come from the system
    keyboard as text, so that the same game scripts play it. Touches and key events are
    counted from the start."""

    touch = True

    def __init__(self, size=PORTRAIT, url=None, record=True):
        self.size = size
        super().__init__(url, record)

    def prepare(self):
        self.browser.Emulate(*self.size)
        self.browser.AddScriptBeforeLoad(
            "window.keyEvents = 0;"
            "addEventListener('keydown', () => ++window.keyEvents, true);")

    def controls(self):
        """The controls that show: {name: (x, y, width, height)}, named as a screen reader
        names them."""
        return dict(self.evaluate("""[...document.querySelectorAll('#controls button, #controls input')]
            .filter(b => b.offsetParent !== null)
            .map(b => { const r = b.getBoundingClientRect();
                        return [b.getAttribute('aria-label') || b.textContent,
                                [r.x, r.y, r.width, r.height]]; })"""))

    def tap_at(self, x, y):
        self.browser.Touch((x, y))

    def tap(self, *names, timeout=5.0):
        """Taps the first of the named controls that shows, once one does."""
        shown = {}
        self.wait_for(lambda p: shown.update(p.controls()) or any(n in shown for n in names),
                      timeout=timeout, what="one of the controls %s" % (names,))
        x, y, width, height = shown[next(n for n in names if n in shown)]
        self.tap_at(x + width / 2, y + height / 2)

    def swipe(self, dx, dy):
        """A finger drawn across the middle of the screen."""
        x, y, width, height = self.screen_box()
        middle = (x + width / 2, y + height / 2)
        self.browser.Touch(middle, (middle[0] + dx, middle[1] + dy))

    def click(self):
        x, y, width, height = self.screen_box()
        self.tap_at(x + width / 2, y + height / 2)


    def keys(self, *names):
        for name in names:
            self.tap(*_BUTTONS[name])

    def text(self, text):
        for character in text:
            if "Initials" in self.controls():
                # The field raises the system keyboard, which types text, not keys.
                self.tap("Initials")
                self.browser.InsertText(character)
            else:
                self.tap(*_BUTTONS.get(character, (character,)))


class PageCapture(audio.Capture):
    """What the page sent to its speakers since recording began, read as audio.Capture reads
    the sound device's file."""

    def __init__(self, page):
        self.page = page
        self.data = array.array("h")
        self.rate = page.evaluate("quimble.audioFacts().sampleRate")
        self.first_frame = None  # the audio clock's frame of data[0]

    def _pull(self):
        taken = self.page.browser.Evaluate("quimble.takeRecording()", awaitPromise=True)
        if taken["samples"]:
            if self.first_frame is None:
                self.first_frame = taken["first"]
            self.data.frombytes(base64.b64decode(taken["samples"]))

    def samples(self):
        self._pull()
        return self.data

    def length(self):
        self._pull()
        return len(self.data)


def DecodePng(data):
    """The pixels of a PNG as Chromium writes it: 8 bits a channel, RGB or RGBA, no interlace."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return width, height, rows
