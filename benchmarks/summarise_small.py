#!/usr/bin/env python3
"""Markdown table of the pre-pass benchmark's small-gate circuits (4: Trotter
ring, 5: U3 + CNOT layers) at 11 to 16 qubits: a whole run against evolve
from |0..0>, and the run split into the transpiler and the planned road.
`evolve - apply` is what evolve leaves the transpiler and the run's other
costs once the road is applied: a transpiler dearer than that makes the run
slower than evolve whatever the rest costs. CPU times; with repetitions,
medians.

Usage: python3 benchmarks/summarise_small.py prepass.json
"""
import json
import sys

CIRCUITS = {4: "Trotter ring", 5: "U3 + CNOT layers"}


def read(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    have_medians = any(r.get("aggregate_name") == "median" for r in runs)
    samples = {}
    for r in runs:
        if have_medians and r.get("aggregate_name") != "median":
            continue
        name = r.get("run_name", r["name"])
        parts = name.split("/")
        family, args = "/".join(parts[:-2]), parts[-2:]
        try:
            circuit, n = int(args[0]), int(args[1])
        except ValueError:
            continue
        if circuit not in CIRCUITS:
            continue
        samples.setdefault((family, circuit, n), []).append(r["cpu_time"])
    return {k: sorted(v)[len(v) // 2] for k, v in samples.items()}


def main(path):
    t = read(path)
    print("| circuit | qubits | precision | evolve ms | run ms | run / evolve | apply ms | apply / evolve "
          "| transpile ms | evolve - apply ms | plain / evolve |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for circuit, label in CIRCUITS.items():
        for n in range(11, 17):
            for precision in ("double", "float"):
                evolve = t.get((f"Evolve/{precision}", circuit, n))
                run = t.get((f"Road/{precision}", circuit, n))
                apply = t.get((f"Apply/{precision}", circuit, n))
                transpile = t.get(("Transpile", circuit, n))
                if None in (evolve, run, apply, transpile):
                    continue
                plain = t.get(("Plain", circuit, n)) if precision == "double" else None
                plain_text = f"{plain / evolve:.2f}" if plain is not None else "-"
                print(f"| {label} | {n} | {precision} | {evolve:.3g} | {run:.3g} | {run / evolve:.2f} "
                      f"| {apply:.3g} | {apply / evolve:.2f} | {transpile:.3g} | {evolve - apply:.3g} "
                      f"| {plain_text} |")


if __name__ == "__main__":
    main(sys.argv[1])
