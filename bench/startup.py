#!/usr/bin/env python3
"""Start-up of the desktop app against the floor, side by side in one run.

    python3 bench/startup.py [--build build] [--runs 7] [--splash-seconds N] [--page static.html]

Both programs load a page of the demo site (its start page, or the one --page
names) from the loopback fixture server in a 390x844 window, each run with
fresh, empty data and cache folders. The start page keeps repainting; the
demo's static.html never paints again by itself (no script of its own, no
animation, shorter than the window), so whatever the app shows of it on the
main screen is the frame the engine painted for it. The app runs as a
returning user (the onboarding pages seen), so its splash leads to the main
screen; its splash is shown for the demo's configured time, or N seconds with
--splash-seconds.

Three figures per program, each from the wall clock just before the program
was started:
- first frame: the first frame the user sees. The app prints the time its
  window drew its first frame (the splash) when TWK_BENCH_FIRST_FRAME is set;
  for the floor it is the first paint of the page.
- site painted: the same script, added at the end of the document (the app's
  configured global script; the floor's user script), waits for the load
  event and until the page is visible, then for two animation frames (the
  second runs once the first frame with the page is out), and posts the
  page's clock to the server. For the app, it is that or the first frame in
  which the main web view draws the site on the main screen (its "site drawn
  at" line), whichever is later, less the splash's configured display time.
- blank after splash (the app only): from the first frame that shows the main
  screen (the app's "main screen drawn at" line) to the first frame in which
  the main web view, its page loaded, draws in its place on it ("site drawn
  at"), or to the page's own report if that is later; 0 when the site is there
  in the main screen's first frame.
- peak memory: VmHWM of /proc/PID/status, for the program alone and summed
  with every process it started (the engine's web, network and sandbox
  processes, found by walking parent ids), read two seconds after the site
  was painted, just before the program is stopped. Summed peaks count shared
  pages more than once, in the same way for both programs.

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
  var report = function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      fetch('/report', {method: 'POST', body: JSON.stringify({tag: '@TAG@', t: performance.timeOrigin + performance.now()})});
    }); });
  };
  var painted = function () {
    if (document.visibilityState === 'visible') { report(); return; }
    var shown = function () {
      if (document.visibilityState !== 'visible') return;
      document.removeEventListener('visibilitychange', shown);
      report();
    };
    document.addEventListener('visibilitychange', shown);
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


def rss_by_mapping(pid):
    """Resident KiB of a process by what is mapped: a file's base name, or the
    kind of anonymous memory ([heap], [stack], anonymous)."""
    sizes = {}
    name = None
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            for line in smaps:
                fields = line.split()
                if "-" in fields[0] and not fields[0].endswith(":"):
                    name = os.path.basename(fields[5]) if len(fields) > 5 else "anonymous"
                    if fields[5:] and fields[5].startswith("[stack"):
                        name = "[stack]"
                    if fields[5:] and fields[5].startswith("/memfd:"):
                        name = "memfd:" + fields[5][7:]
                elif fields[0] == "Rss:":
                    sizes[name] = sizes.get(name, 0) + int(fields[1])
    except OSError:
        pass
    return sizes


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


def has_line(log_file, start):
    with open(log_file, errors="replace") as lines:
        return any(line.startswith(start) for line in lines)


def drawn_ms(log_file, what):
    """The wall clock of the app's "WHAT drawn at MS" line."""
    with open(log_file, errors="replace") as lines:
        for line in lines:
            if line.startswith(f"{what} drawn at "):
                return float(line.split()[-1])
    sys.exit(f"tarnwick: no '{what} drawn at' line in {log_file}")


def app_environment(folder, **extra):
    """The environment of an app run whose folders are in FOLDER."""
    return dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
                GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", GTK_A11Y="none", **extra)


def edit_config(folder, change):
    """Applies CHANGE to the configuration Bench.command wrote in FOLDER."""
    config_file = os.path.join(folder, "config.json")
    with open(config_file) as f:
        config = json.load(f)
    change(config)
    with open(config_file, "w") as f:
        json.dump(config, f)


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Bench:
    def __init__(self, build, work, splash_seconds, page):
        self.build = build
        self.splash_seconds = splash_seconds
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
        self.url = f"http://127.0.0.1:{self.port}/{page}"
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
        config["launchUrl"] = self.url
        config["globalJsString"] = script
        if self.splash_seconds is not None:
            config["splashTiming"] = self.splash_seconds
        self.shown_splash_seconds = max(int(config.get("splashTiming", 4)), 0)
        # A returning user: the splash leads straight to the main screen.
        os.makedirs(os.path.join(folder, "config", "tarnwick"))
        with open(os.path.join(folder, "config", "tarnwick", "settings.json"), "w") as out:
            json.dump({"version": 1, "versionCode": 1, "showOnAppUpdate": False, "lastShowTimeStamp": 0}, out)
        with open(os.path.join(folder, "config.json"), "w") as out:
            json.dump(config, out)
        return [os.path.join(self.build, "src", "tarnwick"), "--config", os.path.join(folder, "config.json"),
                "--resources", os.path.join(ROOT, "examples", "demo"), "--size", "390x844"]

    def run(self, program, breakdown=False):
        self.count += 1
        tag = f"{program}-{self.count}"
        folder = tempfile.mkdtemp(dir=self.work)
        env = app_environment(folder, TWK_BENCH_FIRST_FRAME="1")
        command = self.command(program, folder, tag)
        log = open(os.path.join(folder, "output.log"), "w")
        started = time.time() * 1000.0
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
        painted = None
        deadline = time.time() + LIMIT_SECONDS
        # The app's page may paint beneath its splash: wait for the site drawn on its main screen too.
        while (painted is None or (program != "floor" and not has_line(log.name, "site drawn at "))) \
                and time.time() < deadline and process.poll() is None:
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
        mapped = rss_by_mapping(process.pid) if breakdown else {}
        others = {pid: hwm_kib(pid) for pid in descendants(process.pid)}
        stop(process)
        log.close()
        paint_ms = painted - started
        first_ms, site_ms, splash_ms, blank_ms = paint_ms, paint_ms, 0.0, 0.0
        if program != "floor":
            first_ms = drawn_ms(log.name, "first frame") - started
            main_ms = drawn_ms(log.name, "main screen") - started
            splash_ms = main_ms - first_ms
            site_drawn_ms = drawn_ms(log.name, "site") - started
            # The page's own report (load event, visible, two frames) may come after the app saw it loaded.
            blank_ms = max(paint_ms, site_drawn_ms) - main_ms
            # The page painted and drawn on the main screen, whichever came last.
            site_ms = max(paint_ms, site_drawn_ms) - 1000.0 * self.shown_splash_seconds
        shutil.rmtree(folder, ignore_errors=True)
        return {"first_ms": first_ms, "site_ms": site_ms, "splash_ms": splash_ms, "blank_ms": blank_ms,
                "page_after_main_ms": paint_ms - (splash_ms + first_ms), "own_kib": own, "all_kib": own + sum(others.values()), "mapped": mapped,
                "children": sorted(f"{command_name(pid)}:{kib // 1024}M" for pid, kib in others.items() if kib)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--breakdown", action="store_true",
                        help="after the last runs, list the resident memory of each program's own process by mapping")
    parser.add_argument("--splash-seconds", type=int, default=None,
                        help="the app's splash display time (default: the demo configuration's)")
    parser.add_argument("--page", default="index.html",
                        help="the demo site's page both programs load (static.html: a page that never repaints)")
    parser.add_argument("--app-only", action="store_true",
                        help="run only the app (a build without benchmarks has no floor program): its own figures")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)

    work = tempfile.mkdtemp(prefix="twk-startup-")
    bench = Bench(os.path.abspath(args.build), work, args.splash_seconds, args.page)
    programs = ("tarnwick",) if args.app_only else ("floor", "tarnwick")
    try:
        for program in programs:
            bench.run(program)  # warm-up: disk caches, fonts
        results = {program: [] for program in programs}
        for run in range(args.runs):
            for program in programs:
                results[program].append(bench.run(program, args.breakdown and run == args.runs - 1))
    finally:
        bench.close()
        shutil.rmtree(work, ignore_errors=True)

    def median(program, key):
        return statistics.median(r[key] for r in results[program])

    def report_app():
        print(f"tarnwick splash on screen (first frame to main screen drawn): {median('tarnwick', 'splash_ms'):.0f} ms"
              f" of {bench.shown_splash_seconds * 1000} ms configured")
        blanks = [r["blank_ms"] for r in results["tarnwick"]]
        print(f"blank after splash: {median('tarnwick', 'blank_ms'):.0f} ms (median; range"
              f" {min(blanks):.0f}-{max(blanks):.0f} ms; bound: at most 50 ms)")
        print("  each run: blank ms / the page's own paint report relative to the main screen's first frame, ms: " +
              ", ".join(f"{r['blank_ms']:.0f}/{r['page_after_main_ms']:+.0f}" for r in results["tarnwick"]))

    if args.app_only:
        print(f"{args.runs} runs of the app alone, medians: first frame {median('tarnwick', 'first_ms'):.0f} ms,"
              f" site painted less the splash {median('tarnwick', 'site_ms'):.0f} ms")
        report_app()
        return

    print(f"{args.runs} runs each, medians (390x844 window, the demo's {args.page}, fresh folders each run,"
          f" the app's splash shown {bench.shown_splash_seconds} s and subtracted from its site figure)")
    print(f"{'program':<10} {'first frame ms':>15} {'site painted ms':>16} {'peak own MiB':>13} {'peak all MiB':>13}")
    for program in ("floor", "tarnwick"):
        print(f"{program:<10} {median(program, 'first_ms'):>15.0f} {median(program, 'site_ms'):>16.0f}"
              f" {median(program, 'own_kib') / 1024:>13.1f} {median(program, 'all_kib') / 1024:>13.1f}")
    floor_paint = median("floor", "site_ms")
    first = median("tarnwick", "first_ms") / floor_paint
    site = median("tarnwick", "site_ms") / floor_paint
    own = (median("tarnwick", "own_kib") - median("floor", "own_kib")) / 1024
    total = (median("tarnwick", "all_kib") - median("floor", "all_kib")) / 1024
    print(f"tarnwick first frame / floor first paint: {first:.2f}x (bound: at most 1.05x)")
    print(f"tarnwick site painted / floor first paint: {site:.2f}x (bound: at most 1.05x)")
    print(f"tarnwick - floor peak memory: {own:+.1f} MiB own (bound: at most +15 MB = +14.3 MiB),"
          f" {total:+.1f} MiB with its processes")
    report_app()
    print("processes of the last runs:")
    for program in ("floor", "tarnwick"):
        print(f"  {program}: {', '.join(results[program][-1]['children'])}")
    if args.breakdown:
        floor, app = results["floor"][-1]["mapped"], results["tarnwick"][-1]["mapped"]
        print("resident memory of the own process by mapping, last runs (KiB; differences of 256 KiB and more):")
        print(f"  {'mapping':<40} {'floor':>8} {'tarnwick':>9} {'difference':>11}")
        for name in sorted(set(floor) | set(app), key=lambda n: app.get(n, 0) - floor.get(n, 0), reverse=True):
            extra = app.get(name, 0) - floor.get(name, 0)
            if abs(extra) >= 256:
                print(f"  {name:<40} {floor.get(name, 0):>8} {app.get(name, 0):>9} {extra:>+11}")
        print(f"  {'total':<40} {sum(floor.values()):>8} {sum(app.values()):>9}"
              f" {sum(app.values()) - sum(floor.values()):>+11}")
    for key, name in (("first_ms", "first frame"), ("site_ms", "site painted")):
        spread = {p: (min(r[key] for r in results[p]), max(r[key] for r in results[p])) for p in results}
        print(f"{name} range ms: " + ", ".join(f"{p} {lo:.0f}-{hi:.0f}" for p, (lo, hi) in spread.items()))


if __name__ == "__main__":
    main()
