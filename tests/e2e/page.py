"""The web edition in a real headless Chromium, read as a player would: the screen the page
shows (its 80 x 25 cells, and a screenshot of the canvas), and every sample it sends to the
speakers, with the same reading tools as the terminal edition's tests."""
import array
import base64
import os
import struct
import zlib

import audio
from browser import Browser
from terminal import Screen

PAGE = os.path.abspath(os.environ.get("QUIMBLE_WEB_PAGE", "build/web/quimble.html"))
# A found beast on the board, taken by the tests for the README.
SCREENSHOT = os.path.join(os.path.dirname(PAGE), "quimble-web.png")

# Key names as the terminal tests write them, as DOM key values.
_KEYS = {"Left": "ArrowLeft", "Right": "ArrowRight", "Up": "ArrowUp", "Down": "ArrowDown",
         "BSpace": "Backspace", "Escape": "Escape", "Enter": "Enter"}


class Page(Screen):
    """The page opened from disk, its tones recorded from the first gesture on."""

    def __init__(self, url=None, record=True):
        self.browser = Browser()
        try:
            self.browser.Open(url or "file://" + PAGE)
            if record:
                self.browser.Evaluate("quimble.record()", awaitPromise=True)
        except Exception:
            self.browser.Close()
            raise

    def close(self):
        self.browser.Close()

    def keys(self, *names):
        for name in names:
            modifiers = ()
            if "-" in name and len(name) > 2:
                *modifiers, name = name.split("-")
            self.browser.Press(_KEYS.get(name, name), modifiers)

    def text(self, text):
        self.browser.Type(text)

    def click(self):
        box = self.evaluate("(() => { const r = document.getElementById('screen')"
                            ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
        self.browser.Click(box[0] + box[2] / 2, box[1] + box[3] / 2)

    def lines(self):
        return self.evaluate("quimble.screenText()")

    def cell(self, row, column):
        return self.evaluate("quimble.cell(%d, %d)" % (row, column))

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
        shot = self.browser.Call("Page.captureScreenshot", format="png", clip={
            "x": left, "y": top, "width": 8 * across, "height": 16 * down, "scale": 1})
        shot_width, shot_height, rows = DecodePng(base64.b64decode(shot["data"]))
        return [[rows[int((cy + 0.5) * shot_height / 16)][int((cx + 0.5) * shot_width / 8)]
                 for cx in range(8)] for cy in range(16)]


class PageCapture(audio.Capture):
    """What the page sent to its speakers since recording began, read as audio.Capture reads
    the sound device's file."""

    def __init__(self, page):
        self.page = page
        self.data = array.array("h")
        self.rate = page.evaluate("quimble.audioFacts().sampleRate")
        self.first_frame = None  # the audio clock's frame of data[0]

    def _pull(self):
        taken = self.page.evaluate("quimble.takeRecording()")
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
