import cmath
import math

import numpy as np
import pytest

import tavrin3 as t3

I2 = np.eye(2, dtype=complex)
X = np.array([[0, 1], [1, 0]], dtype=complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1.0 + 0j, -1.0])
H = np.array([[1, 1], [1, -1]], dtype=complex) / math.sqrt(2)


def rot(pauli, theta):
    return math.cos(theta / 2) * np.eye(len(pauli)) - 1j * math.sin(theta / 2) * pauli


def controlled(u):
    r = np.eye(2 * len(u), dtype=complex)
    r[len(u):, len(u):] = u
    return r


def embed(m, qubits, n):
    """Operator over n qubits with bit j of m's index on qubits[j]; amplitude bit k is qubit k."""
    dim = 1 << n
    mask = sum(1 << q for q in qubits)

    def sub(full):
        return sum(((full >> q) & 1) << j for j, q in enumerate(qubits))

    r = np.zeros((dim, dim), dtype=complex)
    for row in range(dim):
        for col in range(dim):
            if row & ~mask == col & ~mask:
                r[row, col] = m[sub(row), sub(col)]
    return r


def local(qubits, among):
    order = sorted(among)
    return [order.index(q) for q in qubits]


# (function, natural-order reference, natural bit of each target position)
CASES = [
    (lambda q: t3.H(q[0]), H, [0]),
    (lambda q: t3.RX(q[0], 0.7), rot(X, 0.7), [0]),
    (lambda q: t3.U4(q[0], 0.1, -0.4, 1.3, 2.2),
     cmath.exp(0.1j) * rot(Z, -0.4) @ rot(Y, 1.3) @ rot(Z, 2.2), [0]),
    (lambda q: t3.CNOT(q[0], q[1]), controlled(X), [1, 0]),
    (lambda q: t3.CU(q[0], q[1], 0.3, 0.5, -0.2, 1.0),
     controlled(cmath.exp(0.3j) * rot(Z, 0.5) @ rot(Y, -0.2) @ rot(Z, 1.0)), [1, 0]),
    (lambda q: t3.RZX(q[0], q[1], 0.9), rot(np.kron(X, Z), 0.9), [0, 1]),
    (lambda q: t3.RYY(q[0], q[1], -1.2), rot(np.kron(Y, Y), -1.2), [0, 1]),
    (lambda q: t3.QGate(t3.GateType.TOFFOLI_GATE, [q[0], q[1], q[2]]),
     controlled(controlled(X)), [2, 1, 0]),
]


@pytest.mark.parametrize("make,natural,bits", CASES)
@pytest.mark.parametrize("seed", [1, 2, 3])
def test_matrix_in_both_orders_with_controls(make, natural, bits, seed):
    rng = np.random.default_rng(seed)
    k = len(bits)
    qubits = [int(v) for v in rng.permutation(6)[: k + 2]]
    targets, controls = qubits[:k], qubits[k:]
    gate = make(targets).control(controls)
    if seed % 2:
        gate = gate.dagger()

    got_natural = gate.matrix(expanded=False)
    assert isinstance(got_natural, np.ndarray) and got_natural.dtype == np.complex128
    np.testing.assert_allclose(got_natural, natural, atol=1e-12)

    by_bit = [None] * k
    for pos, bit in enumerate(bits):
        by_bit[bit] = targets[pos]
    want = embed(controlled(controlled(natural)), local(by_bit + controls, qubits), k + 2)
    if gate.is_dagger():
        want = want.conj().T
    got = gate.matrix()
    assert got.shape == (1 << (k + 2), 1 << (k + 2))
    np.testing.assert_allclose(got, want, atol=1e-12)
    np.testing.assert_allclose(got.conj().T @ got, np.eye(len(got)), atol=1e-12)


def test_oracle_round_trip_and_library_order():
    rng = np.random.default_rng(7)
    a = rng.normal(size=(8, 8)) + 1j * rng.normal(size=(8, 8))
    u, _ = np.linalg.qr(a)
    gate = t3.QOracle([4, 0, 2], u)
    np.testing.assert_array_equal(gate.matrix(expanded=False), u)
    np.testing.assert_allclose(gate.matrix(), embed(u, local([4, 0, 2], [4, 0, 2]), 3), atol=1e-14)
    np.testing.assert_allclose(gate.matrix_expanded(), gate.matrix(), atol=0)


def test_identities_and_power():
    def m(gate):
        return gate.matrix(expanded=False)

    np.testing.assert_allclose(m(t3.S(0)) @ m(t3.S(0)), m(t3.Z(0)), atol=1e-12)
    np.testing.assert_allclose(m(t3.T(0)) @ m(t3.T(0)), m(t3.S(0)), atol=1e-12)
    np.testing.assert_allclose(m(t3.SQISWAP(0, 1)) @ m(t3.SQISWAP(0, 1)), m(t3.ISWAP(0, 1)),
                               atol=1e-12)
    np.testing.assert_allclose(m(t3.X1(0)), m(t3.RX(0, math.pi / 2)), atol=1e-12)

    root = t3.RX(1, 0.8).control([0]).dagger().power(0.5)
    assert root.gate_type() == t3.GateType.U4_GATE
    assert root.control_qubits() == [] and not root.is_dagger()
    np.testing.assert_allclose(root.matrix() @ root.matrix(), rot(X, 0.8), atol=1e-12)
    assert t3.CNOT(0, 1).power(0.5).gate_type() == t3.GateType.CNOT_GATE
    np.testing.assert_allclose(t3.get_unitary_matrix(t3.GateType.RZ_GATE, [0.4]), rot(Z, 0.4),
                               atol=1e-12)


@pytest.mark.parametrize(
    "call,error,text",
    [
        (lambda: t3.BARRIER([0]).matrix(), RuntimeError, "error gate identifier."),
        (lambda: t3.BARRIER([0]).matrix(False), RuntimeError, "error gate identifier : 55"),
        (lambda: t3.QGate(t3.GateType.U3_GATE, [0], [], [0.1]).matrix(), RuntimeError,
         "needs 3 parameter"),
        (lambda: t3.QGate(t3.GateType.X_GATE, [1], [1]).matrix(), RuntimeError,
         "appears more than once"),
        (lambda: t3.QGate(t3.GateType.CNOT_GATE, [1]).matrix(), RuntimeError, "target qubit"),
        (lambda: t3.get_unitary_matrix(t3.GateType.ORACLE_GATE), RuntimeError,
         "invalid gate type : 38"),
        (lambda: t3.QOracle([0], np.eye(4)), RuntimeError, "Oracle gate arg error."),
        (lambda: t3.QOracle([0], [1, 0]), ValueError, "two-dimensional"),
        (lambda: t3.QOracle([0], "not a matrix"), TypeError, "complex"),
        (lambda: t3.H(0).matrix("yes"), TypeError, ""),
    ],
)
def test_bad_input_raises(call, error, text):
    with pytest.raises(error, match=None if not text else text.replace(".", r"\.")):
        call()
