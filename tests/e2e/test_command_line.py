"""The command line without a terminal: --help and --version answer and exit 0, anything else
is one line of error and the usage on standard error, and status 2."""

import os
import subprocess
import unittest

from terminal import BINARY


def run(*arguments):
    return subprocess.run([os.path.abspath(BINARY)] + list(arguments), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=10,
                          env={"PATH": os.environ["PATH"], "TERM": "dumb"})


class CommandLine(unittest.TestCase):
    def test_help_says_what_the_game_is_its_keys_and_exit_statuses(self):
        for option in ("--help", "-h"):
            with self.subTest(option):
                result = run(option)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                text = result.stdout.decode()
                self.assertTrue(text.startswith("Usage: quimble [OPTION]...\n"))
                for part in ("arrow keys", "Enter", "Esc", "Ctrl-C", "--version", "--show-tones",
                             "Exit status:", "130", "quimble(6)"):
                    self.assertIn(part, text)

    def test_version(self):
        result = run("--version")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode().splitlines()[0], "quimble 1.0")
        self.assertEqual(result.stderr, b"")

    def test_anything_else_is_an_error_with_the_usage(self):
        for arguments, said in ((["--colour"], "unrecognized option '--colour'"),
                                (["-x"], "unrecognized option '-x'"),
                                (["board"], "unexpected argument 'board'"),
                                (["--\x1b]2;x\x07"], "unrecognized option '--\\x1b]2;x\\x07'")):
            with self.subTest(arguments):
                result = run(*arguments)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                lines = result.stderr.decode().splitlines()
                self.assertEqual(lines[0], "quimble: " + said)
                self.assertEqual(lines[1], "Usage: quimble [OPTION]...")
                self.assertNotIn(b"\x1b", result.stderr)

    def test_help_first_wins_over_a_bad_option_after_it(self):
        self.assertEqual(run("--help", "--nonsense").returncode, 0)


if __name__ == "__main__":
    unittest.main()
