"""Programs a test starts (a browser, a sound server, a recorder) end with the test's own
process, even where it dies before its clean-ups run: the kernel sends them SIGTERM."""
import ctypes
import os
import signal
import subprocess

_PR_SET_PDEATHSIG = 1


def end_with_us():
    """For subprocess.Popen's preexec_fn: runs in the child before it starts its program."""
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


class ServerProcess:
    """A server a test started in a session of its own (`self.process`), with whatever it
    started: stopped where it stands (SIGSTOP), as a hung server is, let go on, killed at once,
    as a crash kills (leaving its sockets behind), or ended."""

    process = None

    def pause(self):
        os.killpg(self.process.pid, signal.SIGSTOP)

    def resume(self):
        os.killpg(self.process.pid, signal.SIGCONT)

    def kill(self):
        os.killpg(self.process.pid, signal.SIGCONT)
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()

    def end(self):
        if self.process is None or self.process.poll() is not None:
            return
        os.killpg(self.process.pid, signal.SIGCONT)
        self.process.terminate()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
