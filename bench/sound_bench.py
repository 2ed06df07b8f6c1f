#!/usr/bin/env python3
"""Benchmark of the game's sound through the servers people run, each spoken to in its own
protocol: PulseAudio, PipeWire, and PipeWire's PulseAudio service (where PipeWire's own socket
is out of reach); and PulseAudio through ALSA's pulse plugin (where no PulseAudio socket is in
reach but ALSA's configuration names one). Each server runs in a private runtime directory
with a null sink whose monitor is recorded.

For each route it prints:
- key to sound: from an arrow press (the edge bump) to the bump's first sample at the sink,
  beside a control, a plain ALSA client (aplay, opened before) writing a tone to the same
  server (through ALSA's pulse plugin, or PipeWire's own) 0.35 s away from the press, each
  recorded on the same monitor; the figures are the game's delay less the control's, press
  by press, and the game's own median and p90 less the control's. Presses
  after 3 s of silence (the stream stopped), after a minute of it, while the stream still runs
  (0.6 s apart), and the same with every core busy;
- the same half a second after the game stalled for 0.1 s, its stream underrunning;
- two bumps back to back with every core busy: how often they sound as one tone, unbroken;
- whole hunts by ear with every core busy (bump, clue and fanfare, as the server tests check);
  these two and what follows with the game alone on the server, the control closed;
- game CPU while waiting for Enter, the server attached and the game silent;
- with the server killed: game CPU and growth of resident memory over a minute (and apart,
  what its first attempts to reach a device again took in the 2 s before), and the seconds
  from the server's restart until the game's stream plays on it again (a press then heard).

    bench/sound_bench.py BUILD_DIR [--quick] [ROUTE ...]
"""

import math
import multiprocessing
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)

import audio  # noqa: E402
import sound_servers  # noqa: E402
import terminal  # noqa: E402
from process_stats import cpu_seconds, resident_mib  # noqa: E402
from bench import Session, percentile, start_board  # noqa: E402

RATE = 48000
LEFT = b"\x1b[D"  # on the start cell, against the edge: the 40 Hz bump
CONTROL_HZ = 2000
SEPARATION = 0.35


def control_tone():
    """50 ms of a sine, padded to whole periods of aplay's 15 ms so it is written at once."""
    frames = [int(9000 * math.sin(2 * math.pi * CONTROL_HZ * i / RATE)) for i in range(2400)]
    frames += [0] * (2880 - len(frames))
    return b"".join(int(x).to_bytes(2, "little", signed=True) for x in frames)


class Control:
    """aplay on the route's default device, started before and fed a tone on demand."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["aplay", "-q", "-D", "default", "-t", "raw", "-f", "S16_LE", "-r", str(RATE),
             "-c", "1", "--buffer-time=60000", "--period-time=15000", "--start-delay=1"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.tone = control_tone()
        time.sleep(1.0)

    def play(self):
        self.process.stdin.write(self.tone)
        self.process.stdin.flush()

    def close(self):
        self.process.kill()
        self.process.wait()


def busy_loop():
    while True:
        pass


class Load:
    """One busy loop on every core."""

    def __enter__(self):
        self.workers = [multiprocessing.Process(target=busy_loop, daemon=True)
                        for _ in range(os.cpu_count())]
        for worker in self.workers:
            worker.start()
        time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        for worker in self.workers:
            worker.kill()
            worker.join()


def presses(session, control, count, gap, before=None):
    """Presses Left `count` times, `gap` seconds apart, each beside a control tone and after
    `before()` if given; returns the events in order as (kind, time)."""
    events = []
    for i in range(count):
        time.sleep(gap)
        if before:
            before()
        pair = [("game", lambda: session.send(LEFT)), ("control", control.play)]
        if i % 2:
            pair.reverse()  # neither always meets the sink first
        for n, (kind, act) in enumerate(pair):
            if n:
                time.sleep(SEPARATION)
            events.append((kind, time.perf_counter()))
            act()
        session.drain(0.01)
    time.sleep(0.5)
    return events


def delays(recording, since, events, pieces):
    """The game's key-to-sound delays and the control's, in ms, one per press. A tone an
    underrun split counts once, from its start (the pieces of one fall well within the 0.35 s
    between a bump and its control); its pieces after the first are counted in `pieces`."""
    heard = [t for t in audio.Capture(recording).tones(since) if t[0] >= since]
    starts = {}
    for kind, pitched in (("game", lambda f: f < 100),  # a piece too short for a pitch too
                          ("control", lambda f: abs(f - CONTROL_HZ) < 100)):
        split = audio.runs([t for t in heard if pitched(t[2])], 0.25 * RATE)
        pieces[kind] += sum(len(run) - 1 for run in split)
        starts[kind] = [run[0][0] for run in split]
    game, control = starts["game"], starts["control"]
    pressed = [t for k, t in events if k == "game"]
    played = [t for k, t in events if k == "control"]
    if len(game) != len(pressed) or len(control) != len(played):
        # Not paired one to one: a bump heard twice, or lost. Said, not measured.
        return "heard %d bumps and %d controls for %d presses" % (
            len(game), len(control), len(pressed))
    # Each delay from the press to the sample, on the recording's clock less the test's: the
    # two clocks' difference is the same for both, so each one's median and p90 compare too.
    return {"game": [(g / RATE - p) * 1000 for g, p in zip(game, pressed)],
            "control": [(c / RATE - q) * 1000 for c, q in zip(control, played)]}




def runs_of_two(session, recording, count):
    """Presses Left twice, 30 ms apart, `count` times: each time two bumps that must sound as
    one tone of 4 ticks. Returns how many were heard whole, the pieces of those heard broken
    (in ms), and how many were heard as one bump."""
    since = audio.Capture(recording).length()
    for _ in range(count):
        time.sleep(0.6)
        session.send(LEFT)
        time.sleep(0.03)
        session.send(LEFT)
        session.drain(0.01)
    time.sleep(1.0)
    heard = [t for t in audio.Capture(recording).tones(since) if t[0] >= since and t[2] < 100]
    runs = audio.runs(heard, 0.1 * RATE)

    def lasts(run, ticks):
        return len(run) == 1 and abs(run[0][1] / RATE - ticks * audio.TICK) < 0.006

    broken = [[round(piece[1] * 1000 / RATE) for piece in run] for run in runs
              if not lasts(run, 4) and not lasts(run, 2)]
    return sum(lasts(run, 4) for run in runs), broken, sum(lasts(run, 2) for run in runs)


class _Hunter(audio.HuntByEar, unittest.TestCase):
    def runTest(self):
        pass


def hunts(build, server, home, recording, count):
    """Whole hunts by ear, from the board to the find, each in a game of its own: how many
    were heard whole (the bump, a clue, the fanfare), and what was wrong with the others."""
    terminal.BINARY = os.path.join(build, "quimble")
    hunter, whole, faults = _Hunter(), 0, []
    for _ in range(count):
        t = terminal.Terminal(home=home, env=server.game_env())
        try:
            terminal.start_game(t, 2000)
            hunter.hunt_by_ear(t, audio.Capture(recording))
            whole += 1
        except (AssertionError, TypeError) as fault:
            # A hunt that went wrong (a TypeError: the marker no longer on the screen, the
            # game having gone on without the hunter) is a fault to tell, not the bench's end.
            screen = " / ".join(line.strip() for line in t.lines()[22:25] if line.strip())
            faults.append("%s: %s [screen: %s]" % (type(fault).__name__,
                                                   str(fault).splitlines()[0][:200], screen))
        finally:
            t.close()
    return whole, faults




def one_route(build, route, quick):
    figures = {"pieces": {"game": 0, "control": 0}, "key to sound": {}}
    server = sound_servers.Server(route)
    home = tempfile.mkdtemp(prefix="quimble-sound-bench-")
    control_home = os.path.join(home, "control")
    os.mkdir(control_home)
    control = None
    try:
        server.route_home(home)
        server.alsa_home(control_home)
        env = dict(server.env, HOME=control_home, **server.game_env())
        recording = server.record()
        control = Control(env)
        game = Session([os.path.join(build, "quimble")], home, server.game_env())
        start_board(game, 2000, 0.5)

        def scenario(name, count, gap, before=None):
            since = audio.Capture(recording).length()
            figures["key to sound"][name] = delays(
                recording, since, presses(game, control, count, gap, before), figures["pieces"])

        def stall():
            """The whole game, its sound library's threads too, stops for 0.1 s while its
            stream runs: the stream underruns. A press follows half a second later."""
            os.kill(game.pid, signal.SIGSTOP)
            time.sleep(0.1)
            os.kill(game.pid, signal.SIGCONT)
            time.sleep(0.5)

        scenario("after 3 s of silence", 4 if quick else 10, 3.0)
        if not quick:
            scenario("after a minute of silence", 3, 60.0)
        scenario("while sounding, 0.6 s apart", 4 if quick else 10, 0.6)
        scenario("0.5 s after a stall of 0.1 s", 4 if quick else 10, 0.3, stall)
        with Load():
            scenario("every core busy, after silence", 4 if quick else 10, 3.0)
            scenario("every core busy, 0.6 s apart", 4 if quick else 10, 0.6)
            # The rest is the game alone on the server, as a player has it: a client of its
            # own beside it (the control, asking for 15 ms) would set the server's cycle for
            # both, and PipeWire's to half the game's.
            control.close()
            figures["runs of two, every core busy"] = runs_of_two(
                game, recording, 10 if quick else 40)
            figures["hunts, every core busy"] = hunts(build, server, home, recording,
                                                      2 if quick else 5)

        time.sleep(3)
        figures["cpu idle %"] = game.cpu_share(10)

        # The server goes away for a minute, then comes back.
        server.stop_recording()
        served = resident_mib(game.pid)
        server.kill()
        game.send(LEFT)
        time.sleep(2)  # its first attempts to reach a device again
        before, cpu_before = resident_mib(game.pid), cpu_seconds(game.pid)
        figures["memory at the first attempts MiB"] = before - served
        started = time.perf_counter()
        for _ in range(10 if quick else 60):
            time.sleep(1)
            game.send(LEFT)
            game.drain(0.01)
        figures["cpu server gone %"] = 100 * (cpu_seconds(game.pid) - cpu_before) / (
            time.perf_counter() - started)
        figures["memory growth MiB"] = resident_mib(game.pid) - before
        # Back: pressed on, the game plays on the server again, and a press after that is
        # heard. (A recording of a server just started takes a second or two of its own
        # before it delivers anything, which is not the game's.)
        server.start()
        back = time.perf_counter()
        returned = None
        while time.perf_counter() - back < 10:
            game.send(LEFT)
            time.sleep(0.25)
            if server.playing_streams() > 0:
                returned = time.perf_counter() - back
                break
        if returned is not None:
            recording = server.record()
            since = audio.Capture(recording).length()
            heard_by = time.perf_counter() + 10
            while not [t for t in audio.Capture(recording).tones(since) if t[2] < 100]:
                if time.perf_counter() > heard_by:
                    returned = None  # back on the server, but silent
                    break
                game.send(LEFT)
                time.sleep(0.25)
        figures["sound back s"] = returned
        game.end()
    finally:
        if control is not None:
            control.close()
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
    return figures


# The medians of key to sound after silence, game less control, as earlier runs measured
# them, to print beside a new run's: at aa5c7d7, with this bench as it was then (its control
# another client), and at 06aa65c, the game built from that commit and measured by this bench
# (quick runs; PipeWire's PulseAudio service's in the full run that found it late).
EARLIER = {
    "pulseaudio": ("-9.9 ms", "+3.6 ms"),
    "pipewire": ("-42 ms", "+0.0 ms"),
    "pipewire-pulse": ("+4.9 ms", "+26.2 ms"),
    "pulseaudio-alsa": ("not recorded", "+2.7 ms and +2.1 ms"),
}


def describe(values):
    """The paired differences' median and p90, and the game's own median and p90 less the
    control's."""
    if isinstance(values, str):
        return "not measured: " + values
    game, control = values["game"], values["control"]
    pairs = [g - c for g, c in zip(game, control)]
    return ("median %+.1f ms, p90 %+.1f ms (%d presses); game's less control's: median "
            "%+.1f ms, p90 %+.1f ms" % (
                statistics.median(pairs), percentile(pairs, 0.9), len(pairs),
                statistics.median(game) - statistics.median(control),
                percentile(game, 0.9) - percentile(control, 0.9)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    quick = "--quick" in sys.argv
    routes = [a for a in sys.argv[2:] if a in sound_servers.ROUTES] or sound_servers.ROUTES
    print("quimble sound benchmark; %d cores; game's key-to-sound delay less the control's"
          % os.cpu_count())
    for route in routes:
        why = sound_servers.missing_alsa_client(route)
        if why:
            print("%s: skipped, %s" % (route, why))
            continue
        figures = one_route(build, route, quick)
        print("%s:" % route)
        print("  tones heard in pieces (an underrun):    %d bumps, %d controls"
              % (figures["pieces"]["game"], figures["pieces"]["control"]))
        for name, values in figures["key to sound"].items():
            print("  key to sound, %-34s %s" % (name + ":", describe(values)))
        if route in EARLIER:
            print("  after 3 s of silence, median, earlier: aa5c7d7 %s, 06aa65c %s"
                  % EARLIER[route])
        whole, broken, single = figures["runs of two, every core busy"]
        print("  two bumps back to back, every core busy: %d heard whole, %d broken %s "
              "(%d heard as one bump: the two presses came together)"
              % (whole, len(broken), broken, single))
        whole, faults = figures["hunts, every core busy"]
        print("  whole hunts by ear, every core busy:     %d of %d%s"
              % (whole, whole + len(faults), "".join("\n    " + f for f in faults)))
        print("  game CPU waiting for Enter, silent:      %.3f %%" % figures["cpu idle %"])
        print("  server gone a minute: game CPU %.3f %%, resident memory %+.2f MiB over it"
              " (%+.2f MiB in the 2 s before, its first attempts to reach a device again)"
              % (figures["cpu server gone %"], figures["memory growth MiB"],
                 figures["memory at the first attempts MiB"]))
        back = figures["sound back s"]
        print("  sound back after the server's restart:  %s"
              % ("%.2f s" % back if back is not None else "not within 10 s, or not heard"))


if __name__ == "__main__":
    main()
