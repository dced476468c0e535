#!/usr/bin/env python3
"""Runs every scenario of the scenario runner and checks its output.

A scenario is NAME.in.jsonl (the input lines), NAME.expect.jsonl (expected output
lines) and optionally NAME.config.json (else the minimal example configuration).
Each expected line is a JSON object that must match an output line in order:
every key of the expected object must be in the output object with an equal
value (objects compare the same way, recursively). Output lines in between are
allowed, so a scenario states what matters and no more. A line
{"absent": {...}} instead says that no output line from there on matches.

With a fifth argument, the path of the loopback fixture server, "@FIXTURE@" in
a scenario's input stands for the base URL of that server (started once).
"""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time


def matches(expected, actual):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(k in actual and matches(v, actual[k]) for k, v in expected.items())
    return expected == actual


def run(sim, scenario, default_config, fixture=None):
    name = scenario.name[: -len(".in.jsonl")]
    text = scenario.read_text()
    if "@FIXTURE@" in text:
        if fixture is None:
            return None  # needs the fixture server, which was not given
        text = text.replace("@FIXTURE@", fixture)
    config = scenario.with_name(name + ".config.json")
    expect_text = scenario.with_name(name + ".expect.jsonl").read_text()
    if fixture is not None:
        expect_text = expect_text.replace("@FIXTURE@", fixture)
    expect = [json.loads(l) for l in expect_text.splitlines() if l.strip()]
    proc = subprocess.run(
        [sim, "--config", str(config if config.exists() else default_config)],
        input=text, capture_output=True, text=True, timeout=60)
    if proc.returncode != 0:
        return f"{name}: exit status {proc.returncode}\n{proc.stderr}"
    lines = [json.loads(l) for l in proc.stdout.splitlines() if l.strip()]
    position = 0
    for wanted in expect:
        if "absent" in wanted and len(wanted) == 1:
            hit = next((l for l in lines[position:] if matches(wanted["absent"], l)), None)
            if hit is not None:
                return f"{name}: unexpected line {json.dumps(hit)}"
            continue
        while position < len(lines) and not matches(wanted, lines[position]):
            position += 1
        if position == len(lines):
            return f"{name}: no line matching {json.dumps(wanted)} in order; output was:\n" + proc.stdout
        position += 1
    return None


def start_fixture(server):
    """Starts the fixture server on a free port; returns (process, base URL, folder)."""
    folder = tempfile.mkdtemp(prefix="twk-scenario-site-")
    port_file = pathlib.Path(folder) / "port"
    proc = subprocess.Popen([server, "--root", folder, "--port-file", str(port_file)], stdout=subprocess.DEVNULL)
    for _ in range(200):
        if port_file.exists() and port_file.read_text().strip():
            return proc, "http://127.0.0.1:" + port_file.read_text().strip(), folder
        time.sleep(0.05)
    proc.terminate()
    raise RuntimeError("the fixture server did not start")


def main():
    sim, folder, default_config = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    scenarios = sorted(folder.glob("*.in.jsonl"))
    server = None
    fixture = None
    if len(sys.argv) > 4:
        server, fixture, site = start_fixture(sys.argv[4])
    try:
        failures = [f for f in (run(sim, s, default_config, fixture) for s in scenarios) if f]
    finally:
        if server is not None:
            server.terminate()
            server.wait()
            shutil.rmtree(site, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    print(f"{len(scenarios) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
