#!/usr/bin/env python3
"""Checks of the scenario runner's command line and state folder.

    command_line_test.py SIM CONFIG

The scenarios (run_scenarios.py) feed standard input only; these start the
runner with --state, and start two at once.
"""
import functools
import http.server
import json
import os
import pathlib
import queue
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest

SIM = CONFIG = None


def run(*args, lines=(), config=None):
    return subprocess.run([SIM, "--config", config or CONFIG, *args], input="".join(l + "\n" for l in lines),
                          capture_output=True, text=True, timeout=60)


# A configuration with onboarding and downloads.
ONBOARDING_CONFIG = str(pathlib.Path(__file__).parent / "scenarios" / "root_flow.config.json")


# The keys of the save number and of the digest of the file a save replaced, in the settings file and its copy;
# never settings.
SAVE_NUMBER = "$saveNumber"
REPLACES = "$replaces"


def settings_in(file):
    """The settings a settings file holds, without what the store keeps beside them."""
    settings = json.loads(pathlib.Path(file).read_text())
    settings.pop(SAVE_NUMBER, None)
    settings.pop(REPLACES, None)
    return settings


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


class FileServer:
    """Serves a folder over HTTP on a free loopback port."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=str(folder))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def screen_of(stdout):
    return next(o["screen"] for o in map(json.loads, stdout.splitlines()) if "screen" in o and "port" not in o)


def console_lines(stdout):
    return [o["line"] for o in map(json.loads, stdout.splitlines()) if o.get("port") == "console"]


def download_line(url):
    return json.dumps({"op": "message", "body": {"action": "downloadFile", "downloadUrl": url}})


BLOB_LINE = json.dumps({"op": "message", "body": {"action": "downloadBlob", "data":
                                                  "data:application/octet-stream;base64,aGk=", "filename": "page.bin"}})


class ServedFiles(unittest.TestCase):
    """A file served over loopback HTTP and a state folder to download it into."""

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="twk-sim-downloads-")
        self.addCleanup(self.work.cleanup)
        self.root = pathlib.Path(self.work.name)
        self.state = self.root / "state"
        self.site = self.root / "site"
        self.site.mkdir()
        (self.site / "report.pdf").write_bytes(b"%PDF" + b"r" * 256 * 1024)
        self.server = FileServer(self.site)
        self.addCleanup(self.server.close)

    def downloads(self):
        return self.state / "Documents" / "Downloads"

    def downloaded(self):
        folder = self.downloads()
        return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


class Downloads(ServedFiles):
    """Downloads into a state folder, across runs."""

    def first_run(self):
        """Onboarding skipped, a download, page data and a file put there by hand; what the settings then hold."""
        first = run("--state", str(self.state), config=ONBOARDING_CONFIG, lines=[
            '{"op":"launch"}', '{"op":"advance","seconds":3}', '{"op":"tap","text":"Skip"}',
            '{"op":"loaded","url":"https://example.com/","progress":1.0}', BLOB_LINE,
            download_line(self.server.base + "/report.pdf")])
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn('"screen":"ONBOARDING_SCREEN"', first.stdout)
        (self.downloads() / "by-hand.txt").write_text("put there")
        before = defaults_of(run("--state", str(self.state), lines=['{"op":"defaults"}']).stdout)
        self.assertEqual([e["fileName"] for e in before["saveDownloadFilesData"]], ["report.pdf"])
        return before

    def look_and_end(self, end):
        """A start on which the user looks at the page and nothing changes, ended by `end` (a signal, or none
        for the end of the input); its console lines."""
        with subprocess.Popen([SIM, "--config", ONBOARDING_CONFIG, "--state", str(self.state)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              text=True) as proc:
            lines = queue.Queue()
            threading.Thread(target=lambda: [lines.put(line) for line in proc.stdout], daemon=True).start()
            try:
                proc.stdin.write('{"op":"launch"}\n{"op":"advance","seconds":3}\n'
                                 '{"op":"loaded","url":"https://example.com/","progress":1.0}\n{"op":"dump"}\n')
                proc.stdin.flush()
                seen = read_until(lines, lambda o: "screen" in o and "port" not in o)
                if end is None:
                    proc.stdin.close()
                else:
                    proc.send_signal(end)
                proc.wait(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
        self.assertIn("MAIN_SCREEN", seen)
        return console_lines(seen)

    def assert_everything_comes_back(self, before):
        """A start that finds the settings `before` and shows them; what it says of the settings."""
        proc = run("--state", str(self.state), config=ONBOARDING_CONFIG, lines=[
            '{"op":"defaults"}', '{"op":"launch"}', '{"op":"advance","seconds":3}',
            '{"op":"navigate","url":"twk://download-screen"}', '{"op":"dump"}'])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(defaults_of(proc.stdout), before, "the whole settings come back")
        self.assertIn('"screen":"MAIN_SCREEN"', proc.stdout)
        self.assertNotIn('"screen":"ONBOARDING_SCREEN"', proc.stdout, "onboarding is not shown again")
        screen = screen_of(proc.stdout)
        self.assertIn("report.pdf", screen)
        self.assertNotIn("No Download File", screen)
        self.assertNotIn("page.bin", screen)
        self.assertNotIn("by-hand.txt", screen)
        return [line for line in console_lines(proc.stdout) if line.startswith("UserDefaults:")]

    def test_a_damaged_settings_file_gives_back_every_download_it_listed_and_nothing_else(self):
        # What is done to the settings file (or its copy) between two runs; what is then set aside, and the
        # line the next start says.
        def copy_replaced_by_a_folder(f):
            copy = f.with_name("defaults.json.last-good")
            copy.unlink()
            copy.mkdir()
            (copy / "inside").write_text("kept")

        damaged = "defaults.json is not a valid settings file; moved it to "
        damages = {
            "cut short": (lambda f: os.truncate(f, os.path.getsize(f) // 2), "defaults.json.corrupt-1", damaged),
            "cut to 20 bytes": (lambda f: os.truncate(f, 20), "defaults.json.corrupt-1", damaged),
            "filled with bytes": (lambda f: f.write_bytes(bytes((i * 151 + 7) % 256 for i in range(4096))),
                                  "defaults.json.corrupt-1", damaged),
            "emptied": (lambda f: f.write_bytes(b""), "defaults.json.corrupt-1", damaged),
            "replaced by a folder": (lambda f: (f.unlink(), f.mkdir()), "defaults.json.corrupt-1", damaged),
            "removed, its copy left": (lambda f: f.unlink(), None,
                                       "defaults.json is missing; started with its last good copy "),
            "its copy replaced by a folder": (copy_replaced_by_a_folder, "defaults.json.last-good.corrupt-1",
                                              "defaults.json.last-good is not a valid settings file; moved it to "),
        }
        # How the start after the damage, which changes nothing, ends.
        ends = {"the input's end": None, "SIGTERM": signal.SIGTERM, "SIGKILL": signal.SIGKILL}
        for damage, (apply, aside, says) in damages.items():
            for end, signal_number in ends.items():
                with self.subTest(damage=damage, end=end):
                    shutil.rmtree(self.state, ignore_errors=True)
                    before = self.first_run()
                    apply(self.state / "defaults.json")

                    said = [line for line in self.look_and_end(signal_number) if line.startswith("UserDefaults:")]
                    self.assertEqual(len(said), 1, said)
                    self.assertIn(says, said[0])
                    if aside:
                        self.assertTrue((self.state / aside).exists())
                    # The start after it finds everything, and says nothing of the settings.
                    self.assertEqual(self.assert_everything_comes_back(before), [])

    def test_a_download_removed_by_hand_from_the_settings_stays_removed_whatever_touched_their_copy(self):
        # What is done to the settings' copy after the hand edit; each once made the copy look newer than the
        # edit, and the start took it.
        def hard_link(copy):
            os.link(copy, copy.with_name("linked"))

        def round_trip(copy):
            shutil.copy2(copy, copy.with_name("elsewhere"))
            shutil.copy2(copy.with_name("elsewhere"), copy)

        def backup_restored(copy):
            archive = self.root / "backup.tar"
            with tarfile.open(archive, "w") as tar:
                tar.add(self.state, arcname="state")
            with tarfile.open(archive) as tar:
                tar.extractall(self.root, filter="tar")

        touches = {
            "chmod": lambda copy: os.chmod(copy, 0o644),
            "chown to the same owner": lambda copy: os.chown(copy, os.getuid(), os.getgid()),
            "touch": lambda copy: os.utime(copy),
            "a hard link made": hard_link,
            "a cp -p round trip": round_trip,
            "a backup of the folder restored over it": backup_restored,
        }
        edits = {
            "its save number kept": lambda settings: settings,
            "its save number taken out": lambda settings: {k: v for k, v in settings.items() if k != SAVE_NUMBER},
            "its save number lowered": lambda settings: {**settings, SAVE_NUMBER: settings[SAVE_NUMBER] - 1},
        }
        for edit, edited in edits.items():
            for touch, apply in touches.items():
                with self.subTest(edit=edit, touch=touch):
                    shutil.rmtree(self.state, ignore_errors=True)
                    before = self.first_run()
                    settings = json.loads((self.state / "defaults.json").read_text())
                    settings["saveDownloadFilesData"] = []
                    (self.state / "defaults.json").write_text(json.dumps(edited(settings), indent=4))
                    apply(self.state / "defaults.json.last-good")

                    proc = run("--state", str(self.state), config=ONBOARDING_CONFIG, lines=[
                        '{"op":"defaults"}', '{"op":"launch"}', '{"op":"advance","seconds":3}',
                        '{"op":"navigate","url":"twk://download-screen"}', '{"op":"dump"}'])
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                    self.assertEqual(defaults_of(proc.stdout), {**before, "saveDownloadFilesData": []})
                    self.assertNotIn("report.pdf", screen_of(proc.stdout), "the removed download came back")
                    self.assertEqual([l for l in console_lines(proc.stdout) if l.startswith("UserDefaults:")], [])

    def test_a_change_that_reached_only_the_settings_copy_is_kept(self):
        # The disk fills between the two writes of a save: Skip is pressed, the
        # copy takes it, the settings file (its temporary name taken) does not.
        # What the file held before, and its copy: as a save left them, as an
        # older version left the file (no number, no copy), or with its number
        # set to the largest one by hand.
        def as_saved(listed, number):
            return json.dumps({**listed, SAVE_NUMBER: number}), json.dumps({**listed, SAVE_NUMBER: number})

        starts = {
            "as a save left them": as_saved,
            "the file an older version's": lambda listed, number: (json.dumps(listed), None),
            "the file's number the largest one": lambda listed, number: (
                json.dumps({**listed, SAVE_NUMBER: 2 ** 64 - 1}), json.dumps({**listed, SAVE_NUMBER: number})),
        }
        for start, texts in starts.items():
            with self.subTest(start=start):
                shutil.rmtree(self.state, ignore_errors=True)
                before = self.first_run()
                # As the download left it, before onboarding was seen.
                listed = {"saveDownloadFilesData": before["saveDownloadFilesData"]}
                number = json.loads((self.state / "defaults.json").read_text())[SAVE_NUMBER]
                file_text, copy_text = texts(listed, number)
                (self.state / "defaults.json").write_text(file_text)
                if copy_text is None:
                    (self.state / "defaults.json.last-good").unlink()
                else:
                    (self.state / "defaults.json.last-good").write_text(copy_text)
                with subprocess.Popen([SIM, "--config", ONBOARDING_CONFIG, "--state", str(self.state)],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      text=True) as proc:
                    blocker = self.state / f"defaults.json.tmp-{proc.pid}"
                    proc.stdin.write('{"op":"defaults"}\n')
                    proc.stdin.flush()
                    self.assertEqual(json.loads(proc.stdout.readline())["defaults"], listed)
                    blocker.mkdir()
                    out, _ = proc.communicate('{"op":"launch"}\n{"op":"advance","seconds":3}\n'
                                              '{"op":"tap","text":"Skip"}\n{"op":"advance","seconds":3}\n',
                                              timeout=60)
                self.assertIn('"screen":"ONBOARDING_SCREEN"', out)
                self.assertTrue(any("could not save settings" in line for line in console_lines(out)), out)
                blocker.rmdir()
                self.assertEqual(settings_in(self.state / "defaults.json"), listed)
                self.assertEqual(settings_in(self.state / "defaults.json.last-good"), before)

                self.assertEqual(self.assert_everything_comes_back(before), [
                    f"UserDefaults: {self.state / 'defaults.json'} missed the last save; started with its last good "
                    f"copy {self.state / 'defaults.json.last-good'}"])
                self.assertEqual(settings_in(self.state / "defaults.json"), before, "the file is written back")

def can_mount():
    return hasattr(os, "geteuid") and os.geteuid() == 0 and shutil.which("mount") is not None


@unittest.skipUnless(can_mount(), "mounting a small file system needs root")
class FullDisks(ServedFiles):
    """The state's folders on small file systems mounted for the test."""

    def mount_small(self, folder, size):
        folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", str(folder)], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], check=False)

    def fill(self, folder):
        filler = folder / "filler"
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o600)
        try:
            while os.write(fd, b"f" * 4096) > 0:
                pass
        except OSError:
            pass
        finally:
            os.close(fd)
        return filler

    def test_a_download_whose_entry_could_not_be_saved_is_listed_after_a_kill(self):
        # The settings on a full disk, the files elsewhere: the file lands, its
        # entry stays in memory. Space comes back, then the process is killed.
        self.mount_small(self.state, "64k")
        elsewhere = self.root / "elsewhere"
        (elsewhere / "Documents").mkdir(parents=True)
        (elsewhere / "tmp").mkdir()
        (self.state / "Documents").symlink_to(elsewhere / "Documents")
        (self.state / "tmp").symlink_to(elsewhere / "tmp")
        filler = self.fill(self.state)
        proc = subprocess.Popen([SIM, "--config", CONFIG, "--state", str(self.state)], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(line) for line in proc.stdout], daemon=True).start()
        try:
            proc.stdin.write('{"op":"launch"}\n' + download_line(self.server.base + "/report.pdf") + "\n")
            proc.stdin.flush()
            seen = read_until(lines, lambda o: o.get("port") == "toast")
            self.assertIn("File Downloaded in App Directory", seen)
            self.assertIn("No space left on device", seen)
            filler.unlink()
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=60)
        finally:
            proc.kill()
            proc.wait()
            proc.stdin.close()
            proc.stdout.close()
        proc = run("--state", str(self.state), lines=['{"op":"launch"}', '{"op":"defaults"}'])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual([e["fileName"] for e in defaults_of(proc.stdout).get("saveDownloadFilesData", [])],
                         ["report.pdf"])

    def test_a_full_disk_fails_the_download_saying_so(self):
        url = self.server.base + "/report.pdf"
        cases = {
            # Less free than the loader keeps free: it refuses the transfer.
            "the transfers' disk": ("tmp", [f"Download failed: not enough free space for the download (", url]),
            # A downloads folder on a disk of its own: the copy into it runs out of room.
            "the downloads' disk": ("Documents/Downloads", ["Error saving file: No space left on device"]),
        }
        for where, (folder, parts) in cases.items():
            with self.subTest(where=where):
                self.state = self.root / where.replace(" ", "-").replace("'", "")
                self.mount_small(self.state / folder, "128k")
                proc = run("--state", str(self.state), lines=['{"op":"launch"}', download_line(url),
                                                               '{"op":"defaults"}'])
                self.assertEqual(proc.returncode, 0, proc.stderr)
                failed = [line for line in console_lines(proc.stdout) if all(p in line for p in parts)]
                self.assertEqual(len(failed), 1, console_lines(proc.stdout))
                self.assertNotIn('"toast"', proc.stdout)
                self.assertEqual(self.downloaded(), [])


def read_until(lines, done, seconds=60):
    """The lines of the queue `lines` up to and including the first one `done` takes."""
    seen = ""
    end = time.monotonic() + seconds
    while True:
        try:
            line = lines.get(timeout=max(0.001, end - time.monotonic()))
        except queue.Empty:
            raise AssertionError("not seen in time: " + seen)
        seen += line
        if done(json.loads(line)):
            return seen


def sqlite3_rows(path):
    import sqlite3
    db = sqlite3.connect(path)
    rows = db.execute("SELECT id, isRead FROM NotificationEntity ORDER BY id").fetchall()
    db.close()
    return rows

if __name__ == "__main__":
    SIM, CONFIG = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
