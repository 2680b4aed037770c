"""Routing onto a chip, judged by counts against the unrouted program:
measurements into one classical bit keep their order whatever the layout,
level or basis. Memory stays with the qubits in use, and refusals say what
was wrong; both run in a child process with a time limit."""

import random
import resource
import subprocess
import sys
import textwrap

import pytest

SHOTS = 16
LEVELS = (0, 1, 2)
BASES = ([], ["CZ", "U3"])


def counts(t3, prog):
    qvm = t3.CPUQVM()
    qvm.run(prog, SHOTS)
    return qvm.result().get_counts()


def build(t3, ops):
    p = t3.QProg()
    for op in ops:
        name, *args = op
        p << (t3.measure(*args) if name == "M" else getattr(t3, name)(*args))
    return p


def used_qubits(ops):
    return sorted({q for op in ops for q in (op[1:2] if op[0] == "M" else op[1:])})


def given_mappings(ops, chip_size):
    """The program's qubits placed as they are and mirrored on the chip."""
    used = used_qubits(ops)
    return [{q: q for q in used}, {q: chip_size - 1 - q for q in used}]


# (ops, chip): every program's outcome is certain, and a bit written twice or
# three times ends with its last writer in program order.
LINE3 = [[0, 1], [1, 2]]
LINE5 = [[0, 1], [1, 2], [2, 3], [3, 4]]
SAME_BIT_CASES = {
    # The one-qubit measurement of qubit 0 waits for the end, the one of
    # qubit 1 runs with the CNOT after it.
    "two writers, one waiting for the end": (
        [("X", 0), ("M", 0, 0), ("M", 1, 0), ("CNOT", 1, 2), ("M", 2, 1)],
        LINE3,
    ),
    # Both writers wait for the same CNOT, listed by qubit there.
    "two writers before one CNOT": (
        [("X", 1), ("M", 1, 0), ("M", 0, 0), ("CNOT", 0, 1), ("M", 1, 1)],
        LINE3,
    ),
    # The CNOT on qubits 3, 4 could run at once, but the earlier writer of
    # bit 0 must wait for CNOT(0, 2), which needs a SWAP first.
    "later writer behind a gate that needs a SWAP": (
        [("X", 0), ("CNOT", 0, 2), ("M", 0, 0), ("M", 3, 0), ("CNOT", 3, 4), ("M", 4, 1), ("M", 2, 1)],
        LINE5,
    ),
    "three writers": (
        [("X", 0), ("CNOT", 0, 2), ("M", 0, 0), ("X", 1), ("M", 1, 0), ("M", 3, 0),
         ("CNOT", 3, 4), ("M", 4, 1), ("M", 2, 1)],
        LINE5,
    ),
    "three writers, the last one waiting for the end": (
        [("X", 3), ("CNOT", 3, 4), ("M", 4, 0), ("X", 0), ("M", 0, 0), ("CNOT", 0, 2),
         ("M", 1, 0), ("CNOT", 2, 4), ("M", 2, 1)],
        LINE5,
    ),
}


@pytest.mark.parametrize("case", sorted(SAME_BIT_CASES))
def test_measurements_into_one_bit_keep_their_order(t3, case):
    ops, chip = SAME_BIT_CASES[case]
    want = counts(t3, build(t3, ops))
    assert len(want) == 1
    chip_size = max(max(e) for e in chip) + 1
    for mapping in given_mappings(ops, chip_size) + [{}]:  # given layouts, then a found one
        for level in LEVELS:
            for basis in BASES:
                out = t3.transpile(build(t3, ops), chip, mapping, level, basis)
                assert counts(t3, out) == want, (mapping, level, basis)


def random_program(rng, n, bits, length):
    """A seeded program of X, CNOT and SWAP with measurements into few bits:
    every outcome is certain, and most bits are written several times."""
    ops = []
    for _ in range(length):
        kind = rng.random()
        if kind < 0.25:
            ops.append(("X", rng.randrange(n)))
        elif kind < 0.55:
            a, b = rng.sample(range(n), 2)
            ops.append(("CNOT", a, b) if rng.random() < 0.8 else ("SWAP", a, b))
        else:
            ops.append(("M", rng.randrange(n), rng.randrange(bits)))
    return ops


@pytest.mark.parametrize("seed", range(6))
def test_random_programs_with_shared_bits_count_as_unrouted(t3, seed):
    rng = random.Random(seed)
    n = 5
    ring = [[0, 1], [1, 2], [2, 3], [3, 4], [4, 0]]
    for chip in (LINE5, ring):
        ops = random_program(rng, n, 2, 24)
        want = counts(t3, build(t3, ops))
        used = used_qubits(ops)
        spots = rng.sample(range(n), len(used))
        for mapping in given_mappings(ops, n) + [dict(zip(used, spots)), {}]:
            for level in LEVELS:
                for basis in BASES:
                    out = t3.transpile(build(t3, ops), chip, mapping, level, basis)
                    assert counts(t3, out) == want, (ops, chip, mapping, level, basis)


def run_child(code, timeout=120):
    """Runs `code` in a fresh interpreter; returns its standard output."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return proc.stdout


# Each line: an expression whose work touches one or two far-apart qubits.
FAR_QUBIT_WORK = [
    "t3.transpile(prog(t3.H(2**28)), [], {}, level, basis)",
    "t3.transpile(prog(t3.CNOT(0, 2**24), t3.H(0)), [[0, 1]], {}, level, basis)",
    "t3.transpile(prog(t3.CNOT(0, 2**24), t3.H(0)), [[0, 1]], {0: 1, 2**24: 0}, level, basis)",
    "t3.decompose(circ(t3.H(2**28), t3.CNOT(0, 2**28)), basis or ['CZ', 'U3'])",
    "t3.decompose(prog(t3.H(2**28), t3.CNOT(0, 2**28)), basis or ['CZ', 'U3'])",
]


@pytest.mark.parametrize("work", FAR_QUBIT_WORK)
def test_memory_follows_the_qubits_in_use(work):
    # Tables over the qubit indices would take a gigabyte or more; the peak
    # of the child's resident memory stays near that of the interpreter.
    out = run_child(f"""
        import resource
        import tavrin3 as t3

        def prog(*gates):
            p = t3.QProg()
            for g in gates:
                p << g
            return p

        def circ(*gates):
            c = t3.QCircuit()
            for g in gates:
                c << g
            return c

        base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        for level in (0, 1, 2):
            for basis in ([], ["CZ", "U3"]):
                {work}
        print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) // 1024)
    """)
    assert int(out.split()[-1]) < 64, out


def test_what_cannot_fit_the_chip_is_refused_before_tables_grow():
    out = run_child("""
        import resource
        import tavrin3 as t3
        p = t3.QProg()
        p << t3.CNOT(0, 2**24) << t3.CNOT(1, 2**24)
        base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        try:
            t3.transpile(p, [[0, 1]])
        except RuntimeError as e:
            print(e)
        print((resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base) // 1024)
    """)
    message, grown = out.strip().splitlines()
    assert "3 qubits" in message and "2" in message
    assert int(grown) < 64, out


def test_refusals_say_what_was_wrong_and_what_would_work(t3):
    line = [[0, 1], [1, 2]]
    pair = build(t3, [("CNOT", 0, 1)])
    cases = [
        (pair, line, {0: 4},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 1 entry but the program has 2 qubits; give each of them one chip qubit; program "
         "qubits without an entry: 1; physical qubits not in the chip_topology (its qubits are 0, 1, 2): 4"),
        (pair, line, {0: 0, 1: 1, 7: 2},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 3 entries but the program has 2 qubits; give each of them one chip qubit; keys that "
         "are no program qubit: 7"),
        (build(t3, [("CNOT", 0, 1), ("CNOT", 1, 2), ("CNOT", 2, 3)]), [[0, 1], [2, 3], [3, 4]], {},
         "Your circuit contains 4 qubits that exceed the topology's range 3 (the qubits of the chip's largest "
         "connected component, where routing places every circuit qubit); use at most 3 qubits or join the "
         "chip's 5 qubits into one connected part"),
    ]
    for prog, chip, mapping, message in cases:
        with pytest.raises(RuntimeError) as err:
            t3.transpile(prog, chip, mapping)
        assert str(err.value) == message
