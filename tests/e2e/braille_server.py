"""A BRLTTY of the test's own, in a private directory, serving BrlAPI on a TCP port of this
machine, with no screen and no speech, and as its braille display BRLTTY's virtual driver: the
test is the display. It reads each line of cells BRLTTY shows (as text) and presses the
display's keys, as BRLTTY's commands. Nothing of the machine's own BRLTTY is used, and it is
stopped again. Also a reader that reads the display as a deafblind player does: each window
of a message in turn, panned with the display's keys."""

import os
import random
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from children import ServerProcess, end_with_us

BRLTTY = shutil.which("brltty")
VIRTUAL_DRIVER = "/lib/brltty/libbrlttybvr.so"
FIRST_PORT = 4101  # BrlAPI's TCP port for server number 0
SEPARATOR = " / "


def missing():
    """Why no BRLTTY can be started here, or None."""
    if not BRLTTY or not os.path.exists(VIRTUAL_DRIVER):
        return "brltty is not installed (Debian's brltty, installed by tools/setup-test-machine)"
    return None


def free_port():
    """A BrlAPI port no one listens on now, from many: a game of an earlier test still trying
    its server's port again must not find this one's."""
    ports = list(range(FIRST_PORT + 50, FIRST_PORT + 5000))
    random.shuffle(ports)
    for port in ports:
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue
    raise AssertionError("no free port for BrlAPI")


def _unquote(text):
    """A string of the virtual driver's protocol: in double quotes, with \\\\, \\" and \\Xxx."""
    text = text[text.index('"') + 1:text.rindex('"')]
    out, i = "", 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            if text[i + 1] in "xX":
                out += chr(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += text[i + 1]
            i += 2
            continue
        out += text[i]
        i += 1
    return out


class BrailleServer(ServerProcess):
    def __init__(self, cells=40, key=None):
        """cells: the display's width; key: the key BRLTTY asks its clients for, or none."""
        self.cells = cells
        self.dir = tempfile.mkdtemp(prefix="quimble-braille-")
        os.chmod(self.dir, 0o700)
        self.socket = os.path.join(self.dir, "display.sock")
        self.port = free_port()
        self.key_file = None
        if key is not None:
            self.key_file = os.path.join(self.dir, "brlapi.key")
            with open(self.key_file, "w") as f:
                f.write(key)
        self.lock = threading.Lock()
        self.windows = []  # (monotonic time, text) of each line of cells shown, in order
        self.process = None
        self.display = None
        self.start()

    # The server
    def start(self):
        """Starts BRLTTY (again, after kill) on the same port, and connects the display."""
        if os.path.exists(self.socket):
            os.unlink(self.socket)
        auth = "keyfile:" + self.key_file if self.key_file else "none"
        log = open(os.path.join(self.dir, "brltty.log"), "ab")
        self.process = subprocess.Popen(
            [BRLTTY, "-n", "-e", "-q", "-Z", "-f", "/dev/null", "-F", "/dev/null",
             "-P", os.path.join(self.dir, "brltty.pid"), "-U", self.dir, "-W", self.dir,
             "-b", "vr", "-d", "server:" + self.socket, "-x", "no", "-s", "no",
             "-A", "auth=%s,host=127.0.0.1:%d" % (auth, self.port - FIRST_PORT)],
            env={"PATH": os.environ["PATH"], "HOME": self.dir, "LANG": "C.UTF-8"},
            stdout=log, stderr=log, stdin=subprocess.DEVNULL, start_new_session=True,
            preexec_fn=end_with_us)
        log.close()
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise AssertionError("brltty did not start: %s" % self.log())
            time.sleep(0.02)
        self.display = socket.socket(socket.AF_UNIX)
        self.display.connect(self.socket)
        self.display.sendall(b"cells %d\n" % self.cells)
        threading.Thread(target=self._read, args=(self.display,), daemon=True).start()
        # The server serves once the display is there and it has started: until then it takes
        # a client's connection and tells it nothing.
        self.wait_for(lambda text: True, what="BRLTTY's first window")
        while not self._answers():
            if time.monotonic() > deadline:
                raise AssertionError("BrlAPI never answered: %s" % self.log())
            time.sleep(0.05)

    def _answers(self):
        """BrlAPI tells a new client its version at once."""
        with socket.socket() as probe:
            probe.settimeout(0.5)
            try:
                probe.connect(("127.0.0.1", self.port))
                return len(probe.recv(12)) == 12
            except OSError:
                return False

    def host(self):
        """What BRLAPI_HOST says for a client to reach this server."""
        return "127.0.0.1:%d" % (self.port - FIRST_PORT)

    def env(self):
        env = {"BRLAPI_HOST": self.host()}
        if self.key_file:
            env["BRLAPI_AUTH"] = self.key_file
        return env

    def log(self):
        try:
            with open(os.path.join(self.dir, "brltty.log"), errors="replace") as f:
                return f.read()[-2000:]
        except FileNotFoundError:
            return ""

    def kill(self):
        """Ends the server at once, as a crash does."""
        ServerProcess.kill(self)
        self.display.close()

    def stop(self):
        self.end()
        if self.display is not None:
            self.display.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    # The display
    def _read(self, display):
        pending = b""
        while True:
            try:
                data = display.recv(4096)
            except OSError:
                return
            if not data:
                return
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                line = line.decode("utf-8", "replace").rstrip("\r")
                if line.startswith("Visual "):
                    with self.lock:
                        self.windows.append((time.monotonic(), _unquote(line)))

    def shown(self):
        """What the display shows now, its blanks after the text left off."""
        with self.lock:
            return self.windows[-1][1].rstrip() if self.windows else None

    def count(self):
        with self.lock:
            return len(self.windows)

    def press(self, command):
        """One of the display's keys, as the BRLTTY command it is bound to (FWINRT, LNBEG).
        The virtual driver takes one command at a time: one sent right after another is lost."""
        self.display.sendall(command.encode() + b"\n")
        time.sleep(0.1)

    def wait_for(self, condition, since=0, timeout=10.0, what="the display"):
        """Until a window shown at or after index `since` meets `condition`; returns it."""
        deadline = time.monotonic() + timeout
        while True:
            with self.lock:
                windows = self.windows[since:]
            for _, text in windows:
                if condition(text.rstrip()):
                    return text.rstrip()
            if time.monotonic() > deadline:
                raise AssertionError("never shown: %s; shown since: %s"
                                     % (what, [t for _, t in windows]))
            time.sleep(0.01)


class BrailleReader:
    """Reads the display as its player does: once it has settled, the whole of what it holds,
    window by window, panning right until the end and back to the start. `messages()` is
    every message read so far, in order, as the game joined them (a '/' between each)."""

    SETTLED = 0.15  # no new window for this long: the display holds still
    END = 0.4  # no new window this long after a pan: the message's end was shown

    def __init__(self, server):
        self.server = server
        self.read = []  # every message taken in, in order
        self.text = ""  # the whole of what the display held when last read
        self.windows_read = -1  # how many windows had been shown by then

    def _settle(self):
        while True:
            count = self.server.count()
            time.sleep(self.SETTLED)
            if self.server.count() == count:
                return count

    def whole(self):
        """The whole text on the display now, panned through."""
        while True:
            count = self._settle()
            first = self.server.shown() or ""
            parts = [self.server.windows[-1][1]] if count else [""]
            restarted = False
            while True:
                before = self.server.count()
                self.server.press("FWINRT")
                deadline = time.monotonic() + self.END
                while self.server.count() == before and time.monotonic() < deadline:
                    time.sleep(0.01)
                if self.server.count() == before:
                    break  # the end was shown
                with self.server.lock:
                    window = self.server.windows[-1][1]
                if window.rstrip() == first and len(parts) > 0:
                    restarted = True  # a new message came, shown from its start
                    break
                parts.append(window)
            self.server.press("LNBEG")
            if not restarted:
                self.windows_read = self._settle()
                return "".join(parts).rstrip()

    def messages(self):
        """Every message read so far: the display read again, where it may have changed, its
        new messages added."""
        # A message that fits the display shows any change in it; one longer than the display
        # may have grown past the window shown, and is read again.
        if self.server.count() == self.windows_read and len(self.text) < self.server.cells:
            time.sleep(0.01)
            return list(self.read)
        text = self.whole()
        if text != self.text:
            if self.text and text.startswith(self.text + SEPARATOR):
                new = text[len(self.text) + len(SEPARATOR):]
            else:
                new = text
            self.read.extend(new.split(SEPARATOR) if new else [])
            self.text = text
        return list(self.read)
