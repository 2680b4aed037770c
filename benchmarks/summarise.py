#!/usr/bin/env python3
"""Markdown table of a kernel benchmark run: per-gate time and its ratio to the
streaming reference of the same precision and size, and float/double ratios.
CPU times; with repetitions, the fastest repetition of each benchmark is taken (the one
least disturbed by other work on the machine).

Usage: python3 benchmarks/summarise.py run.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = {}
    for r in runs:
        if r.get("run_type") == "aggregate":
            continue
        # name: Family/precision/n/placement/real_time
        family, precision, n, placement = r["name"].split("/")[:4]
        key = (family, precision, int(n), int(placement))
        times[key] = min(times.get(key, float("inf")), r["cpu_time"])
    families = []
    for key in times:
        if key[0] not in families:
            families.append(key[0])
    print("| kernel | qubits | placement | double ms | x ref | float ms | x ref | float/double |")
    print("|---|---|---|---|---|---|---|---|")
    for family in families:
        for n in (20, 24):
            for placement in (0, 1):
                row = [family, str(n), "low" if placement == 0 else "high"]
                cells = {}
                for precision in ("double", "float"):
                    t = times.get((family, precision, n, placement))
                    ref = times.get(("Reference", precision, n, placement))
                    cells[precision] = t
                    row += [f"{t:.2f}" if t else "-", f"{t / ref:.2f}" if t and ref else "-"]
                d, s = cells["double"], cells["float"]
                row.append(f"{s / d:.2f}" if d and s else "-")
                print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main(sys.argv[1])
