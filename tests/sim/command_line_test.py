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
        # A run killed after the file landed and before the list was saved: the
        # download's mark is still there. A file decoded from page data has none.
        downloads = self.state / "Documents" / "Downloads"
        (downloads / ".unrecorded").mkdir(parents=True)
        (downloads / ".unrecorded" / "kept.pdf").write_text("")
        (downloads / "kept.pdf").write_text("pdf")
        (downloads / "page.bin").write_text("bin")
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
        self.assertFalse((downloads / ".unrecorded").exists())



class Inbox(unittest.TestCase):
    """The inbox's database lives in the state folder; `dump` shows its rows."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="twk-sim-inbox-")
        self.state = pathlib.Path(self.work.name)

    def tearDown(self):
        self.work.cleanup()

    def store(self, rows):
        import sqlite3
        db = sqlite3.connect(self.state / "Tarnwick.sqlite")
        db.executemany("INSERT INTO NotificationEntity (id, title, body, isRead, imageUrl, deepLink, date)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?)", rows)
        db.commit()
        db.close()

    def test_rows_in_the_state_folder_show_and_a_row_link_is_checked_as_any_outside_link(self):
        # A launch that never shows the inbox leaves its database unmade; the
        # first showing makes it with its schema.
        first = run("--state", str(self.state), lines=['{"op":"launch"}'])
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertFalse((self.state / "Tarnwick.sqlite").exists())
        first = run("--state", str(self.state), lines=[
            '{"op":"launch"}', '{"op":"navigate","url":"twk://notification-screen?title=Inbox"}'])
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertTrue((self.state / "Tarnwick.sqlite").is_file())
        self.store([("1", "Older news", "old body", 1, "", "https://example.com/older", 1767225000.0),
                    ("2", "Script link", "never runs", 0, "", "javascript:alert(1)", 1767225500.0)])
        proc = run("--state", str(self.state), lines=[
            '{"op":"launch"}',
            '{"op":"navigate","url":"twk://notification-screen?title=Inbox"}',
            '{"op":"dump"}',
            '{"op":"tap","id":"notificationRow-0"}',
            '{"op":"tap","id":"notificationRow-1"}',
        ])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        out = [json.loads(line) for line in proc.stdout.splitlines()]
        screen = next(o["screen"] for o in out if "screen" in o and "port" not in o)
        self.assertIn("Inbox", screen)
        self.assertLess(screen.index("Script link"), screen.index("Older news"), "newest first")
        after = out[[i for i, o in enumerate(out) if "screen" in o and "port" not in o][0]:]
        consoles = [o["line"] for o in after if o.get("port") == "console"]
        loads = [o["url"] for o in after if o.get("call") == "load"]
        self.assertIn('openUrl: dropped a URL that is not http or https (scheme "javascript")', consoles)
        self.assertNotIn("javascript:alert(1)", loads)
        # The first tap closed the inbox; the second found no row.
        self.assertTrue(any(o.get("error") for o in after), proc.stdout)
        rows = sqlite3_rows(self.state / "Tarnwick.sqlite")
        self.assertEqual(rows, [("1", 1), ("2", 1)])

    def test_a_damaged_database_is_moved_aside_and_the_run_goes_on(self):
        (self.state / "Tarnwick.sqlite").write_bytes(b"x" * 8192)
        proc = run("--state", str(self.state), lines=['{"op":"launch"}',
                                                     '{"op":"navigate","url":"twk://notification-screen"}',
                                                     '{"op":"dump"}'])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        out = [json.loads(line) for line in proc.stdout.splitlines()]
        damaged = [o["line"] for o in out if o.get("port") == "console" and "is damaged" in o.get("line", "")]
        self.assertEqual(len(damaged), 1, proc.stdout)
        self.assertIn("No Notifications", next(o["screen"] for o in out if "screen" in o and "port" not in o))
        aside = [p for p in self.state.iterdir() if p.name.startswith("Tarnwick.sqlite.damaged-")]
        self.assertEqual([p.read_bytes() for p in aside], [b"x" * 8192])


def sqlite3_rows(path):
    import sqlite3
    db = sqlite3.connect(path)
    rows = db.execute("SELECT id, isRead FROM NotificationEntity ORDER BY id").fetchall()
    db.close()
    return rows

if __name__ == "__main__":
    SIM, CONFIG = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
