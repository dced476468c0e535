#!/usr/bin/env python3
"""Nothing of the app is in the scene before the start-up unlock is answered.

    startup_lock_test.py SIM

Runs the scenario runner with the unlock asked at start, asks for something
that stands over the splash in one way per case, and reads the whole scene
(the root view and the layers over it) while the prompt is up and again after
the unlock succeeds: what was asked for is absent first and present after.
"""
import json
import subprocess
import sys
import tempfile
import pathlib
import unittest

SIM = None

CONFIG = {
    "launchUrl": "https://example.com/",
    "splashTiming": 1,
    "biometricAuth": {"enable": True, "showOnLoad": True},
    "downloadFileManager": {"enable": True},
    "appShortcuts": [{"label": "Files", "url": "twk://download-screen?title=Private%20Files"}],
}

# Each way of asking: the input lines, and what of it the scene shows once unlocked.
CASES = [
    ("a clicked notification's deep link",
     [{"op": "push", "payload": {"aps": {"alert": {"title": "Private 5", "body": "your balance is 500 EUR"}},
                                 "deepLink": "twk://notification-screen"}}],
     ['Text "Private 5"', 'Text "your balance is 500 EUR"']),
    ("a quick action", [{"op": "shortcut", "type": "Files"}], ['Text "Private Files"']),
    ("the page's pop-up window", [{"op": "window", "url": "https://example.com/statement"}], ["[popupWebView]"]),
    ("the page's window",
     [{"op": "message", "body": {"action": "openNewWindow", "data": "{\"openUrl\":\"https://pay.example.net/\"}"}}],
     ["NewWindow"]),
]


def scenes(lines):
    """The scene dumps of one run of the runner over `lines`."""
    with tempfile.TemporaryDirectory(prefix="twk-sim-lock-") as work:
        config = pathlib.Path(work) / "config.json"
        config.write_text(json.dumps(CONFIG))
        run = subprocess.run([SIM, "--config", str(config)], input="".join(json.dumps(l) + "\n" for l in lines),
                             capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        raise AssertionError(run.stderr)
    return [json.loads(l)["screen"] for l in run.stdout.splitlines() if '"screen"' in l and "port" not in json.loads(l)]


class StartupLock(unittest.TestCase):
    def test_what_is_asked_for_waits_for_the_unlock(self):
        for how, asks, shown in CASES:
            with self.subTest(how):
                locked, unlocked = scenes([{"op": "launch"}, {"op": "loaded", "url": "https://example.com/"}] + asks +
                                          [{"op": "advance", "seconds": 2}, {"op": "dump"},
                                           {"op": "answer", "prompt": "biometric", "value": "success"},
                                           {"op": "advance", "seconds": 2}, {"op": "dump"}])
                self.assertIn("SplashScreen", locked)
                for text in shown:
                    self.assertNotIn(text, locked, "shown before the unlock")
                    self.assertIn(text, unlocked, "not shown after the unlock")


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
