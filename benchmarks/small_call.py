#!/usr/bin/env python3
"""Time of small Ostrevan calls, for two or more builds of the modules in turn.

A call on a circuit of a few parameters costs mostly what the binding does
around the library: converting the array, checking its shape, taking its
values. This script times 10^4 calls of `Ostrevan.__call__` and of
`get_gradients` on a two-parameter circuit (RY and RX on one qubit, the
Hamiltonian Z0) for each build named on the command line. Builds cannot share
one interpreter (their modules have the same names), so every sample is a
child interpreter of its own; the builds alternate from sample to sample, so
that the machine's load falls on all of them alike. A sample is the best of
five runs of 10^4 calls, in microseconds per call. Rows give the median of
the samples and, for each build after the first, the ratio of its median to
the first build's. Naming one build twice measures the spread of the method
itself.

Usage:
    python3 benchmarks/small_call.py DIR [DIR ...] [--samples K]
where each DIR holds the built modules (build/python).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

CHILD = r"""
import json, timeit
import numpy as np
import ostrevan as o, tavrin3 as t3

c = o.Ostrevan()
c.set_Param([2])
c << t3.RY(0, c.Param([0])) << t3.RX(0, c.Param([1]))
h = t3.Hamiltonian({"Z0": 1.0})
values = np.array([0.3, 1.2])
calls = {
    "call": lambda: c(values),
    "get_gradients": lambda: c.get_gradients(values, h, o.ADJOINT_DIFF),
}
n = 10**4
print(json.dumps({name: min(timeit.repeat(call, number=n, repeat=5)) / n * 1e6 for name, call in calls.items()}))
"""


def sample(directory):
    env = dict(os.environ, PYTHONPATH=directory)
    out = subprocess.run([sys.executable, "-c", CHILD], env=env, check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dirs", nargs="+", help="folders holding the built modules")
    parser.add_argument("--samples", type=int, default=15)
    args = parser.parse_args()
    times = [{} for _ in args.dirs]
    for _ in range(args.samples):
        for k, directory in enumerate(args.dirs):
            for name, t in sample(os.path.abspath(directory)).items():
                times[k].setdefault(name, []).append(t)
    names = list(times[0])
    print(f"{args.samples} samples per build, each the best of 5 x 10^4 calls; microseconds per call, medians")
    print("| build | " + " | ".join(names) + " | " + " | ".join(f"{n} / first" for n in names) + " |")
    print("|---" * (1 + 2 * len(names)) + "|")
    first = {name: statistics.median(times[0][name]) for name in names}
    for k, directory in enumerate(args.dirs):
        medians = {name: statistics.median(times[k][name]) for name in names}
        ratios = [f"{medians[n] / first[n]:.3f}" for n in names]
        print(f"| {k}: {directory} | " + " | ".join(f"{medians[n]:.3f}" for n in names) + " | " + " | ".join(ratios)
              + " |")


if __name__ == "__main__":
    main()
