"""Bad arguments must raise Python exceptions, never crash the interpreter.

Every public callable of the module, and every public method of a sample of
each class, is called with a table of hostile arguments in a child process;
the child must exit normally whatever the calls raise.
"""

import json
import os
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


# A dict argument whose keys run Python when converted (an integer key's
# __index__, an item of a tuple key) may clear the dict it came in; the values
# are made afresh (not small cached integers), so reading one after the dict
# let it go would read freed memory. PYTHONMALLOC=debug fills freed memory, so
# such a read crashes the child instead of passing unnoticed.
DICT_KEYS = textwrap.dedent(
    r"""
    import json
    import tavrin3 as t3

    class Key:
        def __init__(self, d): self.d = d
        def __hash__(self): return hash(0)
        def __index__(self):
            self.d.clear(); return 0

    def fresh(n): return int(str(n))  # a new int object, not a cached one

    def circuit_remap(m):
        c = t3.QCircuit(2); c << t3.H(0)
        return str(c.remap(m))
    def prog_remap(m):
        p = t3.QProg(); p << t3.H(0) << t3.measure(0, 0)
        return str(p.remap(m, {0: 1}))
    def prog_remap_cbits(m):
        p = t3.QProg(); p << t3.H(0) << t3.measure(0, 0)
        return str(p.remap({0: 1}, m))
    def transpile(m):
        p = t3.QProg(); p << t3.H(0)
        return str(t3.transpile(p, chip_topology=[[0, 1]], init_mapping=m))
    def transpile_backend(m):
        b = t3.ChipBackend(); b.chip_topology = [[0, 1]]; b.basic_gates = ["CZ", "U3"]
        p = t3.QProg(); p << t3.H(0)
        return str(t3.transpile(p, b, m))
    def cz_groups(m):
        b = t3.ChipBackend(); b.cz_groups = m
        return repr(b.cz_groups)
    def cz_compensation(m):
        b = t3.ChipBackend(); b.cz_compensation = m
        return repr(b.cz_compensation)

    # Each site with a dict made by its key: the hostile one, and a plain one of the same items.
    sites = [
        (circuit_remap, lambda k: {k: fresh(300)}),
        (prog_remap, lambda k: {k: fresh(300)}),
        (prog_remap_cbits, lambda k: {k: fresh(300)}),
        (transpile, lambda k: {k: fresh(1)}),
        (transpile_backend, lambda k: {k: fresh(1)}),
        (cz_groups, lambda k: {(k, 1): fresh(300)}),
        (cz_compensation, lambda k: {(k, 1): (float(fresh(300)), float(fresh(301)))}),
    ]

    def outcome(site, m):
        try:
            return ["ok", site(m)]
        except Exception as e:
            return [type(e).__name__, str(e)]

    got = {}
    for site, make in sites:
        d = {}
        d.update(make(Key(d)))
        got[site.__name__] = [outcome(site, d), outcome(site, make(0))]
    print(json.dumps(got))
    """
)


def test_dict_keys_that_change_their_dict_while_converted():
    env = dict(os.environ, PYTHONMALLOC="debug")
    proc = subprocess.run([sys.executable, "-c", DICT_KEYS], capture_output=True, text=True, timeout=300, env=env)
    assert proc.returncode == 0, proc.stderr[-2000:]
    got = json.loads(proc.stdout.splitlines()[-1])
    assert len(got) == 7
    for site, (hostile, plain) in got.items():
        assert plain[0] == "ok", (site, plain)
        assert hostile == plain, site  # the items as they were when the call took them
