#!/usr/bin/env python3
"""Time of an Ostrevan call given a strided float64 array, against the same
call given its contiguous copy.

A call copies the values it reads into a block of its own: a C-contiguous
array in one copy, any other layout a row of its last axis at a time. The
figure of interest is the strided call over the contiguous one, with NumPy's
own copy of the strided array (np.ascontiguousarray) beside it as a yardstick.
The circuit is one gate over a parameter of N values. Each sample is the
mean of three calls in a row (so that the allocator has the block's pages
at hand, as in a loop of calls); the layouts alternate from sample to
sample, and the calls are timed one after the other. Rows give the minimum and the median of the samples, in ms.

Usage:
    PYTHONPATH=build/python python3 benchmarks/param_take.py [N] [samples]
"""
import statistics
import sys
import timeit

import numpy as np
import ostrevan as o
import tavrin3 as t3


def main(argv):
    n = int(argv[1]) if len(argv) > 1 else 10**6
    repetitions = int(argv[2]) if len(argv) > 2 else 30
    c = o.Ostrevan()
    c.set_Param([n])
    c << t3.RY(0, c.Param([0]))
    h = t3.Hamiltonian({"Z0": 1.0})

    strided = np.linspace(0, 1, 2 * n)[::2]
    layouts = {"contiguous": np.ascontiguousarray(strided), "strided [::2]": strided}
    calls = {
        "call": lambda a: c(a),
        "get_gradients": lambda a: c.get_gradients(a, h, o.ADJOINT_DIFF),
    }
    samples = {(call_name, layout): [] for call_name in calls for layout in layouts}
    for call_name, call in calls.items():  # one call after the other, so each keeps its own heap
        for _ in range(repetitions):
            for layout, a in layouts.items():
                samples[(call_name, layout)].append(timeit.timeit(lambda: call(a), number=3) / 3 * 1e3)
    copy = [timeit.timeit(lambda: np.ascontiguousarray(strided), number=3) / 3 * 1e3 for _ in range(repetitions)]

    def figures(times):
        return min(times), statistics.median(times)

    print(f"N = {n}, {repetitions} samples; NumPy's copy of the strided array: "
          "%.3f / %.3f ms (min / median)" % figures(copy))
    print("| call | contiguous ms (min / median) | strided ms (min / median) | strided / contiguous (medians) "
          "| NumPy copy / contiguous call (medians) |")
    print("|---|---|---|---|---|")
    for call_name in calls:
        dense = figures(samples[(call_name, "contiguous")])
        other = figures(samples[(call_name, "strided [::2]")])
        print(f"| {call_name} | {dense[0]:.3f} / {dense[1]:.3f} | {other[0]:.3f} / {other[1]:.3f} | "
              f"{other[1] / dense[1]:.2f} | {figures(copy)[1] / dense[1]:.2f} |")


if __name__ == "__main__":
    main(sys.argv)
