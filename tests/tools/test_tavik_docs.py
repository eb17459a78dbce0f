"""tavik's man page and bash completion against the commands its own help
lists, and the completion run by bash."""
import os
import re
import subprocess
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAN = os.path.join(ROOT, "docs", "man", "tavik.1")
COMPLETION = os.path.join(ROOT, "tools", "completion", "tavik")


def help_commands():
    """The first word of each command line of `tavik --help`."""
    out = subprocess.check_output([os.environ["TAVIK"], "--help"]).decode()
    words = [line.split()[0] for line in out.splitlines() if line.startswith("  ") and line.split()]
    return sorted(set(w for w in words if not w.startswith("-")))


def complete(*words):
    script = 'source "$0"; COMP_WORDS=(tavik "$@"); COMP_CWORD=$#; _tavik; printf "%s\\n" "${COMPREPLY[@]}"'
    out = subprocess.check_output(["bash", "-c", script, COMPLETION] + list(words)).decode()
    return sorted(w for w in out.split("\n") if w)


class TavikDocs(unittest.TestCase):
    def test_the_man_page_describes_every_command(self):
        with open(MAN) as f:
            page = f.read()
        for command in help_commands():
            self.assertTrue(re.search(r'^\.(B|BI|BR) "?%s\b' % command, page, re.M), command)

    def test_the_completion_offers_every_command_and_operation(self):
        self.assertEqual(complete(""), help_commands())
        cases = [(["spi", ""], ["config", "disable", "enable", "read", "write"]),
                 (["--board", "1", "eeprom", ""], ["read", "write"]),
                 (["swif", "st"], ["start", "stop"]),
                 (["--board", ""], []),
                 (["-"], ["--board", "--help", "--version"])]
        for words, expected in cases:
            self.assertEqual(complete(*words), expected, words)


if __name__ == "__main__":
    unittest.main()
