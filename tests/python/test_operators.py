import math
import warnings

import numpy as np
import pytest

X = np.array([[0, 1], [1, 0]], dtype=complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1.0, -1.0]).astype(complex)
I2 = np.eye(2, dtype=complex)


def dense(letters, n):
    """Matrix of {qubit: letter}, bit q of an index being qubit q."""
    table = {"X": X, "Y": Y, "Z": Z}
    m = np.eye(1, dtype=complex)
    for q in reversed(range(n)):
        m = np.kron(m, table.get(letters.get(q, "I"), I2))
    return m


def dense_operator(op, n):
    out = np.zeros((2**n, 2**n), dtype=complex)
    for letters, coef in op.tavrin2_QHamiltonian():
        out += coef * dense(letters, n)
    return out


def sample_program(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.RY(1, 0.7) << t3.CNOT(0, 2) << t3.RX(2, -1.1) << t3.CNOT(1, 0)
    return p


def test_construction_forms_agree(t3):
    a = t3.PauliOperator({"X0 Z1": 1.5, "Y2": -0.5j})
    b = t3.PauliOperator(["X0 Z1", "Y2"], [1.5, -0.5j])
    c = t3.PauliOperator(["XZ", "IIY"], [1.5, -0.5j], False)
    d = t3.PauliOperator([("XZ", [0, 1], 1.5), ("Y", [2], -0.5j)])
    assert a == b == c == d
    assert len(a) == 2 and a.max_qbit_idx() == 2
    assert t3.PauliOperator("Z") == t3.PauliOperator(["Z0"], [1])
    assert t3.Hamiltonian(a).paulis() == a
    assert str(t3.PauliOperator(["Z0 X2"], [0.5])) == "{ qbit_total = 3, pauli_with_coef_s = { 'Z0 X2 ':0.5 + 0j, } }"
    assert t3.PauliOperator(["Z0 X2"], [0.5]).to_string_with_I(True) == (
        "{ qbit_totql = 3, paulis = [ 'XIZ', ], coefs = [ 0.5 + 0j, ] }"
    )


def test_algebra_identities(t3):
    x, y, z = (t3.PauliOperator(s) for s in "XYZ")
    assert x * y == 1j * z
    assert x * y + y * x == t3.PauliOperator()
    assert (x + y) * (x + y) == t3.PauliOperator(["I0"], [2])
    assert (x ^ z) == t3.PauliOperator(["X0 Z1"], [1])
    assert (z ^ 3) == t3.PauliOperator(["Z0 Z1 Z2"], [1])
    h = t3.PauliOperator(["X0 Y1", "Z2", "Y0 Y2"], [0.3, -1.2, 2.0])
    m = dense_operator(h * h, 3)
    np.testing.assert_allclose(m, m.conj().T, atol=1e-12)
    np.testing.assert_allclose(m, dense_operator(h, 3) @ dense_operator(h, 3), atol=1e-12)
    g = t3.PauliOperator(h)
    g += x
    g -= x
    g *= 2
    assert g == h * 2 == 2 * h
    assert (h / 2) == h * 0.5
    assert h != "text"


def test_matrix_round_trip(t3):
    rng = np.random.default_rng(4)
    a = rng.normal(size=(4, 4))
    herm = a + a.T
    op = t3.PauliOperator(herm)
    np.testing.assert_allclose(op.to_matrix(), herm, atol=1e-12)
    np.testing.assert_allclose(t3.transPauliOperatorToMatrix(op), herm, atol=1e-12)
    np.testing.assert_allclose(dense_operator(op, 2), herm, atol=1e-12)
    assert t3.Hamiltonian(herm) == t3.Hamiltonian(op)


def test_expectation_exact_and_sampled(t3):
    prog = sample_program(t3)
    qvm = t3.CPUQVM()
    qvm.run(prog, 1)
    psi = qvm.result().get_state_vector()
    op = t3.PauliOperator(["Z0", "X0 X1", "Y1 Z2", ""], [0.5, -1.2, 0.8, 0.25])
    truth = float(np.real(psi.conj() @ dense_operator(op, 3) @ psi))
    assert t3.expval_pauli_operator(prog, op) == pytest.approx(truth, abs=1e-12)
    assert t3.expval_hamiltonian(prog, t3.Hamiltonian(op), 10, t3.NoiseModel(), 4, "GPU") == pytest.approx(
        truth, abs=1e-12
    )

    model = t3.NoiseModel()
    model.add_all_qubit_read_out_error([[1.0, 0.0], [0.0, 1.0]])
    shots = 4000
    var = 0.0
    for letters, coef in op.tavrin2_QHamiltonian():
        if set(letters.values()) != {"I"}:
            e = float(np.real(psi.conj() @ dense(letters, 3) @ psi))
            var += abs(coef) ** 2 * (1 - e * e) / shots
    sampled = t3.expval_pauli_operator(prog, op, shots, model)
    assert abs(sampled - truth) <= 5 * math.sqrt(var)


def letters_applied(letters, psi):
    """P psi for {qubit: letter}, each basis state moved by the letters' textbook action."""
    idx = np.arange(len(psi))
    target, factor = idx.copy(), np.ones(len(psi), dtype=complex)
    for q, letter in letters.items():
        one = (idx >> q) & 1 == 1
        if letter in "XY":
            target ^= 1 << q
        if letter == "Y":
            factor *= np.where(one, -1j, 1j)
        if letter == "Z":
            factor *= np.where(one, -1, 1)
    out = np.zeros_like(psi)
    out[target] = factor * psi
    return out


@pytest.mark.parametrize("n, terms, seed", [(3, 40, 1), (13, 60, 2), (14, 120, 3)])
def test_exact_expectation_of_many_terms(t3, n, terms, seed):
    # States of several 4096-amplitude chunks, with terms pairing amplitudes
    # across them; identity terms, Y letters and complex coefficients (whose
    # imaginary parts count for nothing).
    rng = np.random.default_rng(seed)
    prog = t3.QProg()
    for layer in range(2):
        for q in range(n):
            prog << t3.RY(q, float(rng.uniform(-3, 3))) << t3.RZ(q, float(rng.uniform(-3, 3)))
        for q in range(n - 1):
            prog << t3.CNOT(q, q + 1)
    texts, coefs = [], []
    for t in range(terms):
        qubits = rng.choice(n, size=min(n, t % 5), replace=False)
        texts.append(" ".join(f"{'IXYZ'[rng.integers(4)]}{q}" for q in qubits))
        coefs.append(complex(rng.uniform(-1, 1), rng.uniform(-1, 1)))
    op = t3.PauliOperator(texts, coefs)
    qvm = t3.CPUQVM()
    qvm.run(prog, 1)
    psi = qvm.result().get_state_vector()
    truth = sum(
        coef.real * float(np.real(np.vdot(psi, letters_applied(letters, psi))))
        for letters, coef in op.tavrin2_QHamiltonian()
    )
    assert t3.expval_pauli_operator(prog, op) == pytest.approx(truth, abs=1e-12)
    assert t3.expval_hamiltonian(prog, t3.Hamiltonian(op)) == pytest.approx(truth, abs=1e-12)


def test_group_commuting(t3):
    op = t3.PauliOperator(["Z0 Z1", "X0 X1", "Z0", "X1"], [1, 2, 3, 4])
    groups = op.group_commuting(True)
    assert groups == [t3.PauliOperator(["X0 X1", "X1"], [2, 4]), t3.PauliOperator(["Z0 Z1", "Z0"], [1, 3])]
    assert len(op.group_commuting(False)) == 2


def test_bad_arguments(t3):
    with pytest.raises(RuntimeError, match="invalid char"):
        t3.PauliOperator("Q")
    with pytest.raises(RuntimeError, match="more than a char"):
        t3.PauliOperator("X0")
    with pytest.raises(RuntimeError, match="tavrin2 style"):
        t3.PauliOperator({"X0,Z1": 1})
    with pytest.raises(RuntimeError, match="the char is A"):
        t3.PauliOperator(["A1"], [1])
    with pytest.raises(RuntimeError, match="largest Pauli qubit index"):
        t3.PauliOperator(["X99999999999999999999999999"], [1])
    with pytest.raises(IndexError):
        t3.PauliOperator([("XY", [3], 1)])
    with pytest.raises(RuntimeError, match="not a 2\\^n-dimensional"):
        t3.PauliOperator(np.zeros((3, 3)))
    with pytest.raises(RuntimeError, match="Can't divide 0"):
        t3.PauliOperator("X") / 0
    with pytest.raises(TypeError):
        t3.PauliOperator(3.5)
    with pytest.raises(TypeError):
        t3.PauliOperator("X") ^ -1
    with pytest.raises(TypeError):
        t3.PauliOperator("X") * "Z"
    with pytest.raises(RuntimeError):
        t3.PauliOperator("X") ^ 10**12
    with pytest.raises(RuntimeError, match="backend"):
        t3.expval_pauli_operator(t3.QProg(), t3.PauliOperator("Z"), 1, t3.NoiseModel(), 1, "QPU")
    with pytest.raises(TypeError):
        t3.expval_pauli_operator(t3.QProg(), "Z")
    with pytest.raises(TypeError):
        t3.expval_hamiltonian(t3.QProg(), t3.Hamiltonian("Z"), -5)
    with pytest.raises(RuntimeError, match="too large"):
        t3.PauliOperator(["X40"], [1]).to_matrix()


def test_spans_are_bounded(t3):
    op = t3.PauliOperator(["X0"], [1])
    with pytest.raises(RuntimeError, match="largest Pauli qubit index"):
        op.set_max_qbit_idx(2**63)
    assert op.max_qbit_idx() == 0
    with pytest.raises(TypeError):
        op.set_max_qbit_idx(-1)
    op.set_max_qbit_idx(3)
    assert op.to_string_with_I() == "{ qbit_totql = 4, paulis = [ 'XIII', ], coefs = [ 1 + 0j, ] }"


@pytest.mark.parametrize(
    "args",
    [
        (["X0", "Z1"], [1.0]),
        (["X0"], [1.0, 2.0]),
        (["XZ", "Y"], [1.0], False),
        ([], [0.5], True),
    ],
)
def test_term_and_coefficient_lists_must_pair_up(t3, args):
    with pytest.raises(RuntimeError, match="each term needs exactly one coefficient"):
        t3.PauliOperator(*args)


@pytest.mark.parametrize(
    "matrix,message",
    [
        ("np.array([[0, -1j], [1j, 0]])", "dtype complex128 has the imaginary part -1.0 at row 0, column 1"),
        ("np.array([[1, 0], [0, 1 + 0.25j]], dtype=np.complex64)", "dtype complex64 has the imaginary part 0.25 at row 1, column 1"),
        ("np.diag([1, 2, 3, 4 + 0.5j])", "dtype complex128 has the imaginary part 0.5 at row 3, column 3"),
        ("[[0, -1j], [1j, 0]]", "dtype complex128 has the imaginary part -1.0 at row 0, column 1"),
        ("np.zeros((2, 2, 2), dtype=complex)", "expected a two-dimensional array"),
    ],
)
def test_complex_matrices_with_an_imaginary_part_are_refused(matrix, message):
    # The constructors take a real matrix: casting would drop the imaginary part.
    from child_process import run_child

    outcome = run_child(f"""
        import json
        import numpy as np
        import tavrin3 as t3
        out = []
        for cls in (t3.PauliOperator, t3.Hamiltonian):
            try:
                out.append(["built", str(cls({matrix}))])
            except ValueError as e:
                out.append([type(e).__name__, str(e)])
        print(json.dumps(out))
    """)
    for kind, text in outcome:
        assert kind == "ValueError" and message in text, outcome


def test_a_matrix_is_converted_once():
    # An array-like whose conversion gives another matrix each time: the
    # matrix whose dtype was checked is the one read.
    from child_process import run_child

    outcome = run_child("""
        import json
        import numpy as np
        import tavrin3 as t3
        class Changing:
            def __init__(self): self.calls = 0
            def __array__(self, dtype=None, copy=None):
                self.calls += 1
                return np.diag([1.0, -1.0]) if self.calls == 1 else np.diag([3.0, -1.0]) + 5j
        print(json.dumps([str(cls(Changing())) == str(cls(np.diag([1.0, -1.0])))
                          for cls in (t3.PauliOperator, t3.Hamiltonian)]))
    """)
    assert outcome == [True, True]


@pytest.mark.parametrize(
    "matrix",
    [
        np.array([[1.0, 2.0, 0.0, 0.5], [2.0, -1.0, 0.0, 0.0], [0.0, 0.0, 3.0, 1.0], [0.5, 0.0, 1.0, 0.0]]),
        np.array([[0, 1], [1, 0]]),
        np.array([[0, 1], [1, 0]], dtype=complex),
        np.array([[2, 1], [1, -2]], dtype=np.complex64),
        [[0.5, 1 + 0j], [1, -0.5]],
    ],
)
def test_real_valued_matrices_of_any_dtype_are_taken(t3, matrix):
    real = np.real(np.asarray(matrix)).astype(float)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        op = t3.PauliOperator(matrix)
        h = t3.Hamiltonian(matrix)
    assert op == t3.PauliOperator(real)
    assert h == t3.Hamiltonian(real)
    np.testing.assert_allclose(op.to_matrix(), real, atol=1e-12)
