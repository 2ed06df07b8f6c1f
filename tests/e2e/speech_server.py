"""A speech-dispatcher of the test's own, in a private directory, whose one output module is
speech-dispatcher's generic module set to write each message it is asked to say, one line each,
to a file instead of a voice (after a pause, with `slow`, so that a message hushed while it is
being said is never written). Its audio goes to ALSA's null device; nothing of the machine's
own session is used, and it is stopped again. Also the player's own configuration of such a
server, for the game to start, and fake servers that never answer as one should."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from children import ServerProcess, end_with_us

SPEECHD = shutil.which("speech-dispatcher")
GENERIC_MODULE = "/usr/lib/speech-dispatcher-modules/sd_generic"
SLOW_SECONDS = 0.4


def missing():
    """Why no speech server can be started here, or None."""
    if not SPEECHD or not os.path.exists(GENERIC_MODULE):
        return ("speech-dispatcher is not installed (Debian's speech-dispatcher, installed by "
                "tools/setup-test-machine)")
    return None


def write_configuration(config, spoken, slow=False, timeout=None):
    """A server configuration in `config` whose module writes each message to `spoken`."""
    os.makedirs(os.path.join(config, "modules"), exist_ok=True)
    with open(os.path.join(config, "speechd.conf"), "w") as f:
        f.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n'
                'DefaultLanguage "en"\nAudioOutputMethod "alsa"\n')
        if timeout is not None:
            f.write("Timeout %d\n" % timeout)
    pause = "sleep %s; " % SLOW_SECONDS if slow else ""
    with open(os.path.join(config, "modules", "file.conf"), "w") as f:
        f.write('GenericExecuteSynth "%sprintf \'%%s\\\\n\' \\\'$DATA\\\' >> %s"\n'
                'AddVoice "en" "MALE1" "file"\nDefaultVoice "file"\n'
                'GenericLanguage "en" "english" "utf-8"\n' % (pause, spoken))


def read_lines(path):
    try:
        with open(path) as f:
            return [line.rstrip("\n") for line in f]
    except FileNotFoundError:
        return []


class SpeechServer(ServerProcess):
    def __init__(self, slow=False):
        self.dir = tempfile.mkdtemp(prefix="quimble-speech-")
        os.chmod(self.dir, 0o700)
        self.spoken = os.path.join(self.dir, "spoken.txt")
        self.socket = os.path.join(self.dir, "speechd.sock")
        self.config = os.path.join(self.dir, "config")
        write_configuration(self.config, self.spoken, slow)
        with open(os.path.join(self.dir, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        self.process = None
        self.start()

    def start(self):
        """Starts the server (again, after kill), listening on the same socket."""
        env = {"HOME": self.dir, "XDG_RUNTIME_DIR": self.dir, "PATH": os.environ["PATH"],
               "LANG": "C.UTF-8"}
        if os.path.exists(self.socket):
            os.unlink(self.socket)
        log = open(os.path.join(self.dir, "speechd.out"), "ab")
        self.process = subprocess.Popen(
            [SPEECHD, "-s", "-t", "0", "-c", "unix_socket", "-S", self.socket, "-C", self.config,
             "-L", self.dir], env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
            start_new_session=True, preexec_fn=end_with_us)
        log.close()
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise AssertionError("speech-dispatcher did not start")
            time.sleep(0.02)

    def address(self):
        """What SPEECHD_ADDRESS says for a client to reach this server."""
        return "unix_socket:" + self.socket

    def said(self):
        """Every message said so far, in order."""
        return read_lines(self.spoken)

    def wait_for(self, text, since=0, timeout=10.0):
        """Until a message at or after index `since` holds `text`; returns its index."""
        deadline = time.monotonic() + timeout
        while True:
            said = self.said()
            for i in range(since, len(said)):
                if text in said[i]:
                    return i
            if time.monotonic() > deadline:
                raise AssertionError("never said %r; said since: %s" % (text, said[since:]))
            time.sleep(0.02)

    def stop(self):
        self.end()
        shutil.rmtree(self.dir, ignore_errors=True)


class PlayersOwnServer:
    """A home whose user configuration sets up a server, for the game to start itself, and a
    runtime directory for its socket. `stop` ends whatever server was started there."""

    def __init__(self, home):
        self.home = home
        self.runtime = tempfile.mkdtemp(prefix="quimble-runtime-")
        os.chmod(self.runtime, 0o700)
        self.spoken = os.path.join(home, "spoken.txt")
        write_configuration(os.path.join(home, ".config", "speech-dispatcher"), self.spoken)
        with open(os.path.join(home, ".asoundrc"), "w") as f:  # its module opens a sound device
            f.write("pcm.!default { type null }\n")

    def env(self):
        return {"XDG_RUNTIME_DIR": self.runtime}

    def said(self):
        return read_lines(self.spoken)

    def server_pid(self):
        try:
            with open(os.path.join(self.runtime, "speech-dispatcher", "pid",
                                   "speech-dispatcher.pid")) as f:
                return int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            return None

    def stop(self):
        pid = self.server_pid()
        if pid is not None:
            try:
                os.kill(pid, signal.SIGTERM)
                deadline = time.monotonic() + 5
                while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.runtime, ignore_errors=True)


class FakeServer:
    """A socket where no speech server answers as one should: `silent` takes the connection
    and never answers, `junk` answers what is not the protocol, `closes` hangs up at once,
    `late` answers as a server does, but a second late each time.
    On a unix socket in `directory`, or with `tcp`, on a port of the loopback (`port`, or any).
    The first three serve for any protocol."""

    def __init__(self, kind, directory, tcp=False, port=0):
        self.kind = kind
        if tcp:
            self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.listener.bind(("127.0.0.1", port))
            self.address = "inet_socket:127.0.0.1:%d" % self.listener.getsockname()[1]
        else:
            path = os.path.join(directory, "fake-%s.sock" % kind)
            self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.listener.bind(path)
            self.address = "unix_socket:" + path
        self.listener.listen(16)
        self.held = []
        self.done = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        self.listener.settimeout(0.1)
        while not self.done:
            try:
                connection, _ = self.listener.accept()
            except (socket.timeout, OSError):
                continue
            if self.kind == "closes":
                connection.close()
            elif self.kind == "junk":
                connection.sendall(b"HELLO THERE\r\nthis is not it\r\n" * 8)
                self.held.append(connection)
            elif self.kind == "late":
                self.held.append(connection)
                threading.Thread(target=self._answer_late, args=(connection,),
                                 daemon=True).start()
            else:
                self.held.append(connection)

    def _answer_late(self, connection):
        replies = {b"SET SELF CLIENT_NAME": b"208 OK CLIENT NAME SET\r\n",
                   b"SET SELF PRIORITY": b"202 OK PRIORITY SET\r\n"}
        try:
            for line in connection.makefile("rb"):
                reply = next((r for c, r in replies.items() if line.startswith(c)),
                             b"500 ERR INVALID COMMAND\r\n")
                time.sleep(1.0)
                connection.sendall(reply)
        except OSError:
            pass

    def stop(self):
        self.done = True
        self.thread.join()
        for connection in self.held:
            connection.close()
        self.listener.close()
