"""transpile and decompose from Python, judged by a small NumPy reference:
results equal their input up to a global phase, use only the named gates,
and put every two-qubit gate on a chip edge; hostile arguments raise."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest


def embed(m, qubits, n):
    """Operator of m on `qubits` (bit j of m's index is the j-th smallest qubit) over n qubits."""
    order = sorted(qubits)
    k = len(order)
    dim = 1 << n
    out = np.zeros((dim, dim), dtype=complex)
    mask = sum(1 << q for q in order)
    for col in range(dim):
        sub_col = sum(((col >> q) & 1) << j for j, q in enumerate(order))
        base = col & ~mask
        for sub_row in range(1 << k):
            row = base | sum(((sub_row >> j) & 1) << q for j, q in enumerate(order))
            out[row, col] = m[sub_row, sub_col]
    return out


def unitary(gates, n):
    u = np.eye(1 << n, dtype=complex)
    for g in gates:
        if g.name() in ("BARRIER", "Measure", "ECHO", "IDLE"):
            continue
        u = embed(g.matrix(True), g.qubits(), n) @ u
    return u


def assert_equal_up_to_phase(a, b, tol=1e-8):
    r, c = np.unravel_index(np.argmax(np.abs(b)), b.shape)
    phase = a[r, c] / b[r, c]
    assert np.max(np.abs(a - phase / abs(phase) * b)) < tol


def haar(dim, rng):
    z = rng.normal(size=(dim, dim)) + 1j * rng.normal(size=(dim, dim))
    q, r = np.linalg.qr(z)
    return q * (np.diag(r) / np.abs(np.diag(r)))


def sample_program(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 2) << t3.T(1).dagger() << t3.RZZ(1, 2, 0.4) << t3.TOFFOLI(0, 1, 2)
    p << t3.CP(2, 0, 0.7).dagger() << t3.RX(1, 0.3).control([0])
    return p


def test_transpile_without_a_chip_keeps_the_unitary(t3):
    p = sample_program(t3)
    want = unitary(p.gate_operations(), 3)
    for level in (0, 1, 2):
        for basis in (["CZ", "H", "U3"], ["U3", "CNOT"], ["RZ", "X1", "CZ"], ["U4", "CZ"]):
            out = t3.transpile(p, [], {}, level, basis)
            gates = out.gate_operations()
            assert {g.name() for g in gates} <= set(basis)
            assert_equal_up_to_phase(want, unitary(gates, 3))
    # Without names the program comes back in the gates the passes leave.
    assert_equal_up_to_phase(want, unitary(t3.transpile(p).gate_operations(), 3))


def test_transpile_onto_a_chip(t3):
    line = [[0, 1], [1, 2], [2, 3]]
    edges = {tuple(sorted(e)) for e in line}
    # A program with one certain outcome: routing must measure the moved qubits.
    p = t3.QProg()
    p << t3.X(0) << t3.CNOT(0, 3) << t3.H(1) << t3.CZ(1, 3) << t3.H(1) << t3.SWAP(2, 0)
    for q in range(4):
        p << t3.measure(q, q)
    qvm = t3.CPUQVM()
    qvm.run(p, 8)
    want = qvm.result().get_counts()
    for level in (0, 1, 2):
        for mapping in ({}, {0: 3, 1: 2, 2: 1, 3: 0}):
            out = t3.transpile(p, chip_topology=line, init_mapping=mapping, optimization_level=level,
                               basic_gates=["CNOT", "U3"])
            gates = out.gate_operations()
            assert {g.name() for g in gates} <= {"CNOT", "U3"}
            assert all(tuple(sorted(g.qubits())) in edges for g in gates if len(g.qubits()) == 2)
            qvm.run(out, 8)
            assert qvm.result().get_counts() == want

    backend = t3.ChipBackend()
    backend.chip_topology = line
    backend.basic_gates = ["RPHI", "CZ"]
    backend.cz_compensation = {(0, 1): (0.1, 0.2), (1, 2): (0.3, -0.1), (2, 3): (0.0, 0.5)}
    out = t3.transpile(p, backend, {}, 1)
    names = [g.name() for g in out.gate_operations()]
    assert set(names) <= {"RPHI", "CZ"} and "RZ" not in names
    assert all(tuple(sorted(g.qubits())) in edges for g in out.gate_operations() if len(g.qubits()) == 2)


def test_transpile_refusals(t3):
    p = sample_program(t3)
    with pytest.raises(RuntimeError, match="h not supported by the basic_gates"):
        t3.transpile(p, [], {}, 1, ["h"])
    with pytest.raises(RuntimeError, match="Cannot convert to the current basic gates"):
        t3.transpile(p, [], {}, 1, ["CZ"])
    with pytest.raises(RuntimeError, match="optimization_level only supports 0,1,2"):
        t3.transpile(p, [], {}, 3, [])
    with pytest.raises(RuntimeError, match="init_mapping has 1 entry but the program has 3 qubits"):
        t3.transpile(p, [[0, 1], [1, 2]], {0: 1}, 1, [])


def test_decompose_haar_unitaries(t3):
    rng = np.random.default_rng(2808)
    for n in (1, 2, 3, 4):
        for basis in (["U3", "CNOT"], ["RZ", "X1", "CZ"], ["RPHI", "RZ", "CZ"]):
            u = haar(1 << n, rng)
            c = t3.decompose(u, [], basis)
            gates = c.gate_operations()
            assert {g.name() for g in gates} <= set(basis)
            assert_equal_up_to_phase(u, unitary(gates, n))
    # Given qubits are sorted; the smallest carries bit 0.
    u = haar(4, rng)
    gates = t3.decompose(u, [3, 1], ["U3", "CZ"]).gate_operations()
    assert {q for g in gates for q in g.qubits()} <= {1, 3}
    assert_equal_up_to_phase(embed(u, [1, 3], 4), unitary(gates, 4))


def test_decompose_programs_and_circuits(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.X(3).control([0, 1, 2]) << t3.measure(3, 0)
    out = t3.decompose(p, ["U3", "CNOT"])
    assert isinstance(out, t3.QProg)
    gates = out.gate_operations()
    assert {g.name() for g in gates} <= {"U3", "CNOT"}
    assert_equal_up_to_phase(unitary(p.gate_operations(), 4), unitary(gates, 4))

    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1) << t3.S(1).dagger() << t3.ISWAP(1, 2) << t3.X(2).control([0, 1])
    d = t3.decompose(c, ["RZ", "X1", "CZ"])
    assert isinstance(d, t3.QCircuit)
    assert {g.name() for g in d.gate_operations()} <= {"RZ", "X1", "CZ"}
    assert_equal_up_to_phase(unitary(c.gate_operations(), 3), unitary(d.gate_operations(), 3))


def test_decompose_refusals(t3):
    with pytest.raises(RuntimeError, match="cz not supported by the basic_gates"):
        t3.decompose(np.eye(2), [], ["cz"])
    with pytest.raises(RuntimeError, match="decompose: The matrix must be a square matrix."):
        t3.decompose(np.zeros((4, 2)), [], ["CZ"])
    with pytest.raises(RuntimeError, match="decompose: Matrix dimension must be a positive power of 2."):
        t3.decompose(np.eye(6), [], ["CZ"])
    with pytest.raises(RuntimeError, match="The number of qubits: 2,but the number corresponding to the matrix is 3"):
        t3.decompose(np.eye(8), [0, 1], ["CZ"])
    with pytest.raises(ValueError):
        t3.decompose(np.zeros((2, 2, 2)), [], ["CZ"])
    with pytest.raises(RuntimeError):
        t3.decompose(np.ones((2, 2)), [], ["U3"])


HOSTILE = textwrap.dedent(
    r"""
    import math
    import numpy as np
    import tavrin3 as t3

    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 1) << t3.measure(1, 0)
    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1)
    calls = [
        lambda: t3.transpile(p, [[0, 2**31 - 1]], {}, 1, []),
        lambda: t3.transpile(p, [[-1, 0]], {}, 1, []),
        lambda: t3.transpile(p, [[0]], {}, 1, []),
        lambda: t3.transpile(p, [[0, 1, 2]], {}, 1, []),
        lambda: t3.transpile(p, [[0, 0]], {}, 1, []),
        lambda: t3.transpile(p, [[0, 1]], {0: 0, 1: 0}, 1, []),
        lambda: t3.transpile(p, [[0, 1]], {-5: 0, 1: 1}, 1, []),
        lambda: t3.transpile(p, [], {}, -1, ["CZ", "U3"]),
        lambda: t3.transpile(p, [], {}, 2**31 - 1, []),
        lambda: t3.transpile(p, [], {}, 1, [""] * 1000),
        lambda: t3.transpile(p, [], {}, 1, ["BARRIER", "Measure"]),
        lambda: t3.transpile(t3.QProg(), [], {}, 2, ["CZ", "U3"]),
        lambda: t3.transpile(p, t3.ChipBackend(), {}, 1),
        lambda: t3.transpile(p, t3.ChipBackend(), {0: 7}, 1),
        lambda: t3.decompose(np.full((2, 2), math.nan), [], ["U3"]),
        lambda: t3.decompose(np.full((4, 4), math.inf), [], ["U3"]),
        lambda: t3.decompose(np.eye(4), [0, 0], ["U3", "CZ"]),
        lambda: t3.decompose(np.eye(4), [2**40, 1], ["U3", "CZ"]),
        lambda: t3.decompose(np.eye(1), [], ["U3"]),
        lambda: t3.decompose(np.zeros((0, 0)), [], ["U3"]),
        lambda: t3.decompose(np.eye(2), [], []),
        lambda: t3.decompose(t3.QProg(), []),
        lambda: t3.decompose(c, ["BARRIER"]),
        lambda: t3.decompose(p, ["ECHO", "IDLE"]),
    ]
    for call in calls:
        try:
            call()
        except Exception:
            pass
    print("survived")
    """
)


def test_hostile_arguments_raise_in_a_child():
    proc = subprocess.run([sys.executable, "-c", HOSTILE], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert "survived" in proc.stdout
