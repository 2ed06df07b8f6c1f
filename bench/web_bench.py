#!/usr/bin/env python3
"""Benchmark of the web edition in a headless Chromium, opened from disk as a player would:
page load to the first full screen, the first click to the game's first screen, key to the
next painted frame, key to the bump's first sample leaving the audio graph, the main thread's
CPU while the game waits for Enter and while the found beast blinks, the whole browser's
before the first tone, and the page's size; on an emulated phone, a tap on a direction to the
paint that moves the marker and to the frame that shows it, at full speed and with the CPU six
times slower.

    bench/web_bench.py PAGE [PRESSES]
"""

import gzip
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import audio  # noqa: E402
from process_stats import family_cpu_seconds  # noqa: E402
import page as web  # noqa: E402
from terminal import start_game, walk_to  # noqa: E402

# Each key's and click's time on the page's own clock (performance.now()).
PROBE = """
window.bench = { keys: [], click: 0 };
document.addEventListener('keydown', e => window.bench.keys.push(e.timeStamp), true);
document.addEventListener('pointerdown', e => { window.bench.click = e.timeStamp; }, true);
"""


def p90(values):
    return sorted(values)[max(0, int(round(0.9 * len(values))) - 1)]


def show(name, values, unit="ms"):
    print("  %-50s median %7.1f %s   p90 %7.1f %s   (%d)" % (
        name, statistics.median(values), unit, p90(values), unit, len(values)))


def paints(p, presses, press, pressed_at, frames=False):
    """Up and Down in turn, `press`ed each once the last one was painted: from each press
    (`pressed_at`, on the page's clock) to the paint it brought, in ms; with `frames`, also to
    the frame that shows that paint (when its animation frame callbacks run)."""
    painted, shown = [], []
    for i in range(presses):
        before = p.evaluate("quimble.framesPainted")
        press("Up" if i % 2 == 0 else "Down")
        p.wait_for(lambda p: p.evaluate("quimble.framesPainted") > before, what="a paint")
        painted.append(p.evaluate("quimble.lastPaint - " + pressed_at))
        if frames:
            p.wait_for(lambda p: p.evaluate("quimble.frameShows === quimble.framesPainted"),
                       what="the frame that shows it")
            shown.append(p.evaluate("quimble.lastFrame - " + pressed_at))
    return (painted, shown) if frames else painted


def main_thread_cpu(p, seconds):
    """The page's main-thread busy time over `seconds` of waiting, in % of one core."""
    def busy():
        metrics = p.browser.Call("Performance.getMetrics")["metrics"]
        return {m["name"]: m["value"] for m in metrics}["TaskDuration"]
    before, start = busy(), time.monotonic()
    time.sleep(seconds)
    return 100 * (busy() - before) / (time.monotonic() - start)


def main():
    page_path = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web/quimble.html")
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    web.PAGE = page_path
    raw = open(page_path, "rb").read()
    print("web edition: %s" % page_path)
    print("  %-50s %7.0f KiB (%.0f KiB gzipped)" % (
        "page size", len(raw) / 1024, len(gzip.compress(raw, 9)) / 1024))

    loads, starts = [], []
    for _ in range(5):
        p = web.Page()
        try:
            # The page's clock starts with the navigation; its first paint is the first screen.
            p.wait_for_text("Click, or press a key, to start.")
            loads.append(p.evaluate("quimble.lastPaint"))
            p.evaluate(PROBE)
            p.click()
            p.wait_for_text("Do you want instructions?")
            starts.append(p.evaluate("quimble.lastPaint - window.bench.click"))
        finally:
            p.close()
    show("page load to the first full screen", loads)
    show("click to the game's first screen", starts)

    p = web.Page(record=False)
    try:
        p.click()
        start_game(p, 2000)
        p.browser.Call("Performance.enable")
        print("  %-50s %7.3f %% of a core" % (
            "main thread, waiting for Enter (10 s)", main_thread_cpu(p, 10)))
        # No tone yet since the first gesture: the audio context sleeps.
        before = family_cpu_seconds(p.browser.process.pid)
        time.sleep(10)
        print("  %-50s %7.2f %% of a core" % (
            "all of Chromium, no tone yet (10 s)",
            100 * (family_cpu_seconds(p.browser.process.pid) - before) / 10))
        # A bump, then silence: the audio context runs, then is suspended.
        p.keys("Left")
        for name, seconds in (("all of Chromium, the 2 s after a bump", 2),
                              ("all of Chromium, then (10 s)", 10)):
            before = family_cpu_seconds(p.browser.process.pid)
            time.sleep(seconds)
            print("  %-50s %7.2f %% of a core" % (
                name, 100 * (family_cpu_seconds(p.browser.process.pid) - before) / seconds))
    finally:
        p.close()

    p = web.Page()
    try:
        p.evaluate(PROBE)
        p.click()
        start_game(p, 2000)

        show("key to the next painted frame",
             paints(p, presses, p.keys, "window.bench.keys.at(-1)"))

        # Left on the board's edge bumps: its first sample out of the audio graph, put on the
        # page's clock through the audio clock's frame, less the key's time. After 3 s of
        # silence the page has suspended its audio context, and the bump wakes it.
        capture = web.PageCapture(p)
        for pause, name in ((0.5, "while sounding"), (3.0, "after 3 s of silence")):
            heard = []
            for _ in range(10):
                time.sleep(pause)
                since = capture.length()
                p.keys("Left")
                start = capture.next_tone(since)[0]
                offset = p.evaluate("performance.now() / 1000 - quimble.audioFacts().currentTime")
                at = ((capture.first_frame + start) / capture.rate + offset) * 1000
                heard.append(at - p.evaluate("window.bench.keys.at(-1)"))
            show("key to the bump out of the graph, " + name, heard)

        # The found beast blinks while the game waits: four paints a second, no more.
        row, column = audio.find_the_beast(p, capture, lambda: audio.ask(p, capture), walk_to)
        walk_to(p, row, column)
        p.keys("Enter")
        p.wait_for_text("Found it!", timeout=10)
        p.evaluate("quimble.stopRecording()")
        p.browser.Call("Performance.enable")
        frames = p.evaluate("quimble.framesPainted")
        print("  %-50s %7.3f %% of a core, %.1f paints a second" % (
            "main thread, the beast blinking (4 s)", main_thread_cpu(p, 4),
            (p.evaluate("quimble.framesPainted") - frames) / 4))
        facts = p.evaluate("quimble.audioFacts()")
        print("  %-50s baseLatency %.1f ms, outputLatency %.1f ms, lead %.1f ms, %d Hz" % (
            "the AudioContext ('interactive')", 1000 * facts["baseLatency"],
            1000 * facts["outputLatency"], 1000 * facts["lead"], facts["sampleRate"]))
    finally:
        p.close()

    # On a phone, by touch alone: a tap on a direction (its pointerdown's time) to the paint that
    # moves the marker (the canvas written) and to the frame that shows it, with the CPU as
    # fast as this machine's and six times slower, as a slow phone's.
    for throttle in (1, 6):
        p = web.TouchPage(web.PORTRAIT, record=False)
        try:
            p.evaluate(PROBE)
            p.browser.Call("Emulation.setCPUThrottlingRate", rate=throttle)
            p.click()
            start_game(p, 2000)
            painted, shown = paints(p, max(presses, 30), p.tap, "window.bench.click", frames=True)
            show("tap to the paint, 390 x 844, CPU / %d" % throttle, painted)
            show("tap to the frame that shows it, CPU / %d" % throttle, shown)
        finally:
            p.close()


if __name__ == "__main__":
    main()
