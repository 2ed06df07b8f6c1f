"""Reads what the game played, from ALSA's default device routed to a raw file: tones as
(start, length, frequency), and a search for the beast that listens to the clues."""

import array
import math
import os
import time

from terminal import walk_to

RATE = 48000
TICK = 1 / 18.2

ASOUNDRC = """pcm.!default { type plug; slave { pcm "capture"; format S16_LE; rate 48000; channels 1 } }
pcm.capture { type file; slave.pcm "null"; file "%s"; format "raw" }
"""


def route_default_device_to_file(home):
    """Writes an .asoundrc in home that sends everything played on "default" to a file."""
    path = os.path.join(home, "sound.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC % path)
    return path


class Capture:
    rate = RATE

    def __init__(self, path):
        self.path = path

    def samples(self):
        data = array.array("h")
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except OSError:
            return data
        data.frombytes(raw[: len(raw) // 2 * 2])
        return data

    def length(self):
        try:
            return os.path.getsize(self.path) // 2
        except OSError:
            return 0

    def tones(self, since=0, window=48):
        """Sounding stretches after frame `since`: (start frame, frames, frequency). They are
        found a window at a time, and each is then bounded by its first and last loud sample:
        a tone that begins just after `since`, in the window that holds it, begins after it."""
        s = self.samples()

        def loud(x):
            return abs(x) > 300

        found, start = [], None
        for at in range(since - since % window, len(s) - window + 1, window):
            sounding = any(loud(x) for x in s[at:at + window])
            if sounding and start is None:
                start = next(i for i in range(at, at + window) if loud(s[i]))
            elif not sounding and start is not None:
                end = next(i for i in range(at - 1, start - 1, -1) if loud(s[i])) + 1
                found.append((start, end - start, frequency(s, start + 48, end - 48, self.rate)))
                start = None
        return found

    def next_tone(self, since, timeout=5.0):
        """The first whole tone that starts after frame `since`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            tones = [t for t in self.tones(since) if t[0] >= since]
            if tones:
                return tones[0]
            time.sleep(0.05)
        raise AssertionError("no tone after frame %d" % since)


def runs(tones, gap):
    """Tones grouped into runs, each piece beginning less than `gap` frames after the one before
    it ends: a tone an underrun broke is one run of pieces."""
    grouped = []
    for tone in tones:
        if grouped and tone[0] - sum(grouped[-1][-1][:2]) < gap:
            grouped[-1].append(tone)
        else:
            grouped.append([tone])
    return grouped


def frequency(s, begin, end, rate=RATE):
    ups = [i - 1 + -s[i - 1] / (s[i] - s[i - 1])
           for i in range(max(begin, 1), end) if s[i - 1] < 0 <= s[i]]
    if len(ups) < 3:
        return 0.0
    return (len(ups) - 1) / ((ups[-1] - ups[0]) / rate)


def clue_frequency(row, column, hidden_row, hidden_column):
    distance = math.hypot(row - hidden_row, (column - hidden_column) / 3)
    return int(3000 / distance) if distance else None


def find_the_beast(terminal, capture, ask, walk_to):
    """Asks for clues at a few cells until one cell fits all of them. Returns the (row, column)
    of the beast, and whether an ask found it there by chance; if not, the marker is elsewhere
    and an Enter on that cell finds it."""
    candidates = [(r, c) for r in range(2, 24) for c in range(3, 79, 3)]
    for cell in ((23, 3), (2, 3), (2, 78), (23, 78), (12, 39)):
        walk_to(terminal, *cell)
        heard = ask()
        if heard is None:
            return cell, True
        candidates = [h for h in candidates if h != cell and
                      abs(clue_frequency(*cell, *h) - heard) <= max(2, 0.01 * heard)]
        if len(candidates) == 1:
            return candidates[0], False
    raise AssertionError("the clues fit %d cells" % len(candidates))


def enter_and_listen(terminal, capture):
    """Presses Enter; the frame before it, and the tone it brought."""
    since = capture.length()
    terminal.keys("Enter")
    return since, capture.next_tone(since)


def is_fanfare(tone, rate):
    """Whether a tone heard is the find's: its opening call, or the call and the fifteen runs
    after it heard as one, a run of over a second where the pitch measured over it all is
    neither's."""
    return tone[1] > rate or abs(tone[2] - 6000) < 100


def ask(terminal, capture):
    """Presses Enter and listens: the clue's pitch, or None for the fanfare."""
    _, tone = enter_and_listen(terminal, capture)
    return None if is_fanfare(tone, capture.rate) else tone[2]


class HuntByEar:
    """A whole hunt checked by what reached the sound device: the bump at the edge, a clue
    next to the beast, and the fanfare of the find, each at its pitch and for its length."""

    def assertTone(self, tone, frequency, ticks, rate=RATE):
        _, frames, heard = tone
        self.assertAlmostEqual(heard, frequency, delta=frequency * 0.02)
        self.assertAlmostEqual(frames / rate, ticks * TICK, delta=ticks * TICK * 0.05)

    def hunt_by_ear(self, t, capture, bell=None):
        """Plays from the board of a game to the find; returns where the beast was. A bell
        (frequency, seconds) heard on the same output is the next sound after the fanfare: the
        beep of the game's end."""
        RATE = capture.rate
        since = capture.length()
        t.keys("Left")  # on the start cell: the edge
        self.assertTone(capture.next_tone(since), 40, 2, RATE)

        asked = []  # (frame before the Enter, the tone it brought)

        def ask_and_keep():
            asked.append(enter_and_listen(t, capture))
            return None if is_fanfare(asked[-1][1], RATE) else asked[-1][1][2]

        (row, column), found = find_the_beast(t, capture, ask_and_keep, walk_to)
        if found:
            # Found by chance while asking for clues: that Enter's fanfare is the one to check.
            since, (start, frames, _) = asked[-1]
        else:
            walk_to(t, row, column + 3 if column < 78 else column - 3)
            since = capture.length()
            t.keys("Enter")
            self.assertTone(capture.next_tone(since), 3000, 5, RATE)

            walk_to(t, row, column)
            since = capture.length()
            t.keys("Enter")
            start, frames, _ = capture.next_tone(since, timeout=10)
        time.sleep(3.5)
        self.assertAlmostEqual(frames / RATE, 53 * TICK, delta=53 * TICK * 0.02,
                               msg="heard %s" % [(s - since, n) for s, n, _ in
                                                 capture.tones(since)])
        samples = capture.samples()
        call = int(8 * TICK * RATE)
        self.assertAlmostEqual(frequency(samples, start + 200, start + call - 200, RATE), 6000,
                               delta=60)
        for i in range(90):
            begin = start + call + int(i * 0.5 * TICK * RATE)
            heard = frequency(samples, begin + 150, begin + int(0.5 * TICK * RATE) - 150, RATE)
            self.assertAlmostEqual(heard, 500 + 200 * (i % 6), delta=(500 + 200 * (i % 6)) * 0.03,
                                   msg="fanfare tone %d" % i)
        if bell:
            ringing = capture.next_tone(start + frames)
            self.assertLess((ringing[0] - start - frames) / RATE, 0.5, "the bell came late")
            self.assertTone(ringing, bell[0], bell[1] / TICK, RATE)
        t.wait_for_text("Found it!", timeout=10)
        return row, column
