#!/usr/bin/env python3
"""Peak memory of the game's sound beside a plain client of the same sound system, each having
played one tone: with no server at all (a fresh runtime directory, ALSA's default the null
device) beside aplay on that device; on a PulseAudio server beside pacat; on a PipeWire server
beside pw-cat. Each also lists the shared libraries it has mapped.

    bench/sound_memory.py BUILD_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)

import sound_servers  # noqa: E402
from bench import Session, start_board  # noqa: E402
from process_stats import resident_mib  # noqa: E402

RATE = 48000
TONE = b"\x00\x10" * (RATE // 10)  # a tenth of a second, square enough


def libraries(pid):
    """The shared libraries mapped, with what of each is resident, in KiB."""
    resident, name = {}, None
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                path = fields[-1] if len(fields) >= 6 else ""
                name = path.rsplit("/", 1)[-1] if ".so" in path else None
            elif fields[0] == "Rss:" and name:
                resident[name] = resident.get(name, 0) + int(fields[1])
    return resident


def game(build, home, env):
    """The game on its board, one bump played, then left to rest."""
    session = Session([os.path.join(build, "quimble")], home, env)
    start_board(session, 20, 0.5)
    session.send(b"\x1b[D")
    session.drain(1.5)
    figures = resident_mib(session.pid, "VmHWM"), libraries(session.pid)
    session.end()
    return figures


def control(argv, env):
    """A plain client fed one tone on its standard input, measured before it ends."""
    process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    process.stdin.write(TONE)
    process.stdin.flush()
    time.sleep(1.5)
    figures = resident_mib(process.pid, "VmHWM"), libraries(process.pid)
    process.kill()
    process.wait()
    return figures


RAW = ["--format=s16le", "--rate=%d" % RATE, "--channels=1"]
CASES = (
    # (name, route or None, the control's command)
    ("no server, ALSA's null device", None,
     ["aplay", "-q", "-D", "default", "-t", "raw", "-f", "S16_LE", "-r", str(RATE), "-c", "1"]),
    ("PulseAudio", "pulseaudio", ["pacat", "--playback", "--raw"] + RAW),
    ("PipeWire", "pipewire",
     ["pw-cat", "--playback", "--format=s16", "--rate=%d" % RATE, "--channels=1", "-"]),
)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    print("quimble sound memory: peak resident memory (VmHWM) beside a plain client")
    for name, route, argv in CASES:
        home = tempfile.mkdtemp(prefix="quimble-sound-memory-")
        server = None
        try:
            if route is None:
                runtime = os.path.join(home, "runtime")
                os.mkdir(runtime, 0o700)
                with open(os.path.join(home, ".asoundrc"), "w") as f:
                    f.write("pcm.!default { type null }\n")
                env = {"XDG_RUNTIME_DIR": runtime}
            else:
                why = sound_servers.missing(route)
                if why:
                    print("%s: skipped, %s" % (name, why))
                    continue
                server = sound_servers.Server(route)
                env = server.game_env()
            base = {"HOME": home, "PATH": os.environ["PATH"], "LANG": "C.UTF-8"}
            if server is not None:
                base.update({k: v for k, v in server.env.items() if k != "HOME"})
            mine, ours = game(build, home, env), control(argv, dict(base, **env))
            client = os.path.basename(argv[0])
            print("%s: game %.1f MiB, %s %.1f MiB: %+.1f MiB" % (
                name, mine[0], client, ours[0], mine[0] - ours[0]))
            only_game = sorted(set(mine[1]) - set(ours[1]))
            only_client = sorted(set(ours[1]) - set(mine[1]))
            print("  libraries of both (%d): %s" % (
                len(set(mine[1]) & set(ours[1])), " ".join(sorted(set(mine[1]) & set(ours[1])))))
            print("  the game's alone: %s" % (", ".join(
                "%s (%d KiB resident)" % (n, mine[1][n]) for n in only_game) or "none"))
            print("  %s's alone: %s" % (client, ", ".join(
                "%s (%d KiB resident)" % (n, ours[1][n]) for n in only_client) or "none"))
        finally:
            if server is not None:
                server.stop()
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
