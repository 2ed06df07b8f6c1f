"""A player who cannot see: plays a whole game by what the game says and the tones it plays,
never the screen. The same player plays the terminal (speech-dispatcher's messages) and the
web page (its live region, read through the browser's accessibility tree)."""

import re
import time

import audio


class BlindPlayer:
    def __init__(self, screen, said, capture, test):
        """screen: takes keys and text (never read); said(): every message so far, in order;
        capture: the tones played; test: the TestCase whose checks fail."""
        self.screen, self.said, self.capture, self.test = screen, said, capture, test
        self.heard = 0  # messages already taken in
        self.known = None  # where the marker stands, when nothing has moved it since asked

    def hear(self, text, timeout=15.0):
        """Waits until a message holding `text` is said, after those already heard."""
        deadline = time.monotonic() + timeout
        while True:
            said = self.said()
            for i in range(self.heard, len(said)):
                if text in said[i]:
                    self.heard = i + 1
                    return said[i]
            if time.monotonic() > deadline:
                raise AssertionError("never heard %r; since: %s" % (text, said[self.heard:]))
            time.sleep(0.02)

    def type(self, keys):
        """Types each key once the one before it was said back."""
        for key in keys:
            self.screen.text(key)
            self.test.assertEqual(self.hear(""), key.upper())

    def place(self):
        """Where the marker stands: (row, column) as the game counts them; asked, unless it
        was just heard and nothing has moved the marker since."""
        if self.known is None:
            self.screen.keys("Space")
            row, column = re.fullmatch(r"row (\d+), column (\d+)", self.hear("row ")).groups()
            self.known = int(row), int(column)
        return self.known

    def walk_to(self, row, column):
        """Presses the arrows that lead there, then asks where it stands, until it is there."""
        while True:
            here = self.place()
            if here == (row, column):
                return
            for key in (["Up" if row < here[0] else "Down"] * abs(row - here[0]) +
                        ["Left" if column < here[1] else "Right"] * abs(column - here[1])):
                self.screen.keys(key)
            self.known = None

    def ask(self):
        """Presses Enter and listens: the clue's pitch, or None for the fanfare."""
        since = self.capture.length()
        self.screen.keys("Enter")
        tone = self.capture.next_tone(since)
        self.hear("Moves taken:")
        return None if audio.is_fanfare(tone, self.capture.rate) else tone[2]

    def play_a_whole_game(self):
        """From the first question to the exit notice: a find from the clues, with initials."""
        self.hear("Do you want instructions?")
        self.screen.text("n")
        self.hear("How many moves will be allowed?")
        self.hear("(Enter by itself to quit.)")
        self.type("2000")  # each digit said as it is typed
        self.screen.keys("Enter")
        self.hear("Moves taken: 0 Limit: 2000")
        self.test.assertEqual(self.place(), (22, 1))  # the start cell

        # The search names the screen's cells; the game counts rows from the board's top and
        # columns of three cells.
        (row, column), found = audio.find_the_beast(
            None, self.capture, self.ask, lambda _, r, c: self.walk_to(r - 1, c // 3))
        if not found:
            self.walk_to(row - 1, column // 3)
            self.test.assertIsNone(self.ask(), "no fanfare where the clues put the beast")
        self.test.assertIn("at row %d column %d" % (row - 1, column // 3), self.hear("Found it!"))
        self.hear("Type your 3 initials:")
        self.type("abc")
        self.test.assertIn("by ABC", self.hear("Best score for this series:"))
        self.hear("Press Enter to play again or press Esc to quit.")
        self.screen.keys("Escape")
        self.hear("Thank you for playing QUIMBLE.")


class DeafblindPlayer(BlindPlayer):
    """A player who neither sees nor hears: reads the messages alone, as a braille display
    shows them, each clue's pitch among them ("clue 246 Hz"); never the screen or the sound."""

    def __init__(self, screen, said, test):
        super().__init__(screen, said, None, test)

    def ask(self):
        """Presses Enter and reads: the clue's pitch, or None for the find."""
        self.screen.keys("Enter")
        clue, counted = None, False
        while clue is None or not counted:
            message = self.hear("")
            if "Found it!" in message:
                self.heard -= 1  # read again by the game's end
                return None
            if message.startswith("clue "):
                clue = int(message.split()[1])
            counted = counted or message.startswith("Moves taken:")
        return clue
