#!/usr/bin/env python3
"""Benchmark of the real game as a player's terminal sees it: the binary runs in a
pseudo-terminal of 80 x 25 and plays a scripted session. Prints each figure with its target,
the median over repeated sessions; figures that depend on the machine are printed beside the
same measurement of a trivial program that echoes each key.

    bench/bench.py BUILD_DIR [SESSIONS]
"""

import array
import glob
import os
import pty
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time
import fcntl

RATE = 48000
UP, DOWN = b"\x1b[A", b"\x1b[B"

ASOUNDRC_FILE = """pcm.!default { type plug; slave { pcm "capture"; format S16_LE; rate 48000; channels 1 } }
pcm.capture { type file; slave.pcm "null"; file "%s"; format "raw" }
"""
ASOUNDRC_NONE = "pcm.!default { type hw; card 97 }\n"


class Session:
    """A program in a pseudo-terminal of 80 x 25."""

    def __init__(self, argv, home, env=None):
        self.started = time.perf_counter()
        extra = env
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": home,
                   "PATH": os.environ["PATH"], **(extra or {})}
            os.execve(argv[0], argv, env)
        self.pid, self.fd = pid, fd
        self.output = b""

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return b""
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            return b""
        self.output += data
        return data

    def until(self, text, timeout=10):
        deadline = time.perf_counter() + timeout
        while text.encode() not in self.output:
            if time.perf_counter() > deadline:
                raise RuntimeError("no %r on the screen" % text)
            self.read(0.05)
        return time.perf_counter()

    def drain(self, quiet=0.02):
        count = 0
        while True:
            data = self.read(quiet)
            if not data:
                return count
            count += len(data)

    def send(self, data):
        os.write(self.fd, data)

    def cpu(self):
        """Seconds on a CPU so far, all threads, to the nanosecond."""
        total = 0
        for path in glob.glob("/proc/%d/task/*/schedstat" % self.pid):
            try:
                with open(path) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total / 1e9

    def peak_memory_mib(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024

    def cpu_share(self, seconds):
        """Per cent of one core used over the next few seconds."""
        before, start = self.cpu(), time.perf_counter()
        time.sleep(seconds)
        used, elapsed = self.cpu() - before, time.perf_counter() - start
        self.drain(0.01)
        return 100 * used / elapsed

    def end(self):
        try:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)


def answers(session, keys, presses):
    latencies, sizes = [], []
    session.drain()
    for i in range(presses):
        start = time.perf_counter()
        session.send(keys[i % len(keys)])
        first = session.read(2.0)
        if not first:
            raise RuntimeError("no answer to a key")
        latencies.append((time.perf_counter() - start) * 1e6)
        sizes.append(len(first) + session.drain(0.01))
        time.sleep(0.005)
    return latencies, sizes


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def start_board(session, allowance, settle):
    """From the start-up question to the board; returns the start-up time in milliseconds."""
    started = (session.until("Do you want instructions?") - session.started) * 1000
    session.send(b"n")
    session.until("How many moves")
    session.send(b"%d\r" % allowance)
    session.until("Limit:")
    session.drain(settle)
    return started


def one_session(build, home):
    figures = {}
    game = os.path.join(build, "quimble")
    echo = os.path.join(build, "bench", "echo_keys")

    # The reference: start-up and key latency of the least a terminal program can do.
    reference = Session([echo], home)
    figures["reference start ms"] = (reference.until("ready") - reference.started) * 1000
    figures["reference key us"], _ = answers(reference, [b"x"], 300)
    reference.end()

    # Without a sound device.
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC_NONE)
    s = Session([game], home)
    figures["start ms"] = start_board(s, 3, 0.2)
    figures["cpu waiting for Enter %"] = s.cpu_share(10)
    latencies, sizes = answers(s, [UP, DOWN], 300)
    figures["key us"] = latencies
    figures["bytes per move"] = max(sizes)
    for _ in range(3):
        s.send(b"\r")
        time.sleep(0.4)
    time.sleep(0.3)  # the last clue and the beep; the pause has begun
    figures["cpu in the pause %"] = s.cpu_share(4)
    s.until("Press <Enter> to play again")
    figures["cpu at the replay prompt, heart blinking %"] = s.cpu_share(10)
    figures["peak memory MiB"] = s.peak_memory_mib()
    s.send(b"\x1b")
    s.until("Thank you")
    s.end()

    # With a sound device open (ALSA's file device); the sound itself: sound_bench.py.
    capture = os.path.join(home, "sound.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(ASOUNDRC_FILE % capture)
    s = Session([game], home)
    figures["start ms, sound"] = start_board(s, 20, 0.5)
    figures["cpu waiting for Enter, sound %"] = s.cpu_share(10)
    figures["peak memory MiB, sound"] = s.peak_memory_mib()
    s.end()
    return figures


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    sessions = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    home = tempfile.mkdtemp(prefix="quimble-bench-")
    try:
        runs = [one_session(build, home) for _ in range(sessions)]
    finally:
        shutil.rmtree(home, ignore_errors=True)

    def median(name, reduce=None):
        values = [reduce(run[name]) if reduce else run[name] for run in runs]
        return statistics.median(values)

    p50 = lambda values: percentile(values, 0.5)
    p99 = lambda values: percentile(values, 0.99)
    rows = [
        ("CPU while waiting for Enter, no sound device", "%.3f %%" % median("cpu waiting for Enter %"),
         "< 0.1 %"),
        ("CPU in the five-second pause, no sound device", "%.3f %%" % median("cpu in the pause %"),
         "< 0.1 %"),
        ("CPU at the replay prompt, heart blinking", "%.3f %%"
         % median("cpu at the replay prompt, heart blinking %"), "< 0.1 %"),
        ("CPU while waiting for Enter, sound device open", "%.3f %%"
         % median("cpu waiting for Enter, sound %"), "< 0.1 %"),
        ("arrow to first byte, median", "%.0f us (echo %.0f us)"
         % (median("key us", p50), median("reference key us", p50)), "about 200 us"),
        ("arrow to first byte, p99", "%.0f us (echo %.0f us, ratio %.2f)"
         % (median("key us", p99), median("reference key us", p99),
            median("key us", p99) / median("reference key us", p99)), "ratio <= 1.5"),
        ("bytes written per marker move (most)", "%d" % median("bytes per move"), "<= 26"),
        ("start to first full screen", "%.1f ms (echo %.1f ms)"
         % (median("start ms"), median("reference start ms")), "< 15 ms"),
        ("start to first full screen, sound device", "%.1f ms" % median("start ms, sound"),
         "< 15 ms"),
        ("peak resident memory", "%.2f MiB (with sound %.2f MiB)"
         % (median("peak memory MiB"), median("peak memory MiB, sound")), "< 6 MiB"),
    ]
    print("quimble benchmark: %d sessions, median of each; %d cores" % (sessions, os.cpu_count()))
    width = max(len(r[0]) for r in rows)
    for name, value, target in rows:
        print("  %-*s  %-40s target %s" % (width, name, value, target))


if __name__ == "__main__":
    main()
