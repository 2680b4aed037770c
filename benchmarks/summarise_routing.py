#!/usr/bin/env python3
"""Markdown tables of the routing benchmark: hidden-permutation circuits with
and without the pre-layout, QFT on a line against n(n-1)/2, and large random
circuits on grids against the naive router.

Usage: python3 benchmarks/summarise_routing.py routing.json
"""
import json
import sys

KINDS = {"0": "line", "1": "grid"}


def main(path):
    with open(path) as f:
        runs = [r for r in json.load(f)["benchmarks"] if r.get("run_type") != "aggregate"]
    hidden, routed, qft, grid = {}, {}, [], []
    for r in runs:
        parts = r["name"].split("/")
        kind = parts[0]
        if kind == "Hidden":
            hidden[(KINDS[parts[1]], int(parts[2]))] = r
        elif kind == "HiddenRouted":
            routed[(KINDS[parts[1]], int(parts[2]))] = r
        elif kind == "QFT":
            qft.append((int(parts[1]), r))
        elif kind == "Grid":
            grid.append((int(parts[1]), int(parts[2]), r))
    if hidden:
        print("| chip | nodes | gates | embedded | SWAPs | ms | SWAPs without pre-layout | ms |")
        print("|---|---|---|---|---|---|---|---|")
        for key in sorted(hidden):
            h, w = hidden[key], routed.get(key)
            print("| %s | %d | %d | %s | %d | %.2f | %s | %s |" % (
                key[0], key[1], h["gates"], "yes" if h["embedded"] else "no", h["swaps"], h["real_time"],
                "%d" % w["swaps"] if w else "-", "%.2f" % w["real_time"] if w else "-"))
    if qft:
        print()
        print("| n | SWAPs | n(n-1)/2 | ms |")
        print("|---|---|---|---|")
        for n, r in sorted(qft, key=lambda x: x[0]):
            print("| %d | %d | %d | %.2f |" % (n, r["swaps"], r["bound"], r["real_time"]))
    if grid:
        print()
        print("| grid nodes | gates | SABRE SWAPs | naive SWAPs | SABRE/naive | ms |")
        print("|---|---|---|---|---|---|")
        for nodes, gates, r in sorted(grid, key=lambda x: (x[1], x[0])):
            print("| %d | %d | %d | %d | %.2f | %.0f |" % (
                nodes, gates, r["swaps"], r["naive"], r["ratio"], r["real_time"]))


if __name__ == "__main__":
    main(sys.argv[1])
