#!/usr/bin/env python3
"""How often an online start of the desktop app shows the offline screen.

    python3 bench/offline_flash.py [--build build] [--starts 20]

Starts the app on the demo site (loopback fixture server, the machine online)
as a returning user, with an offline page configured (the demo has none, and
without one the offline screen is never raised), N times, each with fresh
folders and with
--screenshot-screens, which names each screen that comes in front on a line
("screen in front: NAME"). A start counts as a flash when OFFLINE_SCREEN is
among them before the main screen; each start is stopped once the main screen
is in front (or after 30 s). Prints the count and each start's screens.
Without a display it runs itself under xvfb-run. Run by hand; not a test.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup  # noqa: E402  (the same fixture server and app set-up)

PREFIX = "screen in front: "
OFFLINE_PAGE = {"pages": [{"elements": [{"type": "text", "value": "You are offline"}]}]}


def screens(log_file):
    with open(log_file, errors="replace") as lines:
        return [line[len(PREFIX):].strip() for line in lines if line.startswith(PREFIX)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(startup.ROOT, "build"))
    parser.add_argument("--starts", type=int, default=20)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable] + sys.argv)

    work = tempfile.mkdtemp(prefix="twk-flash-")
    bench = startup.Bench(os.path.abspath(args.build), work, None)
    flashes, seen = 0, []
    try:
        for start in range(args.starts):
            folder = tempfile.mkdtemp(dir=work)
            command = bench.command("tarnwick", folder, f"flash-{start}")
            command += ["--screenshot-screens", os.path.join(folder, "screens")]
            startup.edit_config(folder, lambda config: config.update(noInternetData=OFFLINE_PAGE))
            env = startup.app_environment(folder)
            log_name = os.path.join(folder, "output.log")
            with open(log_name, "w") as log:
                process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT)
                deadline = time.time() + 30
                while time.time() < deadline and process.poll() is None and "MAIN_SCREEN" not in screens(log_name):
                    time.sleep(0.05)
                startup.stop(process)
            shown = screens(log_name)
            before_main = shown[:shown.index("MAIN_SCREEN")] if "MAIN_SCREEN" in shown else shown
            flashed = "OFFLINE_SCREEN" in before_main
            flashes += flashed
            seen.append(shown)
            print(f"start {start + 1:>2}: {' '.join(shown) or '(none)'}{'  <- offline screen' if flashed else ''}",
                  flush=True)
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        bench.close()
        shutil.rmtree(work, ignore_errors=True)
    reached = sum("MAIN_SCREEN" in s for s in seen)
    print(f"offline screen shown in {flashes} of {args.starts} online starts; main screen reached in {reached}")


if __name__ == "__main__":
    main()
