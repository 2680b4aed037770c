#!/usr/bin/env python3
"""Markdown table of a machine-run benchmark: time of one run per qubit count
and precision, without and with block grouping, and their ratio.

Usage: python3 benchmarks/summarise_runs.py runs.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times, gates, blocks = {}, {}, {}
    for r in runs:
        if r.get("run_type") == "aggregate":
            continue
        if r["name"].startswith("Collect/"):
            continue
        # name: Run/precision/n/blocks/real_time
        _, precision, n, grouped = r["name"].split("/")[:4]
        times[(precision, int(n), int(grouped))] = r["real_time"]
        gates[int(n)] = int(r.get("gates", 0))
        blocks[int(n)] = int(r.get("blocks", 0))
    print("| qubits | gates | blocks | precision | plain ms | blocks ms | blocks/plain |")
    print("|---|---|---|---|---|---|---|")
    for n in sorted(gates):
        for precision in ("double", "float"):
            plain = times.get((precision, n, 0))
            blocked = times.get((precision, n, 1))
            ratio = f"{blocked / plain:.2f}" if plain and blocked else "-"
            cells = [f"{t:.1f}" if t else "-" for t in (plain, blocked)]
            print(f"| {n} | {gates[n]} | {blocks[n]} | {precision} | {cells[0]} | {cells[1]} | {ratio} |")


if __name__ == "__main__":
    main(sys.argv[1])
