#!/usr/bin/env python3
"""Nothing of the app is in the scene before the start-up unlock is answered.

    startup_lock_test.py SIM

Runs the scenario runner with the unlock asked at start, asks for something
that stands over the splash in one way per case, and reads the whole scene
(the root view and the layers over it) while the prompt is up and again after
the unlock succeeds: what was asked for is absent first and present after.
What the page raises over the window (its dialogs, a login prompt, the share
sheet, the in-app browser, the print dialog, a toast) and what it hands to
another program (an address for the browser or mail) is read from the
runner's lines instead: none before the unlock, all after it in the order
asked, none at all when the unlock is cancelled.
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
    "regexInternalExternal": {"rules": [{"regex": "^https://shop\\.example\\.org/", "type": "twkExternal"}]},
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

# What the page raises itself, one way per case: the input lines, what is done
# once unlocked, and the output lines (each a subset of one) that must not come
# before the unlock and must come after it, in this order.
RAISED = [
    ("the page's alert", [{"op": "dialog", "kind": "alert", "message": "Private 5: your balance is 500 EUR"}], [],
     [{"port": "presenter", "call": "alert", "message": "Private 5: your balance is 500 EUR"}]),
    ("the page's confirm, which keeps the page waiting",
     [{"op": "dialog", "kind": "confirm", "message": "Pay 500 EUR?"}], [{"op": "alert", "button": "common.ok"}],
     [{"port": "presenter", "call": "alert", "message": "Pay 500 EUR?"},
      {"port": "page", "call": "dialogAnswer", "kind": "confirm", "value": True}]),
    ("the share sheet",
     [{"op": "message", "body": {"action": "share", "url": "https://example.com/statement", "text": "Statement 5"}}],
     [], [{"port": "presenter", "call": "share",
           "items": [{"kind": "url", "value": "https://example.com/statement"},
                     {"kind": "text", "value": "Statement 5"}]}]),
    ("the in-app browser", [{"op": "navigate", "url": "https://example.com/help?loadIn=customTab"}], [],
     [{"port": "presenter", "call": "inAppBrowser", "url": "https://example.com/help?loadIn=customTab"}]),
    ("the print dialog", [{"op": "message", "name": "printListener", "body": "print"}], [],
     [{"port": "printing", "call": "print", "url": "https://example.com/"}]),
    ("the login prompt of a server, which keeps its request waiting", [{"op": "challenge", "host": "example.com"}],
     [{"op": "alert", "button": "OK", "fields": ["owner", "pw"]}],
     [{"port": "presenter", "call": "alert", "origin": "https://example.com"},
      {"port": "webView", "call": "challengeAnswer", "disposition": "useCredential", "user": "owner"}]),
    # Nothing listens at port 9: the download fails at once, its toast shown.
    ("the toast of a file the page shares",
     [{"op": "message", "body": {"action": "share", "type": "file", "url": "http://127.0.0.1:9/statement.pdf"}}], [],
     [{"port": "toast", "call": "show", "message": "Please wait downloading file to share.."}]),
    ("the offline toast", [{"op": "connectivity", "connected": False}], [],
     [{"port": "toast", "call": "show", "message": "Please check your network connection"}]),
    ("the page's window.open of a site the rules send to the browser, with no press",
     [{"op": "navigate", "url": "https://shop.example.org/", "targetMainFrame": None, "gesture": False}], [],
     [{"port": "system", "call": "openExternal", "url": "https://shop.example.org/"}]),
    ("a mail link the page follows by itself",
     [{"op": "navigate", "url": "mailto:owner@example.com", "gesture": False}], [],
     [{"port": "system", "call": "openExternal", "url": "mailto:owner@example.com"}]),
    ("several, in the order asked",
     [{"op": "message", "body": {"action": "share", "text": "Statement 5"}},
      {"op": "dialog", "kind": "alert", "message": "Private 5"},
      {"op": "navigate", "url": "https://example.com/help?loadIn=customTab"}], [],
     [{"port": "presenter", "call": "share"}, {"port": "presenter", "call": "alert", "message": "Private 5"},
      {"port": "presenter", "call": "inAppBrowser"}]),
]

RAISED_LINES = ({"port": "presenter"}, {"port": "printing"}, {"port": "page", "call": "dialogAnswer", "kind": "confirm"},
                {"port": "webView", "call": "challengeAnswer"}, {"port": "toast"},
                {"port": "system", "call": "openExternal"}, {"port": "preview"})
# What shows or leaves the app of what the page raised.
SHOWN_LINES = ({"port": "presenter"}, {"port": "printing"}, {"port": "toast"},
               {"port": "system", "call": "openExternal"}, {"port": "preview"})


def run(lines):
    """The output lines of one run of the runner over `lines`, as objects."""
    with tempfile.TemporaryDirectory(prefix="twk-sim-lock-") as work:
        config = pathlib.Path(work) / "config.json"
        config.write_text(json.dumps(CONFIG))
        done = subprocess.run([SIM, "--config", str(config)], input="".join(json.dumps(l) + "\n" for l in lines),
                              capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(done.stderr)
    return [json.loads(l) for l in done.stdout.splitlines()]


def matches(line, subset):
    return all(line.get(key) == value for key, value in subset.items())


def scenes(lines):
    """The scene dumps of one run of the runner over `lines`."""
    return [line["screen"] for line in run(lines) if "screen" in line and "port" not in line]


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

    def test_what_the_page_raises_waits_for_the_unlock(self):
        start = [{"op": "launch"}, {"op": "loaded", "url": "https://example.com/"}]
        for how, asks, answers, shown in RAISED:
            with self.subTest(how):
                out = run(start + asks + [{"op": "advance", "seconds": 2}, {"op": "dump"},
                                          {"op": "answer", "prompt": "biometric", "value": "success"},
                                          {"op": "advance", "seconds": 2}] + answers)
                mark = next(i for i, line in enumerate(out) if "screen" in line and "port" not in line)
                locked, unlocked = out[:mark], out[mark:]
                self.assertIn("SplashScreen", out[mark]["screen"])
                for line in locked:
                    self.assertFalse(any(matches(line, raised) for raised in RAISED_LINES),
                                     f"shown or answered before the unlock: {line}")
                seen = [next((i for i, line in enumerate(unlocked) if matches(line, want)), None) for want in shown]
                self.assertNotIn(None, seen, f"not shown after the unlock: {shown}")
                self.assertEqual(seen, sorted(seen), "shown out of the order asked")

    def test_what_the_page_raised_goes_unshown_with_a_cancelled_unlock(self):
        asks = [ask for _, case, _, _ in RAISED for ask in case]
        out = run([{"op": "launch"}, {"op": "loaded", "url": "https://example.com/"}] + asks +
                  [{"op": "answer", "prompt": "biometric", "value": "userCancel"}, {"op": "advance", "seconds": 5}])
        self.assertTrue(any(matches(line, {"port": "process", "call": "exit"}) for line in out))
        shown = [line for line in out if any(matches(line, kind) for kind in SHOWN_LINES)]
        self.assertEqual(shown, [])


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
