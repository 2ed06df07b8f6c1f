"""Programs a test starts (a browser, a sound server, a recorder) end with the test's own
process, even where it dies before its clean-ups run: the kernel sends them SIGTERM."""
import ctypes
import signal

_PR_SET_PDEATHSIG = 1


def end_with_us():
    """For subprocess.Popen's preexec_fn: runs in the child before it starts its program."""
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)
