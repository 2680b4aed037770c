#!/usr/bin/env python3
"""Compare a benchmark run with a stored baseline, row by row.

Both files are Google Benchmark JSON (`--benchmark_out=FILE
--benchmark_out_format=json`). A row's time is the median aggregate where
the file has aggregates (runs with `--benchmark_repetitions`), otherwise the
median of its repetitions. Times are compared as new/old; a row whose ratio
exceeds 1 + threshold is marked slower, and the exit code is then 1.
Rows found in only one file are listed but never fail the comparison.

Usage: python3 benchmarks/compare.py baseline.json new.json [--threshold 0.1]
           [--time auto|real|cpu]

`--time auto` (the default) reads real time for rows timed by wall clock
(their names end in `/real_time`) and CPU time for the others.
"""
import argparse
import json
import statistics
import sys

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def row_time(row, clock):
    """The row's time in ms on the chosen clock."""
    if clock == "auto":
        clock = "real" if row.get("run_name", row["name"]).endswith("/real_time") else "cpu"
    return row[clock + "_time"] * UNIT_MS[row.get("time_unit", "ns")]


def load_times(path, clock):
    """Map of benchmark name to its time in ms (median over repetitions)."""
    with open(path) as f:
        rows = json.load(f).get("benchmarks", [])
    rows = [r for r in rows if not r.get("error_occurred")]
    medians = [r for r in rows if r.get("run_type") == "aggregate" and r.get("aggregate_name") == "median"]
    if medians:
        return {r.get("run_name", r["name"].rsplit("_", 1)[0]): row_time(r, clock) for r in medians}
    samples = {}
    for r in rows:
        if r.get("run_type") == "aggregate":
            continue
        samples.setdefault(r.get("run_name", r["name"]), []).append(row_time(r, clock))
    return {name: statistics.median(times) for name, times in samples.items()}


def compare(old, new, threshold):
    """Rows (name, old ms, new ms, ratio, slower) of the names in both, in the baseline's order."""
    rows = []
    for name, before in old.items():
        if name not in new:
            continue
        after = new[name]
        ratio = after / before if before > 0 else float("inf")
        rows.append((name, before, after, ratio, ratio > 1.0 + threshold))
    return rows


def main(argv=None):
    parser = argparse.ArgumentParser(description="Per-row time ratios of a benchmark run against a baseline.")
    parser.add_argument("baseline")
    parser.add_argument("new")
    parser.add_argument("--threshold", type=float, default=0.1,
                        help="mark rows whose new/old ratio exceeds 1 + THRESHOLD (default 0.1)")
    parser.add_argument("--time", choices=("auto", "real", "cpu"), default="auto",
                        help="clock to compare (default: real for /real_time rows, else cpu)")
    args = parser.parse_args(argv)
    if args.threshold < 0:
        parser.error("--threshold must be 0 or more, e.g. 0.1 for 10 %")

    old = load_times(args.baseline, args.time)
    new = load_times(args.new, args.time)
    rows = compare(old, new, args.threshold)
    if not rows:
        print("no benchmark of %s is in %s: nothing to compare" % (args.baseline, args.new), file=sys.stderr)
        return 2

    width = max(len(r[0]) for r in rows)
    print("%-*s %12s %12s %7s" % (width, "benchmark", "old ms", "new ms", "new/old"))
    for name, before, after, ratio, slower in rows:
        print("%-*s %12.4g %12.4g %7.2f%s" % (width, name, before, after, ratio, "  SLOWER" if slower else ""))
    for name in old:
        if name not in new:
            print("only in %s: %s" % (args.baseline, name))
    for name in new:
        if name not in old:
            print("only in %s: %s" % (args.new, name))
    slower = sum(1 for r in rows if r[4])
    print("%d of %d rows slower than %.2f x the baseline" % (slower, len(rows), 1.0 + args.threshold))
    return 1 if slower else 0


if __name__ == "__main__":
    sys.exit(main())
