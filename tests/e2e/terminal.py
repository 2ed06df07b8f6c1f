"""Runs the real game in a real terminal emulator (tmux) for end-to-end tests: keys in through
send-keys, the screen out through capture-pane, and the terminal's modes and exit status
recorded by the shell around the game."""

import itertools
import os
import shutil
import signal
import subprocess
import tempfile
import time

BINARY = os.environ.get("QUIMBLE_BINARY", "build/quimble")
_sessions = itertools.count()


class Screen:
    """Reading a screen of 25 lines, whatever shows it: the row, and waiting for what it shows."""

    def row(self, number):
        lines = self.lines()
        return lines[number - 1] if number <= len(lines) else ""

    def wait_for(self, condition, timeout=10.0, what="the screen"):
        """Waits until condition(self) holds; fails with the screen after the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition(self):
                return
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s; the screen:\n%s"
                             % (what, "\n".join(self.lines())))

    def shows(self, text):
        return any(text in line for line in self.lines())

    def wait_for_text(self, text, timeout=10.0):
        self.wait_for(lambda t: t.shows(text), timeout, repr(text))


class Terminal(Screen):
    def __init__(self, width=80, height=25, env=None, home=None, term="tmux-256color",
                 interactive=False, redirect="2> {d}/stderr", args=""):
        self.dir = tempfile.mkdtemp(prefix="quimble-e2e-")
        # A socket of its own: a server just killed may still be going away under an old name.
        self.socket = "quimble-%d-%d" % (os.getpid(), next(_sessions))
        config = os.path.join(self.dir, "tmux.conf")
        with open(config, "w") as f:
            f.write("set -g default-terminal %s\nset -g status off\nset -g escape-time 0\n" % term)
        environment = {"LANG": "C.UTF-8", "HOME": home or self.dir, "PATH": os.environ["PATH"]}
        for passed in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if passed in os.environ:
                environment[passed] = os.environ[passed]
        environment.update(env or {})
        exports = " ".join("%s=%s" % (k, _quote(v)) for k, v in environment.items())
        command = (
            "stty -g > {d}/before; env -i {exports} TERM=$TERM {binary} {args} {redirect};"
            " code=$?; stty -g > {d}/after; echo $code > {d}/status"
        ).format(d=self.dir, exports=exports, binary=os.path.abspath(BINARY), args=args,
                 redirect=redirect.format(d=self.dir))
        if interactive:
            # A shell with job control, so Ctrl-Z can stop the game and fg bring it back.
            shell = "env -i PATH=$PATH TERM=$TERM PS1='$ ' bash --norc --noprofile -i"
        else:
            # Ctrl-C reaches the whole foreground group: the shell around the game must live on.
            shell = "sh -c " + _quote("trap : INT; " + command + "; exec sleep 600")
        self._tmux("-f", config, "new-session", "-d", "-x", str(width), "-y", str(height), shell)
        if interactive:
            self.text(command)
            self.keys("Enter")

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        # A game stuck past its terminal's hangup (the fault some tests look for) goes too.
        try:
            game = self.game_pid()
        except subprocess.CalledProcessError:
            game = None
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        if game is not None:
            deadline = time.monotonic() + 1.0
            while os.path.exists("/proc/%d" % game) and time.monotonic() < deadline:
                time.sleep(0.02)
            try:
                os.kill(game, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    # Keys
    def keys(self, *names):
        self._tmux("send-keys", "-t", "0", *names)

    def text(self, text):
        self._tmux("send-keys", "-t", "0", "-l", text)

    # What the person sees
    def lines(self, escapes=False):
        args = ["capture-pane", "-t", "0", "-p"] + (["-e"] if escapes else [])
        return self._tmux(*args).split("\n")

    def flags(self):
        alternate, cursor = self._tmux("display", "-p", "-t", "0",
                                       "#{alternate_on} #{cursor_flag}").split()
        return alternate == "1", cursor == "1"

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "0", "-x", str(width), "-y", str(height))

    # The game's process and how it ended
    def game_pid(self):
        shell = self._tmux("display", "-p", "-t", "0", "#{pane_pid}").strip()
        children = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        for pid in children.split():
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if f.read().strip() == "quimble":
                        return int(pid)
            except OSError:
                pass
        return None

    def signal(self, number):
        os.kill(self.game_pid(), number)

    def status(self, timeout=10.0):
        path = os.path.join(self.dir, "status")
        self.wait_for(lambda t: os.path.exists(path) and os.path.getsize(path) > 0, timeout,
                      "the exit")
        with open(path) as f:
            return int(f.read())

    def file(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read()

    def modes_restored(self):
        return self.file("before") == self.file("after")


def colour_of(line, glyph):
    """The foreground colour in effect where glyph first stands in a screen captured with its
    escape sequences (colours carry over from line to line): its number, "RRGGBB" for a 24-bit
    colour, or None."""
    foreground = None
    at = 0
    while at < len(line):
        if line.startswith("\x1b[", at):
            end = at + 2
            while end < len(line) and not line[end].isalpha():
                end += 1
            if line[end:end + 1] == "m":
                parameters = [p for p in line[at + 2:end].split(";")]
                i = 0
                while i < len(parameters):
                    if parameters[i] == "38" and parameters[i + 1:i + 2] == ["2"]:
                        foreground = "%02X%02X%02X" % tuple(int(p) for p in parameters[i + 2:i + 5])
                        i += 5
                        continue
                    if parameters[i] == "38" and i + 2 < len(parameters):
                        foreground = int(parameters[i + 2])
                        i += 3
                        continue
                    if parameters[i] in ("", "0", "39"):
                        foreground = None
                    i += 1
            at = end + 1
            continue
        if line[at] == glyph:
            return foreground
        at += 1
    return None


def _quote(text):
    return "'" + text.replace("'", "'\"'\"'") + "'"


def start_game(terminal, allowance):
    """From the start-up question to the board of the first game."""
    terminal.wait_for_text("Do you want instructions?")
    terminal.text("n")
    allow(terminal, allowance)


def allow(terminal, allowance):
    """From the move-limit screen to the board."""
    terminal.wait_for_text("How many moves will be allowed?")
    terminal.text(str(allowance))
    terminal.keys("Enter")
    terminal.wait_for_text("Moves taken: 0")


def quit_at_the_move_limit(terminal, timeout=10.0):
    """From the start-up question, answered no, to the end: Enter alone at the move limit."""
    terminal.text("n")
    terminal.wait_for_text("How many moves will be allowed?", timeout=timeout)
    terminal.keys("Enter")


def to_the_replay_prompt(screen, timeout=20):
    """From the end of a game to the replay prompt, typing initials where a find asks for them:
    any game a test plays may end in a find by chance."""
    screen.wait_for(lambda s: s.shows("initials:") or s.shows("Press <Enter> to play again"),
                    timeout, "the replay prompt")
    if screen.shows("initials:"):
        screen.text("abc")
        screen.wait_for_text("Press <Enter> to play again", timeout)


def ask_on_the_start_cell(screen, allowance, ask=None):
    """Asks on the start cell of a game begun with start_game: ask() presses Enter and returns
    what the press brought, a clue or "Found it!"; by default row 25 with the option to show
    tones. The beast hides on the start cell one game in 572, and a press there finds it: that
    game is then played out and the next one asked, so a test of a clue is given one."""
    ask = ask or (lambda: enter_for_a_shown_clue(screen))
    for _ in range(3):
        heard = ask()
        if "Found it!" not in heard:
            return heard
        to_the_replay_prompt(screen)
        screen.keys("Enter")
        allow(screen, allowance)
    raise AssertionError("the beast hid on the start cell three games running")


def enter_for_a_shown_clue(screen):
    """Presses Enter; row 25 once it shows the clue's pitch (with the option to show tones) or
    the find."""
    screen.keys("Enter")
    screen.wait_for(lambda s: "Hz" in s.row(25) or "Found it!" in s.row(25),
                    what="the clue's pitch")
    return screen.row(25)


def marker(terminal):
    """Where the "O" stands on the board, as (row, column), 1-based."""
    for row, line in enumerate(terminal.lines()[1:23], start=2):
        column = line.find("O")
        if column >= 0:
            return row, column + 1
    return None


def walk_to(terminal, row, column):
    """Presses one arrow at a time, each once the last one has moved the marker."""
    while True:
        here = marker(terminal)
        if here == (row, column):
            return
        if here[0] != row:
            key, step = ("Up", (here[0] - 1, here[1])) if here[0] > row else \
                ("Down", (here[0] + 1, here[1]))
        else:
            key, step = ("Left", (row, here[1] - 3)) if here[1] > column else \
                ("Right", (row, here[1] + 3))
        terminal.keys(key)
        terminal.wait_for(lambda t: marker(t) == step, what="the marker at %s" % (step,))
