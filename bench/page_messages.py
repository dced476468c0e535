#!/usr/bin/env python3
"""What large page messages cost the desktop app: peak memory and the main loop.

    python3 bench/page_messages.py [--build build] [--case cross|blob|share ...]

Starts the app on the demo site (loopback fixture server) as a returning user,
once per case, with a global script on the start page that asks for the device
information every 100 ms from the start (a ping) and, after one second, strikes:
- cross: a frame of another origin (a data: page) posts 30 messages of 60 MiB;
- blob:  the page posts 10 "downloadBlob" actions of a 60 MiB data URL;
- share: the page posts one "share" action with a text of 60 MiB.
Each case ends once 20 pings sent after the strike have been answered (or
after 150 s). Printed per case: the app's peak resident memory (VmHWM of its
own process), the longest time a ping waited for its answer (how long the
app's main loop, which answers them, could not), and how long after the strike
the page's pings were answered again. Without a display it runs itself under
xvfb-run. Run by hand; not a test.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup  # noqa: E402  (the same fixture server and app set-up)

LIMIT_SECONDS = 150.0
MIB = 1024 * 1024

STRIKES = {
    "cross": """
      var frame = document.createElement('iframe');
      frame.src = 'data:text/html,' + encodeURIComponent('<script>' +
        'var big = "A".repeat(60 * 1048576 - 64);' +
        'for (var i = 0; i < 30; i++)' +
        '  window.webkit.messageHandlers.tarnwickInterface.postMessage({action: "deviceInfo", pad: big});' +
        'parent.postMessage("struck", "*");' +
        '<' + '/script>');
      window.addEventListener('message', function (e) { if (e.data === 'struck') struck(); });
      document.body.appendChild(frame);""",
    "blob": """
      var data = 'data:text/plain;base64,' + 'QUFB'.repeat((60 * 1048576 - 64) / 4);
      for (var i = 0; i < 10; i++)
        window.webkit.messageHandlers.tarnwickInterface.postMessage(
          {action: 'downloadBlob', data: data, filename: 'big' + i + '.txt'});
      struck();""",
    "share": """
      window.webkit.messageHandlers.tarnwickInterface.postMessage(
        {action: 'share', text: 'A'.repeat(60 * 1048576 - 64)});
      struck();""",
}

SCRIPT = """(function () {
  if (window.top !== window || location.pathname !== '/index.html') return;
  var report = function (fact) { return fetch('/report', {method: 'POST', body: JSON.stringify(fact)}); };
  var sent = [], longest = 0, struckAt = 0, firstAfter = 0, after = 0, done = false;
  window.tarnwickReport = function (data) {
    if (!data || data.reqType !== 'deviceInfo' || !sent.length) return;
    var at = sent.shift(), now = performance.now();
    longest = Math.max(longest, now - at);
    if (struckAt && at >= struckAt) {
      if (!firstAfter) firstAfter = now;
      if (++after === 20 && !done) {
        done = true;
        report({tag: '@TAG@', event: 'done', longestMs: longest, answeredAfterMs: firstAfter - struckAt});
      }
    }
  };
  var struck = function () { struckAt = performance.now(); report({tag: '@TAG@', event: 'struck'}); };
  setInterval(function () {
    if (done) return;
    // A ping still waiting counts as waiting until now.
    if (sent.length) longest = Math.max(longest, performance.now() - sent[0]);
    sent.push(performance.now());
    window.webkit.messageHandlers.tarnwickInterface.postMessage({action: 'deviceInfo'});
  }, 100);
  setTimeout(function () { @STRIKE@ }, 1000);
})();"""


def facts(report_file, tag):
    out = {}
    if os.path.exists(report_file):
        with open(report_file) as lines:
            for line in lines:
                fact = json.loads(line)
                if fact.get("tag") == tag:
                    out[fact.get("event")] = fact
    return out


def run_case(bench, case):
    tag = f"{case}-{time.time()}"
    folder = tempfile.mkdtemp(dir=bench.work)
    command = bench.command("tarnwick", folder, tag)
    script = SCRIPT.replace("@TAG@", tag).replace("@STRIKE@", STRIKES[case])
    startup.edit_config(folder, lambda config: config.update(globalJsString=script))
    env = startup.app_environment(folder)
    log_name = os.path.join(folder, "output.log")
    with open(log_name, "w") as log:
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.time() + LIMIT_SECONDS
        seen = {}
        while time.time() < deadline and process.poll() is None and "done" not in seen:
            seen = facts(bench.report, tag)
            time.sleep(0.05)
        peak = startup.hwm_kib(process.pid)
        alive = process.poll() is None
        startup.stop(process)
    done = seen.get("done")
    result = {"case": case, "peak_mb": peak // 1024, "alive": alive, "struck": "struck" in seen,
              "longest_wait_ms": round(done["longestMs"]) if done else None,
              "answered_after_ms": round(done["answeredAfterMs"]) if done else None}
    with open(log_name, errors="replace") as lines:
        result["console_bytes"] = sum(len(line) for line in lines)
    shutil.rmtree(folder, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(startup.ROOT, "build"))
    parser.add_argument("--case", action="append", choices=sorted(STRIKES))
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)
    work = tempfile.mkdtemp(prefix="twk-messages-")
    bench = startup.Bench(os.path.abspath(args.build), work, 0)
    try:
        for case in args.case or ["cross", "blob", "share"]:
            r = run_case(bench, case)
            waited = "never answered again" if r["longest_wait_ms"] is None else \
                f"longest wait {r['longest_wait_ms']} ms, answered again {r['answered_after_ms']} ms after the strike"
            print(f"{case:>5}: peak {r['peak_mb']} MB, {waited}, console {r['console_bytes']} bytes"
                  f"{'' if r['alive'] else ', the app ended'}", flush=True)
    finally:
        bench.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
