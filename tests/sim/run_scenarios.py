#!/usr/bin/env python3
"""Runs every scenario of the scenario runner and checks its output.

A scenario is NAME.in.jsonl (the input lines), NAME.expect.jsonl (expected output
lines) and optionally NAME.config.json (else the minimal example configuration).
Each expected line is a JSON object that must match an output line in order:
every key of the expected object must be in the output object with an equal
value (objects compare the same way, recursively). Output lines in between are
allowed, so a scenario states what matters and no more. A line
{"absent": {...}} instead says that no output line from there on matches.
"""
import json
import pathlib
import subprocess
import sys


def matches(expected, actual):
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(k in actual and matches(v, actual[k]) for k, v in expected.items())
    return expected == actual


def run(sim, scenario, default_config):
    name = scenario.name[: -len(".in.jsonl")]
    config = scenario.with_name(name + ".config.json")
    expect = [json.loads(l) for l in scenario.with_name(name + ".expect.jsonl").read_text().splitlines() if l.strip()]
    proc = subprocess.run(
        [sim, "--config", str(config if config.exists() else default_config)],
        input=scenario.read_text(), capture_output=True, text=True, timeout=60)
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


def main():
    sim, folder, default_config = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
    scenarios = sorted(folder.glob("*.in.jsonl"))
    failures = [f for f in (run(sim, s, default_config) for s in scenarios) if f]
    for f in failures:
        print("FAIL " + f)
    print(f"{len(scenarios) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
