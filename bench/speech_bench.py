#!/usr/bin/env python3
"""Benchmark of the speech with --speak, through a real speech-dispatcher of our own (its module
writes each message to a file, so the moment a message reaches the module can be seen): how
long a key takes to become words, beside a plain client of the same server sending the same
message; and what a stopped or silent server costs the game: arrow to first byte, Ctrl-C to
the exit and the start to the first screen, beside the same with the server answering.

    bench/speech_bench.py BUILD_DIR [ROUNDS]
"""

import os
import shutil
import signal
import socket
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from bench import Session, UP, DOWN, answers, percentile, start_board  # noqa: E402
import speech_server  # noqa: E402


def wait_for_line(server, count, timeout=5.0):
    """When the module had written `count` messages, on the clock of perf_counter."""
    deadline = time.perf_counter() + timeout
    while len(server.said()) < count:
        if time.perf_counter() > deadline:
            raise RuntimeError("the message never reached the module: %s" % server.said()[-3:])
        time.sleep(0.0005)
    return time.perf_counter()


def key_to_words(build, home, server, rounds):
    """Space at the board to its answer written by the module, in milliseconds."""
    s = Session([os.path.join(build, "quimble"), "--speak"], home,
                {"SPEECHD_ADDRESS": server.address()})
    start_board(s, 20, 0.5)
    time.sleep(1.0)  # the board's messages said
    times = []
    for i in range(rounds):
        s.send(UP if i % 2 else DOWN)
        s.drain(0.2)
        count = len(server.said())
        sent = time.perf_counter()
        s.send(b" ")
        times.append((wait_for_line(server, count + 1) - sent) * 1000)
        time.sleep(0.1)
    s.end()
    return times


def plain_client(server, rounds):
    """The same message sent by a client that does nothing else, in milliseconds."""
    link = socket.socket(socket.AF_UNIX)
    link.connect(server.socket)

    def command(text):
        link.sendall(text.encode())
        reply = b""
        while not reply.endswith(b"\r\n") or reply.split(b"\r\n")[-2][3:4] != b" ":
            reply += link.recv(4096)

    command("SET SELF CLIENT_NAME user:bench:main\r\n")
    command("SET SELF PRIORITY MESSAGE\r\n")
    times = []
    for _ in range(rounds):
        count = len(server.said())
        sent = time.perf_counter()
        command("SPEAK\r\n")
        command("row 22, column 1\r\n.\r\n")
        times.append((wait_for_line(server, count + 1) - sent) * 1000)
        time.sleep(0.1)
    link.close()
    return times


def under_a_stopped_server(build, home, server, rounds):
    """Arrow to first byte (us) and Ctrl-C to the exit (ms), the server stopped at the board."""
    s = Session([os.path.join(build, "quimble"), "--speak"], home,
                {"SPEECHD_ADDRESS": server.address()})
    start_board(s, 20, 0.5)
    server.pause()
    try:
        latencies, _ = answers(s, [UP, DOWN], rounds)
        sent = time.perf_counter()
        s.send(b"\x03")
        os.waitpid(s.pid, 0)
        ended = (time.perf_counter() - sent) * 1000
    finally:
        server.resume()
    os.close(s.fd)
    return latencies, ended


def answering(build, home, server, rounds):
    s = Session([os.path.join(build, "quimble"), "--speak"], home,
                {"SPEECHD_ADDRESS": server.address()})
    start_board(s, 20, 0.5)
    latencies, _ = answers(s, [UP, DOWN], rounds)
    sent = time.perf_counter()
    s.send(b"\x03")
    os.waitpid(s.pid, 0)
    ended = (time.perf_counter() - sent) * 1000
    os.close(s.fd)
    return latencies, ended


def start_with(build, home, address):
    s = Session([os.path.join(build, "quimble"), "--speak"], home, {"SPEECHD_ADDRESS": address})
    started = (s.until("Do you want instructions?") - s.started) * 1000
    s.end()
    return started


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    if speech_server.missing():
        print("speech bench skipped: " + speech_server.missing())
        return
    home = tempfile.mkdtemp(prefix="quimble-speech-bench-")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    server = speech_server.SpeechServer()
    silent = speech_server.FakeServer("silent", home)
    try:
        game = key_to_words(build, home, server, rounds)
        plain = plain_client(server, rounds)
        stopped_keys, stopped_exit = under_a_stopped_server(build, home, server, 300)
        server.stop()
        server = speech_server.SpeechServer()
        live_keys, live_exit = answering(build, home, server, 300)
        start_live = statistics.median(start_with(build, home, server.address()) for _ in range(5))
        start_silent = statistics.median(start_with(build, home, silent.address)
                                         for _ in range(3))
    finally:
        silent.stop()
        server.stop()
        shutil.rmtree(home, ignore_errors=True)

    p50 = lambda values: percentile(values, 0.5)
    p90 = lambda values: percentile(values, 0.9)
    rows = [
        ("Space to words, median", "%.1f ms (plain client %.1f ms)" % (p50(game), p50(plain)),
         "within a few ms of the plain client"),
        ("Space to words, p90", "%.1f ms (plain client %.1f ms)" % (p90(game), p90(plain)), ""),
        ("arrow to first byte, server stopped, median", "%.0f us (answering %.0f us)"
         % (p50(stopped_keys), p50(live_keys)), "as when answering"),
        ("arrow to first byte, server stopped, p99", "%.0f us (answering %.0f us)"
         % (percentile(stopped_keys, 0.99), percentile(live_keys, 0.99)), "as when answering"),
        ("Ctrl-C to the exit, server stopped", "%.0f ms (answering %.0f ms)"
         % (stopped_exit, live_exit), "< 200 ms"),
        ("start to first screen, server silent", "%.0f ms (answering %.0f ms)"
         % (start_silent, start_live), "<= 1000 ms"),
    ]
    print("quimble speech benchmark: %d rounds; %d cores" % (rounds, os.cpu_count()))
    width = max(len(r[0]) for r in rows)
    for name, value, target in rows:
        print("  %-*s  %-44s %s" % (width, name, value, ("target " + target) if target else ""))


if __name__ == "__main__":
    main()
