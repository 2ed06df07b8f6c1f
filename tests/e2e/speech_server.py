"""A speech-dispatcher of the test's own, in a private directory, whose one output module is
speech-dispatcher's generic module set to write each message it is asked to say, one line each,
to a file instead of a voice. Its audio goes to ALSA's null device; nothing of the machine's
own session is used, and it is stopped again."""

import os
import shutil
import subprocess
import tempfile
import time

from children import end_with_us

SPEECHD = shutil.which("speech-dispatcher")
GENERIC_MODULE = "/usr/lib/speech-dispatcher-modules/sd_generic"


def missing():
    """Why no speech server can be started here, or None."""
    if not SPEECHD or not os.path.exists(GENERIC_MODULE):
        return ("speech-dispatcher is not installed (Debian's speech-dispatcher, installed by "
                "tools/setup-test-machine)")
    return None


class SpeechServer:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="quimble-speech-")
        os.chmod(self.dir, 0o700)
        self.spoken = os.path.join(self.dir, "spoken.txt")
        self.socket = os.path.join(self.dir, "speechd.sock")
        config = os.path.join(self.dir, "config")
        os.makedirs(os.path.join(config, "modules"))
        with open(os.path.join(config, "speechd.conf"), "w") as f:
            f.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n'
                    'DefaultLanguage "en"\nAudioOutputMethod "alsa"\n')
        with open(os.path.join(config, "modules", "file.conf"), "w") as f:
            f.write('GenericExecuteSynth "printf \'%%s\\\\n\' \\\'$DATA\\\' >> %s"\n'
                    'AddVoice "en" "MALE1" "file"\nDefaultVoice "file"\n'
                    'GenericLanguage "en" "english" "utf-8"\n' % self.spoken)
        with open(os.path.join(self.dir, ".asoundrc"), "w") as f:
            f.write("pcm.!default { type null }\n")
        env = {"HOME": self.dir, "XDG_RUNTIME_DIR": self.dir, "PATH": os.environ["PATH"],
               "LANG": "C.UTF-8"}
        log = open(os.path.join(self.dir, "speechd.out"), "wb")
        self.process = subprocess.Popen(
            [SPEECHD, "-s", "-t", "0", "-c", "unix_socket", "-S", self.socket, "-C", config,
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
        try:
            with open(self.spoken) as f:
                return [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            return []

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
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
