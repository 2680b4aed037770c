#!/usr/bin/env python3
"""Markdown tables of the synthesis benchmark: circuit-unitary times per qubit
count (pool of 1, 2 and all workers, the serial column loop, the dense
product) and the gate counts of each synthesis against theory.

Usage: python3 benchmarks/summarise_synthesis.py synth.json
"""
import json
import sys


def main(path):
    with open(path) as f:
        runs = [r for r in json.load(f)["benchmarks"] if r.get("run_type") != "aggregate"]
    times, gates = {}, {}
    counts = []
    for r in runs:
        parts = r["name"].split("/")
        kind = parts[0]
        if kind == "Unitary":
            n, workers = int(parts[1]), int(parts[2])
            times[(n, "pool %s" % (workers if workers else "all"))] = r["real_time"]
            gates[n] = int(r.get("gates", 0))
        elif kind in ("SerialColumns", "DenseProduct"):
            times[(int(parts[1]), kind)] = r["real_time"]
        else:
            counted = {k: v for k, v in r.items() if k in ("cnot", "u4", "two_qubit", "gates")}
            counts.append((kind, int(parts[1]), counted, r.get("theory")))
    if gates:
        columns = ["pool 1", "pool 2", "pool all", "SerialColumns", "DenseProduct"]
        print("| qubits | gates | " + " | ".join(c + " ms" for c in columns) + " |")
        print("|---|---|" + "---|" * len(columns))
        for n in sorted(gates):
            cells = ["%.1f" % times[(n, c)] if (n, c) in times else "-" for c in columns]
            print("| %d | %d | %s |" % (n, gates[n], " | ".join(cells)))
    if counts:
        print()
        print("| synthesis | size | counted | theory |")
        print("|---|---|---|---|")
        for kind, size, counted, theory in counts:
            text = ", ".join("%s %d" % (k, v) for k, v in sorted(counted.items()))
            print("| %s | %d | %s | %g |" % (kind, size, text, theory))


if __name__ == "__main__":
    main(sys.argv[1])
