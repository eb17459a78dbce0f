"""The man page and the bash completion of qxphy against the command's own
parser, and the completion run by bash as it completes a command line."""
import os
import re
import subprocess
import unittest

from qxphy import cli, registers

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAN = os.path.join(ROOT, "docs", "man", "qxphy.1")
COMPLETION = os.path.join(ROOT, "tools", "completion", "qxphy")


def subcommands(parser):
    action = [a for a in parser._actions if a.__class__.__name__ == "_SubParsersAction"][0]
    return action.choices


def complete(*words):
    """COMPREPLY for the command line `words`, the last one being completed."""
    script = ('source "$0"; COMP_WORDS=(qxphy "$@"); COMP_CWORD=$#; _qxphy; printf "%s\\n" "${COMPREPLY[@]}"')
    out = subprocess.check_output(["bash", "-c", script, COMPLETION] + list(words)).decode()
    return sorted(w for w in out.split("\n") if w)


class ManPage(unittest.TestCase):
    def test_every_command_is_described(self):
        with open(MAN) as f:
            page = f.read()
        self.assertEqual(list(subcommands(cli.build_parser())), cli.COMMANDS)
        for command in cli.COMMANDS:
            self.assertTrue(re.search(r'^\.BI? "?%s\b' % re.escape(command.replace("-", "\\-")), page, re.M),
                            command)

    def test_groff_reads_it_without_a_warning(self):
        try:
            # groff itself, not the module: without a sanitizer's runtime
            # that the sanitizer legs preload into the interpreter.
            env = dict((k, v) for k, v in os.environ.items() if k != "LD_PRELOAD")
            p = subprocess.Popen(["groff", "-man", "-Tutf8", "-ww", "-z", MAN], stderr=subprocess.PIPE, env=env)
        except OSError:
            self.skipTest("no groff")
        err = p.communicate()[1]
        self.assertEqual((p.returncode, err), (0, b""))


class Completion(unittest.TestCase):
    def test_it_knows_the_commands_options_and_modes_the_parser_takes(self):
        self.assertEqual(complete(""), sorted(cli.COMMANDS))
        parsers = subcommands(cli.build_parser())
        for command in ("read", "write", "dump", "status", "watch"):
            offered = set(complete(command, "-"))
            taken = set(s for a in parsers[command]._actions for s in a.option_strings if s.startswith("--"))
            self.assertEqual(offered - taken, set(), command)
            self.assertEqual(taken - offered, set(), command)
        self.assertEqual(complete("advertise", "eth0", "0", ""), sorted(registers.MODE_NAMES))

    def test_lines_as_typed(self):
        cases = [
            (["--sim", "re"], ["read", "reset", "restart-aneg"]),
            (["--s"], ["--sim"]),
            (["mem", ""], ["read", "write"]),
            (["--lpt", "1", "jtag", ""], ["dr", "idcode", "ir"]),
            (["force", "0", "0", "1"], ["100baseT4", "100baseTx-FD", "100baseTx-HD", "10baseT-FD", "10baseT-HD"]),
            (["loopback", "0", "0", "o"], ["off", "on"]),
            (["read", "0", "0", ""], []),
            (["--lpt", ""], []),
        ]
        for words, expected in cases:
            self.assertEqual(complete(*words), expected, words)


if __name__ == "__main__":
    unittest.main()
