#!/usr/bin/env python3
"""The page's biometric secret never reaches a file or an output line.

    biometric_secret_test.py SIM

Runs the scenario runner with a state folder, has the page save its secret,
read it back behind the prompt and check the status, then reads every file
the run left in the state folder, its standard output and its standard error.
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

SIM = None
SECRET = "s3cr3t-0f-the-page-9d41"

CONFIG = {
    "launchUrl": "https://example.com/",
    "biometricAuth": {"enable": True, "enableDomainWhitelisting": True, "whiteListDomains": ["example.com"]},
}


class SecretNeverWritten(unittest.TestCase):
    def test_save_show_and_status_leave_no_trace(self):
        with tempfile.TemporaryDirectory(prefix="twk-sim-secret-") as work:
            work = pathlib.Path(work)
            config = work / "config.json"
            config.write_text(json.dumps(CONFIG))
            state = work / "state"
            lines = [
                {"op": "launch"},
                {"op": "loaded", "url": "https://example.com/"},
                {"op": "message", "body": {"action": "saveBiometricSecret", "secret": SECRET}},
                {"op": "message", "body": {"action": "showBiometric"}},
                {"op": "answer", "prompt": "biometric", "value": "success"},
                {"op": "message", "body": {"action": "checkBiometricStatus"}},
                {"op": "advance", "seconds": 5},
                {"op": "defaults"},
            ]
            run = subprocess.run([SIM, "--config", str(config), "--state", str(state)],
                                 input="".join(json.dumps(l) + "\n" for l in lines),
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual(run.returncode, 0, run.stderr)
            replies = [json.loads(l)["data"] for l in run.stdout.splitlines()
                       if json.loads(l).get("call") == "reply"]
            # The round trip worked: saved, given back (hidden in the output), counted.
            self.assertIn({"isSuccess": True, "type": "saveBiometricSecret"}, replies)
            self.assertIn({"isSuccess": True, "type": "showBiometric", "secret": "<hidden>"}, replies)
            self.assertTrue(any(r.get("hasSecret") is True for r in replies), replies)

            self.assertNotIn(SECRET, run.stdout)
            self.assertNotIn(SECRET, run.stderr)
            files = [p for p in state.rglob("*") if p.is_file()]
            for path in files:
                self.assertNotIn(SECRET.encode(), path.read_bytes(), path)


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
