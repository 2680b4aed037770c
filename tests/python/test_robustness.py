"""Bad arguments must raise Python exceptions, never crash the interpreter.

Every public callable of the module, and every public method of a sample of
each class, is called with a table of hostile arguments in a child process;
the child must exit normally whatever the calls raise.
"""

import subprocess
import sys
import textwrap

PROBE = textwrap.dedent(
    r"""
    import itertools, math, random
    import numpy as np
    import tavrin3 as t3

    random.seed(1234)
    BAD = [None, -1, 2**63, 2**64, 1e308, math.nan, math.inf, "x", [], [-1], [0, 0],
           [2**40], [[0.5]], np.zeros((3, 3)), np.zeros((2, 2), dtype=complex),
           np.eye(4), {}, {0: 1}, 0, 1, 70]

    def samples():
        out = []
        for make in (lambda: t3.H(0), lambda: t3.CNOT(0, 1), lambda: t3.RX(2, 0.3),
                     lambda: t3.BARRIER([0, 1])):
            out.append(make())
        for name in ("QCircuit", "QProg", "NoiseModel"):
            cls = getattr(t3, name, None)
            if cls is not None:
                try:
                    out.append(cls())
                except Exception:
                    pass
        if hasattr(t3, "QCircuit"):
            c = t3.QCircuit(3)
            c << t3.H(0) << t3.CNOT(0, 1)
            out.append(c)
            if hasattr(t3, "QProg"):
                p = t3.QProg(c)
                p << t3.measure(0, 0)
                out.append(p)
        return out

    def call_all(fn):
        try:
            fn()
        except Exception:
            pass
        for arity in (1, 2, 3):
            combos = list(itertools.product(BAD, repeat=arity))
            for args in random.sample(combos, min(40, len(combos))):
                try:
                    fn(*args)
                except Exception:
                    pass

    SKIP = {"seed_random_engines"}
    for name in dir(t3):
        obj = getattr(t3, name)
        if name.startswith("_") or name in SKIP or not callable(obj) or isinstance(obj, type):
            continue
        call_all(obj)
    for sample in samples():
        for name in dir(sample):
            if name.startswith("_") and name not in ("__lshift__", "__call__", "__getitem__"):
                continue
            attr = getattr(type(sample), name, None)
            if attr is None or not callable(attr):
                continue
            call_all(getattr(sample, name))
    print("survived")
    """
)


def test_hostile_arguments_never_crash_the_interpreter():
    proc = subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert "survived" in proc.stdout
