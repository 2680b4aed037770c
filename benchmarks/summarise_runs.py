#!/usr/bin/env python3
"""Markdown table of a machine-run benchmark: CPU time of one run per circuit,
qubit count and precision, without and with the block road, their ratio, and
the cost model's figures for the circuit as run transpiles it (plain and road
cost in state passes, the ways the blocks took, the kernel calls that run chunk
by chunk). With repetitions, the medians are read.

Usage: python3 benchmarks/summarise_runs.py runs.json
"""
import json
import sys

CIRCUITS = {0: "random", 1: "qft", 2: "cheap"}
WAYS = ("gates", "sequence", "dense", "diagonal", "monomial")


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    have_medians = any(r.get("aggregate_name") == "median" for r in runs)
    times, info = {}, {}
    for r in runs:
        if not r["name"].startswith("Run/"):
            continue
        if have_medians and r.get("aggregate_name") != "median":
            continue
        if not have_medians and r.get("run_type") == "aggregate":
            continue
        # name: Run/precision/kind/n/blocks[_median]
        _, precision, kind, n, grouped = r["name"].split("/")[:5]
        grouped = grouped.split("_")[0]
        key = (int(kind), int(n), precision)
        times[key + (int(grouped),)] = r["cpu_time"]
        info[key] = r
    print("| circuit | qubits | gates (transpiled) | blocks | precision | plain ms | road ms | road/plain "
          "| model road/plain | ways (gates/sequence/dense/diagonal/monomial) | chunked calls "
          "| gathered runs (calls) |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for key in sorted(info):
        kind, n, precision = key
        r = info[key]
        plain, road = times.get(key + (0,)), times.get(key + (1,))
        ratio = f"{road / plain:.2f}" if plain and road else "-"
        model = r["road_cost"] / r["plain_cost"] if r.get("plain_cost") else 0
        ways = "/".join(str(int(r.get(w, 0))) for w in WAYS)
        cells = [f"{t:.1f}" if t else "-" for t in (plain, road)]
        gates = f"{int(r['gate_count'])}"
        if "transpiled_gates" in r:
            gates += f" ({int(r['transpiled_gates'])})"
        calls = r.get("chunked_calls", 0) + r.get("whole_calls", 0)
        chunked = f"{int(r['chunked_calls'])}/{int(calls)}" if calls else "-"
        gathered = f"{int(r.get('gathered_runs', 0))} ({int(r.get('gathered_calls', 0))})"
        print(f"| {CIRCUITS[kind]} | {n} | {gates} | {int(r['blocks'])} | {precision} | {cells[0]} "
              f"| {cells[1]} | {ratio} | {model:.2f} | {ways} | {chunked} | {gathered} |")


if __name__ == "__main__":
    main(sys.argv[1])
