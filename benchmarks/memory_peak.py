#!/usr/bin/env python3
"""Peak resident memory of state-vector runs from Python, against the size of
the state they hold.

Every scenario runs in a child process of its own. The child imports the
module, builds its program, resets the kernel's peak-RSS mark to the current
resident size (the interpreter's baseline: Python, NumPy, the library and the
program) and then runs the scenario; the figure is the peak above that
baseline, in MiB and as a multiple of one double-precision state (16 * 2^n
bytes).

Usage (Linux only, needs /proc/self/clear_refs):
    PYTHONPATH=build/python python3 benchmarks/memory_peak.py [qubits ...]
"""
import subprocess
import sys

# Each scenario is the code run after the baseline is taken; `q` is a fresh
# machine, `p` the program, `m` the same program measuring every qubit into
# the classical bit of its number, and `c` a one-gate circuit.
SCENARIOS = [
    ("one run", "q.run(p, 1)"),
    ("one run, every qubit measured, 1000 shots", "q.run(m, 1000)"),
    ("second run on the same machine", "q.run(p, 1); q.run(p, 1)"),
    ("run, then result().get_state_vector()", "q.run(p, 1); a = q.result().get_state_vector()"),
    ("run, then current_state()", "q.run(p, 1); a = q.current_state()"),
    ("run, hold result(), run again", "q.run(p, 1); r = q.result(); q.run(p, 1)"),
    ("run, then evolve(c)", "q.run(p, 1); q.evolve(c)"),
]

CHILD = """
import numpy as np
import tavrin3 as t3

def status(field):
    with open('/proc/self/status') as f:
        for line in f:
            if line.startswith(field + ':'):
                return int(line.split()[1]) * 1024
    raise RuntimeError(field)

n = {n}
p = t3.QProg()
for k in range(n):
    p << t3.H(k)
for k in range(n - 1):
    p << t3.CNOT(k, k + 1)
m = t3.QProg()
m << p
for k in range(n):
    m << t3.measure(k, k)
c = t3.QCircuit()
c << t3.X(0)
q = t3.CPUQVM()
with open('/proc/self/clear_refs', 'w') as f:
    f.write('5')
base = status('VmRSS')
{code}
print(base, status('VmHWM'))
"""


def measure(n, code):
    out = subprocess.run([sys.executable, "-c", CHILD.format(n=n, code=code)], check=True,
                         capture_output=True, text=True).stdout.split()
    base, peak = int(out[0]), int(out[1])
    return base, peak


def main(sizes):
    mib = 1024.0 * 1024.0
    print("| qubits | state MiB | scenario | baseline MiB | peak above baseline MiB | x state |")
    print("|---|---|---|---|---|---|")
    for n in sizes:
        state = 16 * (1 << n)
        for name, code in SCENARIOS:
            base, peak = measure(n, code)
            above = peak - base
            print(f"| {n} | {state / mib:.0f} | {name} | {base / mib:.0f} | {above / mib:.0f} | "
                  f"{above / state:.2f} |")


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [24])
