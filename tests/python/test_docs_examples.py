"""Runs the examples of docs/module.md on the simulated board, in one session
in the page's order: `pycon` blocks under both interpreters, `pycon2` and
`pycon3` under their own."""
import doctest
import os
import re
import sys
import unittest

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "module.md")
BLOCK = re.compile(r"^```(pycon[23]?)\n(.*?)^```$", re.S | re.M)


def examples():
    with open(PAGE) as page:
        text = page.read()
    mine = "pycon%d" % sys.version_info[0]
    return [body for kind, body in BLOCK.findall(text) if kind in ("pycon", mine)]


class DocsExamples(unittest.TestCase):
    def test_every_example_gives_what_the_page_shows(self):
        blocks = examples()
        self.assertGreater(len(blocks), 12)
        parser = doctest.DocTestParser()
        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
        session = {}
        for number, body in enumerate(blocks):
            test = parser.get_doctest(body, session, "module.md block %d" % number, PAGE, 0)
            runner.run(test, clear_globs=False)
            session = test.globs  # a DocTest works on a copy
        self.assertEqual(runner.summarize(verbose=False).failed, 0)


if __name__ == "__main__":
    unittest.main()
