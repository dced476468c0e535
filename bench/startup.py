#!/usr/bin/env python3
"""Start-up of the desktop app against the floor, side by side in one run.

    python3 bench/startup.py [--build build] [--runs 7]

Both programs load the demo site's start page from the loopback fixture server
in a 390x844 window, each run with fresh, empty configuration, data and cache
folders. The same script, added at the end of the document (the app's
configured global script; the floor's user script), reports the first paint:
after the page's load event, two animation frames (the second runs once the
first frame is out), the page's clock, posted to the server. Time to first
paint is that clock minus the wall clock just before the program was started.

Peak memory is VmHWM of /proc/PID/status, for the program alone and summed with
every process it started (the engine's web, network and sandbox processes,
found by walking parent ids), read two seconds after the first paint, just
before the program is stopped. Summed peaks count shared pages more than once,
in the same way for both programs.

Runs alternate between the two programs after one unmeasured warm-up of each.
Without a display the script runs itself under xvfb-run. Run by hand; not a
test.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SETTLE_SECONDS = 2.0
LIMIT_SECONDS = 60.0

REPORT_SCRIPT = """(function () {
  if (window.top !== window) return;
  var painted = function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      fetch('/report', {method: 'POST', body: JSON.stringify({tag: '@TAG@', t: performance.timeOrigin + performance.now()})});
    }); });
  };
  if (document.readyState === 'complete') painted(); else window.addEventListener('load', painted);
})();"""


def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                text = stat.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        ppid = int(text[text.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Bench:
    def __init__(self, build, work):
        self.build = build
        self.work = work
        self.report = os.path.join(work, "reports.jsonl")
        port_file = os.path.join(work, "port")
        self.server = subprocess.Popen(
            [os.path.join(build, "tools", "tarnwick-fixture-server"), "--root",
             os.path.join(ROOT, "examples", "demo", "site"), "--port-file", port_file,
             "--report-file", self.report],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and not (os.path.exists(port_file) and open(port_file).read().strip()):
            time.sleep(0.02)
        self.port = int(open(port_file).read())
        self.url = f"http://127.0.0.1:{self.port}/index.html"
        self.count = 0

    def close(self):
        stop(self.server)

    def command(self, program, folder, tag):
        script = REPORT_SCRIPT.replace("@TAG@", tag)
        if program == "floor":
            with open(os.path.join(folder, "report.js"), "w") as out:
                out.write(script)
            return [os.path.join(self.build, "bench", "bench-floor-window"), "--url", self.url,
                    "--script", os.path.join(folder, "report.js"), "--size", "390x844"]
        with open(os.path.join(ROOT, "examples", "demo", "config.template.json")) as template:
            config = json.loads(template.read().replace("@PORT@", str(self.port)))
        config["globalJsString"] = script
        with open(os.path.join(folder, "config.json"), "w") as out:
            json.dump(config, out)
        return [os.path.join(self.build, "src", "tarnwick"), "--config", os.path.join(folder, "config.json"),
                "--resources", os.path.join(ROOT, "examples", "demo"), "--size", "390x844"]

    def run(self, program):
        self.count += 1
        tag = f"{program}-{self.count}"
        folder = tempfile.mkdtemp(dir=self.work)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
                   GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", GTK_A11Y="none")
        command = self.command(program, folder, tag)
        log = open(os.path.join(folder, "output.log"), "w")
        started = time.time() * 1000.0
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
        painted = None
        deadline = time.time() + LIMIT_SECONDS
        while painted is None and time.time() < deadline and process.poll() is None:
            if os.path.exists(self.report):
                with open(self.report) as lines:
                    for line in lines:
                        fact = json.loads(line)
                        if fact.get("tag") == tag:
                            painted = fact["t"]
            time.sleep(0.01)
        if painted is None:
            stop(process)
            sys.exit(f"{program}: no first paint within {LIMIT_SECONDS:.0f} s; output in {log.name}")
        time.sleep(SETTLE_SECONDS)
        own = hwm_kib(process.pid)
        others = {pid: hwm_kib(pid) for pid in descendants(process.pid)}
        stop(process)
        log.close()
        shutil.rmtree(folder, ignore_errors=True)
        return {"paint_ms": painted - started, "own_kib": own, "all_kib": own + sum(others.values()),
                "children": sorted(f"{command_name(pid)}:{kib // 1024}M" for pid, kib in others.items() if kib)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)

    work = tempfile.mkdtemp(prefix="twk-startup-")
    bench = Bench(os.path.abspath(args.build), work)
    try:
        for program in ("floor", "tarnwick"):
            bench.run(program)  # warm-up: disk caches, fonts
        results = {"floor": [], "tarnwick": []}
        for _ in range(args.runs):
            for program in ("floor", "tarnwick"):
                results[program].append(bench.run(program))
    finally:
        bench.close()
        shutil.rmtree(work, ignore_errors=True)

    def median(program, key):
        return statistics.median(r[key] for r in results[program])

    print(f"{args.runs} runs each, medians (390x844 window, demo start page, fresh folders each run)")
    print(f"{'program':<10} {'first paint ms':>15} {'peak own MiB':>13} {'peak all MiB':>13}")
    for program in ("floor", "tarnwick"):
        print(f"{program:<10} {median(program, 'paint_ms'):>15.0f} {median(program, 'own_kib') / 1024:>13.1f}"
              f" {median(program, 'all_kib') / 1024:>13.1f}")
    paint = median("tarnwick", "paint_ms") / median("floor", "paint_ms")
    own = (median("tarnwick", "own_kib") - median("floor", "own_kib")) / 1024
    total = (median("tarnwick", "all_kib") - median("floor", "all_kib")) / 1024
    print(f"tarnwick / floor first paint: {paint:.2f}x (aim: at most 1.15x)")
    print(f"tarnwick - floor peak memory: {own:+.1f} MiB own, {total:+.1f} MiB with its processes (aim: at most +15 MB)")
    print("processes of the last runs:")
    for program in ("floor", "tarnwick"):
        print(f"  {program}: {', '.join(results[program][-1]['children'])}")
    spread = {p: (min(r['paint_ms'] for r in results[p]), max(r['paint_ms'] for r in results[p])) for p in results}
    print("first paint range ms: " + ", ".join(f"{p} {lo:.0f}-{hi:.0f}" for p, (lo, hi) in spread.items()))


if __name__ == "__main__":
    main()
