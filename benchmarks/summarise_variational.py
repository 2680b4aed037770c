#!/usr/bin/env python3
"""Markdown table of the variational benchmark: per qubit count, the forward
run as the machine makes it by default and plain (gate by gate, on a new
machine, as a gradient call runs it), and the expectation value and gradient
as ratios to them.

Usage: python3 benchmarks/summarise_variational.py var.json
"""
import json
import sys

KINDS = ("Forward", "ForwardFresh", "Expectation", "TermsOnState", "Gradient")


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    # With --benchmark_repetitions the medians are read, else the single runs.
    medians = [r for r in runs if r.get("aggregate_name") == "median"]
    if medians:
        runs = medians
    times, info = {}, {}
    for r in runs:
        if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
            continue
        # name: Kind/n/layers[/...]; CPU time, the benchmark being single-threaded
        kind, n = r["name"].split("/")[:2]
        if kind not in KINDS:
            continue  # the energy rows with their own term counts have a table of their own
        times[(kind, int(n))] = r["cpu_time"]
        info[int(n)] = (int(r.get("params", 0)), int(r.get("gates", 0)), int(r.get("terms", 0)))
    print("| qubits | params | gates | terms | forward ms | plain forward ms | expectation / forward |"
          " terms alone / forward | gradient / forward | gradient / plain forward |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for n in sorted(info):
        fwd, plain = times.get(("Forward", n)), times.get(("ForwardFresh", n))
        exp, terms, grad = (times.get((k, n)) for k in ("Expectation", "TermsOnState", "Gradient"))

        def ratio(a, b):
            return f"{a / b:.2f}" if a and b else "-"

        params, gates, nterms = info[n]
        print(f"| {n} | {params} | {gates} | {nterms} | {fwd:.1f} | {plain:.1f} | {ratio(exp, fwd)} |"
              f" {ratio(terms, fwd)} | {ratio(grad, fwd)} | {ratio(grad, plain)} |")


if __name__ == "__main__":
    main(sys.argv[1])
