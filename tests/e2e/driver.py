"""What every engine's driver shares: the calls made of all of them in the same words, and
how a browser started by a test says where its protocol listens."""
import re
import subprocess
import threading
import time


class BrowserUnavailable(Exception):
    pass


def ListeningAddress(process, pattern, seconds=60):
    """The address a browser prints on its standard error when it listens (the pattern's first
    group), or None if it exits or says nothing of it in time. The rest of what it prints is
    read away, so that it never blocks on a full pipe."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = process.stderr.readline()
        if not line and process.poll() is not None:
            return None
        found = re.search(pattern, line)
        if found:
            threading.Thread(target=process.stderr.read, daemon=True).start()
            return found.group(1)
    return None


def Stop(process, seconds=5):
    """Ends a process the test started: asked first, then made to."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process.stderr:
        process.stderr.close()


class Driver:
    """An engine's driver: Evaluate and Press are its own; the rest follows from them."""

    def WaitFor(self, expression, timeout=10.0, interval=0.02):
        deadline = time.monotonic() + timeout
        while True:
            value = self.Evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("waited %s s for %s" % (timeout, expression))
            time.sleep(interval)

    def Type(self, text):
        for character in text:
            self.Press(character)

    def Emulate(self, width, height, scale=3):
        """A phone or a tablet's window: whether its pointer is a finger is the engine's own
        setting, made when it starts (engines.Launch)."""
        self.Resize(width, height, scale)
