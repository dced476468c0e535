#!/usr/bin/env python3
"""Checks of the scenario runner's command line and state folder.

    command_line_test.py SIM CONFIG

The scenarios (run_scenarios.py) feed standard input only; these start the
runner with --state, and start two at once.
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SIM = CONFIG = None


def run(*args, lines=()):
    return subprocess.run([SIM, "--config", CONFIG, *args], input="".join(l + "\n" for l in lines),
                          capture_output=True, text=True, timeout=60)


def defaults_of(stdout):
    for line in stdout.splitlines():
        value = json.loads(line)
        if "defaults" in value:
            return value["defaults"]
    return None


class StateFolder(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="twk-sim-state-")
        self.state = pathlib.Path(self.work.name) / "state"

    def tearDown(self):
        self.work.cleanup()

    def test_a_state_that_is_no_folder_is_a_usage_error(self):
        not_a_folder = pathlib.Path(self.work.name) / "file"
        not_a_folder.write_text("x")
        for state in (not_a_folder, not_a_folder / "below"):
            with self.subTest(state=str(state)):
                proc = run("--state", str(state), lines=['{"op":"launch"}'])
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(proc.stdout, "")
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertIn(str(state), proc.stderr)

    def test_a_second_run_on_the_same_state_is_refused_while_the_first_runs(self):
        with subprocess.Popen([SIM, "--config", CONFIG, "--state", str(self.state)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as first:
            try:
                first.stdin.write('{"op":"launch"}\n')
                first.stdin.flush()
                self.assertTrue(first.stdout.readline(), "the first run answered")  # it holds the folder now
                second = run("--state", str(self.state), lines=['{"op":"launch"}'])
                self.assertEqual(second.returncode, 1)
                self.assertEqual(second.stdout, "")
                self.assertEqual(second.stderr, f"tarnwick-sim: {self.state} is in use by another instance\n")
            finally:
                first.stdin.close()
                first.stdout.read()
                self.assertEqual(first.wait(timeout=60), 0, first.stderr.read())
        self.assertEqual(run("--state", str(self.state), lines=['{"op":"launch"}']).returncode, 0,
                         "the folder is free once the first run has ended")

    def test_a_downloaded_file_without_its_entry_is_entered_and_kept_across_runs(self):
        # A run killed after the file landed and before the list was saved.
        downloads = self.state / "Documents" / "Downloads"
        downloads.mkdir(parents=True)
        (downloads / "kept.pdf").write_text("pdf")
        os.utime(downloads / "kept.pdf", (1800000000, 1800000000))
        # The page ends the app before any time passes: the entry is saved first.
        proc = run("--state", str(self.state), lines=['{"op":"launch"}', '{"op":"message","body":{"action":"closeApp"}}'])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn('"call":"exit"', proc.stdout)
        proc = run("--state", str(self.state), lines=['{"op":"defaults"}'])
        self.assertEqual(defaults_of(proc.stdout).get("saveDownloadFilesData"),
                         [{"fileName": "kept.pdf", "time": {"$date": 1800000000.0}}])
        leftovers = sorted(p.name for p in self.state.iterdir() if ".tmp-" in p.name)
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    SIM, CONFIG = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
