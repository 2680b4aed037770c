import numpy as np


def unitary(gates, n):
    """Product of the gates' complete matrices embedded on n qubits (bit k = qubit k)."""
    dim = 1 << n
    total = np.eye(dim, dtype=complex)
    for g in gates:
        qubits = sorted(g.qubits())
        m = g.matrix(True)
        op = np.zeros((dim, dim), dtype=complex)
        for col in range(dim):
            for row in range(dim):
                rest = all(((row >> q) & 1) == ((col >> q) & 1) for q in range(n) if q not in qubits)
                if rest:
                    r = sum(((row >> q) & 1) << j for j, q in enumerate(qubits))
                    c = sum(((col >> q) & 1) << j for j, q in enumerate(qubits))
                    op[row, col] = m[r, c]
        total = op @ total
    return total


def test_circuit_fusion_keeps_the_unitary(t3):
    c = t3.QCircuit()
    c << t3.H(0) << t3.S(0) << t3.CNOT(0, 1) << t3.RX(2, 0.3) << t3.T(1) << t3.CZ(1, 2) << t3.H(0)
    before = c.gate_operations()
    expected = unitary(before, 3)
    assert c.fusion() is None
    after = c.gate_operations()
    assert len(after) < len(before)
    assert all(g.name() in ("U4", "ORACLE") and len(g.qubits()) <= 5 for g in after)
    assert np.allclose(unitary(after, 3), expected, atol=1e-10)


def test_program_fusion_keeps_measurements_in_place(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.S(0) << t3.measure(0, 0) << t3.X(1) << t3.X(1)
    p.fusion()
    ops = p.gate_operations()
    assert [g.name() for g in ops] == ["U4", "U4"]
    assert p.measure_qubits() == [0]
    assert np.allclose(ops[0].matrix(True), np.diag([1, 1j]) @ np.array([[1, 1], [1, -1]]) / np.sqrt(2))
    assert np.allclose(ops[1].matrix(True), np.eye(2))
    assert len(p) == 3
