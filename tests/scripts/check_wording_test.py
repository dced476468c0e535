#!/usr/bin/env python3
"""Checks of scripts/check-wording on a small tree of its own.

    check_wording_test.py CHECK_WORDING

Each case writes one line into one file of a fresh tree and runs the check:
a line in the project's own words passes; one that points at an outside
document fails with one line naming the file and the line.
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = None
# Written in pieces, as in the check itself, so that this file holds none of
# the words the check refuses.
SECTION = "P" + "art"
DOCUMENT = "spe" + "cification"
SHORT = "sp" + "ec"
FILE = "pi" + "ece"

# (file, line, whether the check refuses it)
CASES = [
    ("src/app/Tab.cpp", "// The bar is 50 points high.", False),
    ("src/app/Tab.cpp", "// " + SECTION + " 5.102: the bar is 50 points high.", True),
    ("src/app/Tab.cpp", "// As in " + SECTION + "s 2.203 and 0.2.", True),
    ("tests/app/tab_test.cpp", "// the " + SECTION + "'s own example", True),
    ("docs/ui-runtime.md", "The numbers a " + SECTION + " fixes go in as they are.", True),
    ("README.md", "Written from the " + DOCUMENT.capitalize() + ".", True),
    ("docs/notes.md", "what the " + SHORT + " says", True),
    ("scripts/run", "# see " + FILE + "-03", True),
    ("CMakeLists.txt", "# Parts of the build that tests need", False),
    ("tests/platform/url_test.cpp", "using Parts = Url::Components;", False),
    ("src/ui/Values.h", "// the partial frame, in parts", False),
    ("docs/notes.md", "A specific case, specified by the page.", False),
    # Outside the folders the check reads.
    ("build/generated.h", "// " + SECTION + " 1.1", False),
]


def run(tree):
    return subprocess.run([sys.executable, CHECK, str(tree)], capture_output=True, text=True)


class CheckWording(unittest.TestCase):
    def test_cases(self):
        for path, line, refused in CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as work:
                tree = pathlib.Path(work)
                (tree / "src").mkdir()
                target = tree / path
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_text("first line\n" + line + "\n")
                result = run(tree)
                self.assertEqual(result.returncode, 1 if refused else 0, result.stdout + result.stderr)
                if refused:
                    self.assertEqual(result.stdout.splitlines(), [result.stdout.splitlines()[0]])
                    self.assertTrue(result.stdout.startswith(path + ":2: "), result.stdout)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main(verbosity=2)
