"""The sound servers people run, started for a test in a private runtime directory: PulseAudio,
and PipeWire with its session manager and its PulseAudio service, each with a null sink whose
monitor is recorded. Nothing of the machine's own session is used, and everything started is
stopped again. A route says which server the game reaches, and how: PulseAudio, PipeWire, and
PipeWire's PulseAudio service where PipeWire's own socket is out of the game's reach (as in a
sandbox that passes on only PulseAudio's), each in the server's own protocol; and PulseAudio
through ALSA's default device and its pulse plugin, where no PulseAudio socket is in reach but
ALSA's configuration names one. ALSA's default device leads to a PulseAudio server on every
route of its, as on a desktop, by an .asoundrc in the game's own HOME."""

import math
import os
import shutil
import signal
import subprocess
import tempfile
import time

from children import end_with_us

RATE = 48000
SINK = "game"
PROBE_HZ = 1000  # the tone by which a server is seen to play
# Where the project's set-up script unpacks pipewire-alsa's plugin, through which the sound
# bench's plain ALSA control reaches PipeWire: installing the package would make PipeWire the
# default of every ALSA program on the machine, and it conflicts with PulseAudio.
PIPEWIRE_ALSA_DIR = os.environ.get(
    "QUIMBLE_PIPEWIRE_ALSA",
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "deps",
                 "pipewire-alsa", "usr", "lib", "x86_64-linux-gnu", "alsa-lib"))

ROUTES = ("pulseaudio", "pipewire", "pipewire-pulse", "pulseaudio-alsa")
PULSE_PLUGIN = "/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so"


def runs_pulseaudio(route):
    return route in ("pulseaudio", "pulseaudio-alsa")


def missing(route):
    """Why the route cannot be tested here, or None."""
    if runs_pulseaudio(route):
        needed = ["pulseaudio", "parec", "pactl"]
    else:
        needed = ["pipewire", "wireplumber", "pipewire-pulse", "dbus-daemon", "pw-record",
                  "pactl"]
    for program in needed:
        if shutil.which(program) is None:
            return "%s is not installed (tools/setup-test-machine installs it)" % program
    if route == "pulseaudio-alsa" and not os.path.exists(PULSE_PLUGIN):
        return "ALSA's pulse plugin is not installed (libasound2-plugins)"
    return None


def missing_alsa_client(route):
    """Why a plain ALSA program cannot reach the route's server here, or None."""
    if route == "pipewire" and not os.path.exists(
            os.path.join(PIPEWIRE_ALSA_DIR, "libasound_module_pcm_pipewire.so")):
        return "pipewire-alsa's plugin is not unpacked in %s (tools/setup-test-machine does it)" \
            % PIPEWIRE_ALSA_DIR
    if route != "pipewire" and not os.path.exists(PULSE_PLUGIN):
        return "ALSA's pulse plugin is not installed (libasound2-plugins)"
    return missing(route)


class Server:
    """One server of the route's kind, running until stop()."""

    def __init__(self, route):
        self.route = route
        self.dir = tempfile.mkdtemp(prefix="quimble-sound-")
        os.chmod(self.dir, 0o700)
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.processes = []
        self.recorder = None
        self.env = {"XDG_RUNTIME_DIR": self.runtime, "HOME": self.dir,
                    "PATH": os.environ["PATH"], "LANG": "C.UTF-8",
                    "PULSE_SERVER": "unix:%s/pulse/native" % self.runtime}
        try:
            self.start()
        except BaseException:
            self.stop()  # whatever did start does not outlive a server that never came up
            raise

    # Starting and stopping
    def start(self):
        if runs_pulseaudio(self.route):
            self._start_pulseaudio()
        else:
            self._start_pipewire()
        self._wait_for(lambda: self.sink_state() is not None, "the null sink")

    def _spawn(self, argv, name):
        log = open(os.path.join(self.dir, name + ".log"), "ab")
        process = subprocess.Popen(argv, env=self.env, stdout=log, stderr=log,
                                   stdin=subprocess.DEVNULL, start_new_session=True,
                                   preexec_fn=end_with_us)
        log.close()
        self.processes.append(process)
        return process

    def _start_pulseaudio(self):
        os.makedirs(os.path.join(self.runtime, "pulse"), exist_ok=True)
        # As root PulseAudio reads no default script (-n): its modules come on the command line.
        self._spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                     "--use-pid-file=no", "--disallow-exit",
                     "-L", "module-null-sink sink_name=%s rate=%d" % (SINK, RATE),
                     "-L", "module-native-protocol-unix socket=%s/pulse/native auth-anonymous=1"
                     % self.runtime,
                     "-L", "module-suspend-on-idle timeout=1",
                     "--log-target=stderr"], "pulseaudio")

    def _start_pipewire(self):
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            # The session manager wants a session bus: one of its own, stopped with the rest.
            bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                                  "--print-pid=1", "--nopidfile"], env=self.env,
                                 capture_output=True, text=True, check=True).stdout.split()
            self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
            self.bus_pid = int(bus[1])
        self._spawn(["pipewire"], "pipewire")
        self._wait_for(lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")),
                       "PipeWire's socket")
        self._spawn(["wireplumber"], "wireplumber")
        self._spawn(["pipewire-pulse"], "pipewire-pulse")
        self._wait_for(lambda: self._pactl("info").returncode == 0, "pipewire-pulse")
        self._pactl("load-module", "module-null-sink", "sink_name=%s" % SINK, "rate=%d" % RATE,
                    "channels=2")
        self._wait_for(lambda: self._pactl("set-default-sink", SINK).returncode == 0,
                       "the null sink as the default")

    def kill(self):
        """The server goes away at once, as when it crashes."""
        for process in self.processes:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except OSError:
                pass
            process.wait()
        self.processes = []

    def pause(self):
        """The server hangs: every process of it stopped, as a debugger or a frozen machine
        would stop it, its sockets still taking connections."""
        for process in self.processes:
            os.killpg(process.pid, signal.SIGSTOP)

    def resume(self):
        for process in self.processes:
            os.killpg(process.pid, signal.SIGCONT)

    def stop(self):
        self.stop_recording()
        self.kill()
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    # What the game is given
    def asoundrc(self):
        """The .asoundrc that routes ALSA's default device to this server: through PipeWire's
        own plugin where the game speaks to PipeWire itself."""
        if self.route == "pipewire":
            return ('pcm_type.pipewire { lib "%s/libasound_module_pcm_pipewire.so" }\n'
                    'pcm.!default { type pipewire; server "pipewire-0"; playback_node "-1";'
                    ' capture_node "-1" }\n' % PIPEWIRE_ALSA_DIR)
        return ('pcm.!default { type pulse; server "unix:%s/pulse/native" }\n'
                'ctl.!default { type pulse; server "unix:%s/pulse/native" }\n'
                % (self.runtime, self.runtime))

    def alsa_home(self, home):
        """Routes a plain ALSA program whose HOME this is (the sound bench's control)."""
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write(self.asoundrc())

    def route_home(self, home):
        """Routes the game: where it speaks to PipeWire itself, ALSA is left alone, so that
        nothing else it might fall back on reaches the server."""
        if self.route != "pipewire":
            self.alsa_home(home)

    def game_env(self):
        """What the game (or an ALSA program) needs besides its HOME."""
        if self.route in ("pipewire-pulse", "pulseaudio-alsa"):
            # The server's sockets are out of reach but for the one a sandbox names, or the
            # one only the .asoundrc names.
            hidden = os.path.join(self.dir, "no-sockets-here")
            os.makedirs(hidden, mode=0o700, exist_ok=True)
            env = {"XDG_RUNTIME_DIR": hidden}
            if self.route == "pipewire-pulse":
                env["PULSE_SERVER"] = "unix:%s/pulse/native" % self.runtime
            return env
        env = {"XDG_RUNTIME_DIR": self.runtime}
        if self.route == "pipewire":
            # ALSA's pulse plugin, where installed, makes itself the default device whenever a
            # PulseAudio server answers, after reading the .asoundrc: PipeWire's own service
            # would answer it. Here nothing answers for it.
            env["PULSE_SERVER"] = "unix:%s/no-pulse-here" % self.runtime
        return env

    def library(self):
        """The file name of the client library in which this route's game speaks to the
        server, itself or through an ALSA plugin."""
        return "libpipewire-0.3.so.0" if self.route == "pipewire" else "libpulse.so.0"

    def plugin(self):
        """The file name of the ALSA plugin through which this route's game reaches the
        server; None where it speaks to the server itself."""
        return os.path.basename(PULSE_PLUGIN) if self.route == "pulseaudio-alsa" else None

    # What reaches the sink
    def record(self):
        """Records the null sink's monitor, mono at 48 kHz, into a raw file; returns its path.
        PipeWire's is recorded by a client of its own, whose thread the server wakes each cycle
        in real time: through its PulseAudio service the data passes a thread that is not, and
        a busy machine lost some of it on the way to the file. Its cycle is left to the server,
        so the game's stream, not the recording, sets the graph's."""
        self.stop_recording()  # one that lost its server long ago
        path = os.path.join(self.dir, "monitor.raw")
        out = open(path, "wb")
        if runs_pulseaudio(self.route):
            argv = ["parec", "-d", SINK + ".monitor", "--format=s16le", "--rate=%d" % RATE,
                    "--channels=1", "--latency-msec=50", "--raw"]
        else:
            argv = ["pw-record", "--target", SINK, "-P", "stream.capture.sink=true",
                    "--format=s16", "--rate=%d" % RATE, "--channels=1", "-"]
        self.recorder = subprocess.Popen(argv, env=self.env, stdout=out,
                                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                         preexec_fn=end_with_us)
        out.close()
        self._wait_for(lambda: self._source_outputs() > 0, "the recording")
        return path

    def playing(self, path):
        """Waits until the server plays: a plain client's tone (pacat's, pw-cat's) reaches the
        recording at `path`. A server just started plays nothing for a second or two, a plain
        client's tones as little as the game's."""
        client = (["pacat", "--playback", "--raw", "--format=s16le", "--rate=%d" % RATE,
                   "--channels=1"] if runs_pulseaudio(self.route) else
                  ["pw-cat", "--playback", "--format=s16", "--rate=%d" % RATE, "--channels=1",
                   "-"])
        probe = b"".join(int(8000 * math.sin(2 * math.pi * PROBE_HZ * i / RATE)).to_bytes(
            2, "little", signed=True) for i in range(RATE // 20))
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            size = os.path.getsize(path)
            subprocess.run(client, env=self.env, input=probe, capture_output=True, timeout=10)
            time.sleep(0.2)
            with open(path, "rb") as f:
                f.seek(size - size % 2)
                heard = f.read()
            if max((abs(int.from_bytes(heard[i:i + 2], "little", signed=True))
                    for i in range(0, len(heard) - 1, 2)), default=0) > 3000:
                return
        raise AssertionError("the %s server played nothing for 15 s" % self.route)

    def wait_for_the_game(self):
        """Until the game's stream is on the server, playing or at rest."""
        self._wait_for(lambda: "quimble" in self._pactl("list", "sink-inputs").stdout.lower(),
                       "the game's stream on the server")

    def stop_recording(self):
        if self.recorder is not None:
            self.recorder.terminate()
            self.recorder.wait()
            self.recorder = None

    def sink_state(self):
        """RUNNING, IDLE or SUSPENDED, or None while there is no sink."""
        result = self._pactl("list", "short", "sinks")
        for line in result.stdout.splitlines():
            fields = line.split("\t")
            if len(fields) >= 5 and fields[1] == SINK:
                return fields[-1].strip()
        return None

    def playing_streams(self):
        """How many streams play into the sink uncorked: the game's, while it feeds it."""
        result = self._pactl("list", "sink-inputs")
        return result.stdout.count("Corked: no")

    def _source_outputs(self):
        return len(self._pactl("list", "short", "source-outputs").stdout.splitlines())

    def _pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.env, capture_output=True,
                              text=True, timeout=10)

    def _wait_for(self, condition, what, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if condition():
                    return
            except (OSError, subprocess.SubprocessError):
                pass
            time.sleep(0.05)
        logs = ""
        for name in sorted(os.listdir(self.dir)):
            if name.endswith(".log"):
                with open(os.path.join(self.dir, name), errors="replace") as f:
                    logs += "--- %s\n%s" % (name, f.read()[-2000:])
        raise AssertionError("timed out waiting for %s\n%s" % (what, logs))
