#!/usr/bin/env python3
"""Instruction counts (callgrind) of the parts of a small run, as a Markdown
table: tavrin3_small_run_parts runs each part with 1 and with 6 repeats, and
the difference over 5 is one repeat's count, free of start-up and set-up.

Columns: evolve and run in millions of instructions; run / evolve; plain /
evolve (the run without the pre-pass); apply / evolve (the planned road
alone); transpile / evolve; and budget / transpile, where the budget is
what evolve leaves the transpiler once the road and the run's other costs
(run - transpile - apply) are paid. Below 1, no transpiler cheaper by less
than that factor can bring the run down to evolve.

Valgrind runs the kernels' AVX2 variant (it has no AVX-512), so the counts
describe that variant.

Usage: python3 benchmarks/small_run_counts.py build/benchmarks/tavrin3_small_run_parts [QUBITS ...]
"""
import concurrent.futures
import os
import re
import subprocess
import sys

PARTS = ("run", "plain", "evolve", "apply", "transpile")
CIRCUITS = {4: "Trotter ring", 5: "U3 + CNOT layers"}


def count(program, n, precision, circuit, part, repeats):
    out = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program, str(n), precision,
         str(circuit), part, str(repeats)],
        capture_output=True, text=True, check=True).stderr
    return int(re.search(r"Collected : (\d+)", out).group(1))


def one(program, key):
    n, precision, circuit, part = key
    return key, (count(program, n, precision, circuit, part, 6) -
                 count(program, n, precision, circuit, part, 1)) / 5


def main(program, sizes):
    keys = [(n, p, c, part) for n in sizes for p in ("double", "float") for c in CIRCUITS for part in PARTS]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        counts = dict(pool.map(lambda k: one(program, k), keys))
    print("| circuit | qubits | precision | evolve (M) | run (M) | run / evolve | plain / evolve "
          "| apply / evolve | transpile / evolve | budget / transpile |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for c, label in CIRCUITS.items():
        for n in sizes:
            for p in ("double", "float"):
                g = {part: counts[(n, p, c, part)] for part in PARTS}
                rest = g["run"] - g["transpile"] - g["apply"]
                budget = g["evolve"] - g["apply"] - rest
                print(f"| {label} | {n} | {p} | {g['evolve'] / 1e6:.2f} | {g['run'] / 1e6:.2f} "
                      f"| {g['run'] / g['evolve']:.2f} | {g['plain'] / g['evolve']:.2f} "
                      f"| {g['apply'] / g['evolve']:.2f} | {g['transpile'] / g['evolve']:.2f} "
                      f"| {budget / g['transpile']:.2f} |")


if __name__ == "__main__":
    main(sys.argv[1], [int(a) for a in sys.argv[2:]] or list(range(11, 17)))
