"""Sound devices that misbehave, through ALSA's file device: one that blocks for good (a FIFO
nobody reads, or whose reader stops), one whose reader goes away, and a configuration that
never ends; and a PipeWire or PulseAudio server that takes the connection and never answers.
The game plays on, never dies of the sound path, never spins or grows, and every way out
finishes within a second, the terminal given back."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from terminal import Terminal, start_game
from process_stats import cpu_seconds, resident_mib

FILE_DEVICE = """pcm.!default { type plug; slave { pcm "capture"; format S16_LE; rate 48000; channels 1 } }
pcm.capture { type file; slave.pcm "null"; file "%s"; format "raw" }
"""


class FaultyDevice(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="quimble-home-")
        self.addCleanup(shutil.rmtree, self.home, True)

    def route_to(self, target):
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write(FILE_DEVICE % target)

    def fifo(self):
        path = tempfile.mktemp(prefix="sound-", suffix=".fifo", dir=self.home)
        os.mkfifo(path)
        return path

    def play(self, env=None):
        t = Terminal(home=self.home, env=env)
        self.addCleanup(t.close)
        start_game(t, 2000)
        return t

    def assertPlaysOn(self, t, seconds=2.0):
        """Keys answer as usual, the marker moves, and the game neither spins nor grows."""
        pid = t.game_pid()
        self.assertIsNotNone(pid, "the game died")
        cpu, memory = cpu_seconds(pid), resident_mib(pid)
        t.keys("Left")  # a bump into the faulty device
        t.keys("Up")
        t.wait_for(lambda t: "O" in t.row(22), what="the marker one row up")
        time.sleep(seconds)
        self.assertEqual(t.game_pid(), pid, "the game died")
        self.assertLess(cpu_seconds(pid) - cpu, 0.25 * seconds, "the game spins")
        self.assertLess(resident_mib(pid) - memory, 8, "the game's memory grows")

    def assertEndsWithin(self, t, seconds, status):
        began = time.monotonic()
        self.assertEqual(t.status(timeout=seconds + 1), status)
        self.assertLess(time.monotonic() - began, seconds + 0.5)
        self.assertTrue(t.modes_restored())
        self.assertEqual(t.flags(), (False, True), "alternate screen off, cursor shown")

    def test_a_device_nobody_reads_blocks_no_way_out(self):
        for way_out, status in (("C-c", 130), (signal.SIGTERM, 128 + signal.SIGTERM),
                                (signal.SIGHUP, 128 + signal.SIGHUP)):
            with self.subTest(way_out=way_out):
                self.route_to(self.fifo())
                t = self.play()
                self.assertPlaysOn(t, 1)
                if isinstance(way_out, str):
                    t.keys(way_out)
                else:
                    t.signal(way_out)
                self.assertEndsWithin(t, 1.0, status)
                t.close()

    def test_a_reader_that_stops_reading_blocks_no_way_out(self):
        path = self.fifo()
        self.route_to(path)
        # Reads the first 100 kB, then holds the pipe open without reading.
        reader = subprocess.Popen(["sh", "-c", "exec 3<\"$1\"; head -c 100000 <&3 >/dev/null;"
                                   " exec sleep 600", "sh", path])
        self.addCleanup(reader.wait)
        self.addCleanup(reader.kill)
        t = self.play()
        for _ in range(8):  # tones enough to fill the pipe
            t.keys("Left")
            time.sleep(0.15)
        self.assertPlaysOn(t, 1)
        t.keys("Escape")  # nothing happens on the board; the game goes on
        t.keys("C-c")
        self.assertEndsWithin(t, 1.0, 130)

    def test_a_reader_that_goes_away_does_not_end_the_game(self):
        self.route_to("|head -c 20000 >/dev/null")
        t = self.play()
        for _ in range(6):  # past the 20 kB the reader takes
            t.keys("Left")
            time.sleep(0.15)
        self.assertPlaysOn(t, 3)
        t.keys("Enter")
        t.wait_for_text("Moves taken: 1")
        t.keys("C-c")
        self.assertEndsWithin(t, 1.0, 130)
        self.assertEqual(t.file("stderr"), "")

    def test_a_configuration_that_never_ends_is_not_read(self):
        os.symlink("/dev/zero", os.path.join(self.home, ".asoundrc"))
        t = self.play()
        self.assertPlaysOn(t, 3)
        t.keys("C-c")
        self.assertEndsWithin(t, 1.0, 130)

    def test_a_server_that_never_answers_blocks_no_way_out(self):
        for server, where in (("PipeWire", "pipewire-0"), ("PulseAudio", "pulse/native")):
            with self.subTest(server=server):
                runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.home)
                os.makedirs(os.path.dirname(os.path.join(runtime, where)), exist_ok=True)
                silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.addCleanup(silent.close)
                silent.bind(os.path.join(runtime, where))
                silent.listen(16)  # connections wait in its backlog, never served
                t = self.play({"XDG_RUNTIME_DIR": runtime})
                self.assertPlaysOn(t, 3)  # given up on, and connected to again a second later
                t.keys("C-c")
                self.assertEndsWithin(t, 1.0, 130)
                self.assertEqual(t.file("stderr"), "")
                t.close()


if __name__ == "__main__":
    unittest.main()
