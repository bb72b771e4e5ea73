#!/usr/bin/env python3
"""Prints one table of benchmark figures against their targets.

Usage: bench-table.py TARGETS.tsv RESULTS_DIR
RESULTS_DIR holds one google-benchmark JSON file per program (NAME.json).
A figure whose benchmark did not run is listed as such; the exit status
is 0 either way: the table is for reading, not a gate.
"""
import json
import operator
import re
import sys
from pathlib import Path

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
OPS = {"<=": operator.le, ">=": operator.ge, "<": operator.lt, ">": operator.gt}


def figure(run, name):
    if name == "time_ms":
        return run["real_time"] * UNIT_MS[run.get("time_unit", "ns")]
    if name == "MBps":
        return run.get("bytes_per_second", 0) / 1e6 if "bytes_per_second" in run else None
    return run.get(name)


def load(results):
    runs = {}
    for path in Path(results).glob("*.json"):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError):
            continue
        for run in data.get("benchmarks", []):
            if run.get("run_type") == "aggregate" or run.get("error_occurred"):
                continue
            base = re.sub(r"/(iterations|min_time|repeats|real_time).*$", "", run["name"])
            runs.setdefault((path.stem, base), run)
    return runs


def main():
    targets, results = sys.argv[1], sys.argv[2]
    runs = load(results)
    rows = [("program", "benchmark", "figure", "measured", "target", "", "what")]
    missed = 0
    for line in Path(targets).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        program, bench, name, op, target, what = line.split("\t")
        run = runs.get((program, bench))
        value = figure(run, name) if run else None
        if value is None:
            rows.append((program, bench, name, "not run", f"{op} {target}", "--", what))
            continue
        ok = OPS[op](value, float(target))
        missed += not ok
        rows.append((program, bench, name, f"{value:.3g}", f"{op} {target}",
                     "ok" if ok else "MISSED", what))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]) - 1)]
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)) + "  " + r[-1])
    print(f"\n{len(rows) - 1} figures, {missed} missed")


if __name__ == "__main__":
    main()
