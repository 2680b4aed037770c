"""The variational module: values, gradients, batches, conversions, texts and refusals.

Expectation values and gradients are judged against a small NumPy state-vector
reference written here (qubit k is bit k of a basis index), finite differences
and the parameter-shift rule. The file is long because every test shares that
reference and its fixtures; the array-shape tables live in test_ostrevan_arrays.py.
"""

import re
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import ostrevan as o
import tavrin3 as t

# --- NumPy reference ------------------------------------------------------

I2 = np.eye(2, dtype=complex)
PAULI = {
    "X": np.array([[0, 1], [1, 0]], dtype=complex),
    "Y": np.array([[0, -1j], [1j, 0]], dtype=complex),
    "Z": np.array([[1, 0], [0, -1]], dtype=complex),
}


def rx(a):
    c, s = np.cos(a / 2), np.sin(a / 2)
    return np.array([[c, -1j * s], [-1j * s, c]])


def ry(a):
    c, s = np.cos(a / 2), np.sin(a / 2)
    return np.array([[c, -s], [s, c]], dtype=complex)


def rz(a):
    return np.diag([np.exp(-0.5j * a), np.exp(0.5j * a)])


ONE_QUBIT = {"RX": rx, "RY": ry, "RZ": rz}


def apply_1q(state, n, q, m):
    psi = state.reshape([2] * n)  # axis n-1-q holds qubit q
    psi = np.moveaxis(psi, n - 1 - q, 0)
    psi = np.tensordot(m, psi, axes=([1], [0]))
    return np.moveaxis(psi, 0, n - 1 - q).reshape(-1)


def apply_controlled(state, n, c, q, m):
    out = state.copy()
    idx = np.arange(2**n)
    sel = (idx >> c) & 1 == 1
    part = apply_1q(state, n, q, m)
    out[sel] = part[sel]
    return out


def simulate(n, ops, values):
    """ops: ("RX"|"RY"|"RZ", q, f) or ("CNOT", c, q) or ("CR?", c, q, f), f(values) -> angle."""
    psi = np.zeros(2**n, dtype=complex)
    psi[0] = 1
    for op in ops:
        kind = op[0]
        if kind == "CNOT":
            psi = apply_controlled(psi, n, op[1], op[2], PAULI["X"])
        elif kind in ONE_QUBIT:
            psi = apply_1q(psi, n, op[1], ONE_QUBIT[kind](op[2](values)))
        else:
            psi = apply_controlled(psi, n, op[1], op[2], ONE_QUBIT[kind[1:]](op[3](values)))
    return psi


def observable_matrix(n, terms):
    h = np.zeros((2**n, 2**n), dtype=complex)
    for text, coef in terms.items():
        letters = {int(w[1:]): w[0] for w in text.split()}
        m = np.eye(1, dtype=complex)
        for q in reversed(range(n)):
            m = np.kron(m, PAULI[letters[q]] if q in letters else I2)
        h += coef * m
    return h


def reference_energy(n, ops, terms, values):
    psi = simulate(n, ops, values)
    return float(np.real(np.vdot(psi, observable_matrix(n, terms) @ psi)))


def finite_difference(n, ops, terms, values, h=1e-6):
    grad = np.zeros(len(values))
    for i in range(len(values)):
        up, down = values.copy(), values.copy()
        up[i] += h
        down[i] -= h
        grad[i] = (reference_energy(n, ops, terms, up) - reference_energy(n, ops, terms, down)) / (2 * h)
    return grad


def hamiltonian(terms):
    return t.Hamiltonian(t.PauliOperator(terms))


def build(n_params, ops_of):
    """An Ostrevan over a one-dimensional parameter, gates made by ops_of(p)."""
    c = o.Ostrevan()
    c.set_Param([n_params])
    p = [c.Param([i]) for i in range(n_params)]
    for gate in ops_of(p):
        c << gate
    return c, p


def run_child(code, timeout=120):
    """Runs code in a fresh interpreter, so a crash or hang fails only this test."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    return proc.stdout


# --- values and gradients --------------------------------------------------

def test_rx_expectation_and_gradient_on_a_grid():
    c, p = build(1, lambda p: [t.RX(0, p[0])])
    h = hamiltonian({"Z0": 1.0})
    for theta in np.linspace(-np.pi, np.pi, 13):
        res = c.get_gradients_and_expectation(np.array([theta]), h, o.ADJOINT_DIFF)
        value, grads = res.data()
        assert value == pytest.approx(np.cos(theta), abs=1e-10)
        assert grads[0] == pytest.approx(-np.sin(theta), abs=1e-10)
        assert c(np.array([theta])).expval_hamiltonian(h) == pytest.approx([np.cos(theta)], abs=1e-10)


@pytest.mark.parametrize(
    "expr, derivative",
    [
        (lambda p: 2 * p[0] + 0.5, lambda v: 2 * np.array([-np.sin(2 * v[0] + 0.5), 0.0])),
        (lambda p: p[0] * p[1], lambda v: -np.sin(v[0] * v[1]) * np.array([v[1], v[0]])),
        (lambda p: p[0] + p[0], lambda v: np.array([-2 * np.sin(2 * v[0]), 0.0])),
    ],
    ids=["affine", "product", "repeated"],
)
def test_chain_rule_through_expressions(expr, derivative):
    c, p = build(2, lambda p: [t.RX(0, expr(p))])
    values = np.array([0.37, -1.1])
    grads = c.get_gradients(values, hamiltonian({"Z0": 1.0}), o.ADJOINT_DIFF).gradients()
    np.testing.assert_allclose(grads, derivative(values), atol=1e-10)


def random_two_qubit_circuit(seed):
    rng = np.random.default_rng(seed)
    n_params = 5
    spec = []
    for _ in range(6):
        kind = rng.choice(["RX", "RY", "RZ", "CNOT", "CRX", "CRY", "CRZ"])
        q = int(rng.integers(2))
        k = int(rng.integers(n_params))
        scale = float(rng.uniform(0.5, 2.0))
        spec.append((str(kind), q, k, scale))
    ops = []
    for kind, q, k, scale in spec:
        f = (lambda k, s: (lambda v: s * v[k] + 0.1))(k, scale)
        if kind == "CNOT":
            ops.append(("CNOT", q, 1 - q))
        elif kind in ONE_QUBIT:
            ops.append((kind, q, f))
        else:
            ops.append((kind, q, 1 - q, f))

    def gates(p):
        out = []
        for kind, q, k, scale in spec:
            e = scale * p[k] + 0.1
            if kind == "CNOT":
                out.append(t.CNOT(q, 1 - q))
            elif kind in ONE_QUBIT:
                out.append(getattr(t, kind)(q, e))
            else:
                out.append(getattr(t, kind)(q, 1 - q, e))
        return out

    return n_params, ops, gates, rng.uniform(-np.pi, np.pi, n_params)


@pytest.mark.parametrize("seed", range(6))
def test_two_qubit_circuits_against_numpy(seed):
    n_params, ops, gates, values = random_two_qubit_circuit(seed)
    terms = {"Z0 Z1": 0.7, "X0": -0.4, "Y1": 0.3, "X0 Y1": 0.25}
    c, _ = build(n_params, gates)
    res = c.get_gradients_and_expectation(values, hamiltonian(terms), o.ADJOINT_DIFF)
    assert res.expectation_val() == pytest.approx(reference_energy(2, ops, terms, values), abs=1e-10)
    np.testing.assert_allclose(res.gradients(), finite_difference(2, ops, terms, values), atol=1e-7)


def random_wide_circuit(seed, n):
    """Rotations, controlled rotations and CNOTs on any qubits of n, elements shared through expressions."""
    rng = np.random.default_rng(1000 + seed)
    n_params = 5
    spec = []
    for _ in range(12 * n):
        kind = str(rng.choice(["RX", "RY", "RZ", "CNOT", "CRX", "CRY", "CRZ"] if n > 1 else ["RX", "RY", "RZ"]))
        q = int(rng.integers(n))
        other = (q + 1 + int(rng.integers(n - 1))) % n if n > 1 else q
        spec.append((kind, q, other, int(rng.integers(n_params)), float(rng.uniform(0.5, 2.0))))
    ops = []
    for kind, q, other, k, scale in spec:
        f = (lambda k, s: (lambda v: s * v[k] + 0.1))(k, scale)
        if kind == "CNOT":
            ops.append(("CNOT", q, other))
        elif kind in ONE_QUBIT:
            ops.append((kind, q, f))
        else:
            ops.append((kind, q, other, f))

    def gates(p):
        out = []
        for kind, q, other, k, scale in spec:
            e = scale * p[k] + 0.1
            if kind == "CNOT":
                out.append(t.CNOT(q, other))
            elif kind in ONE_QUBIT:
                out.append(getattr(t, kind)(q, e))
            else:
                out.append(getattr(t, kind)(q, other, e))
        return out

    terms = {}
    for _ in range(4):
        letters = rng.choice(n, size=min(n, 2), replace=False)
        terms[" ".join(str(rng.choice(list("XYZ"))) + str(int(q)) for q in letters)] = float(rng.uniform(-1, 1))
    return n_params, ops, gates, terms, rng.uniform(-np.pi, np.pi, n_params)


@pytest.mark.parametrize("n,seed", [(1, 0), (5, 1), (9, 2), (9, 3)])
def test_wider_circuits_against_numpy(n, seed):
    # The backward walk groups these gates into blocks of several qubits.
    n_params, ops, gates, terms, values = random_wide_circuit(seed, n)
    c, _ = build(n_params, gates)
    res = c.get_gradients_and_expectation(values, hamiltonian(terms), o.ADJOINT_DIFF)
    assert res.expectation_val() == pytest.approx(reference_energy(n, ops, terms, values), abs=1e-10)
    np.testing.assert_allclose(res.gradients(), finite_difference(n, ops, terms, values), atol=1e-7)


def test_layered_fourteen_qubit_gradients_equal_the_shift_rule():
    # Every element drives one plain rotation, so its shifted pair is the whole rule.
    n, layers = 14, 2
    c = o.Ostrevan()
    c.set_Param([layers * 2 * n])
    for layer in range(layers):
        for q in range(n):
            c << t.RY(q, c.Param([layer * 2 * n + 2 * q]))
            c << t.RX(q, c.Param([layer * 2 * n + 2 * q + 1]))
        for q in range(n - 1):
            c << t.CNOT(q, q + 1)
    h = hamiltonian({"Z0 Z13": 0.8, "X6 Y7": -0.5, "Y13": 0.3, "X0 Z9": 0.6})
    values = np.random.default_rng(77).uniform(-np.pi, np.pi, layers * 2 * n)
    grads = c.get_gradients(values, h, o.ADJOINT_DIFF).gradients()
    shifted = []
    for i in range(len(values)):
        for sign in (1, -1):
            v = values.copy()
            v[i] += sign * np.pi / 2
            shifted.append(v)
    energies = c(np.stack(shifted)).expval_hamiltonian(h)
    rule = [0.5 * (energies[2 * i] - energies[2 * i + 1]) for i in range(len(values))]
    np.testing.assert_allclose(grads, rule, atol=1e-10)


def test_parameter_shift_agrees_for_plain_rotations():
    # Each element drives one gate, so one shifted pair per element is the whole rule.
    c, _ = build(3, lambda p: [t.RY(0, p[0]), t.CNOT(0, 1), t.RX(1, p[1]), t.RY(1, p[2])])
    h = hamiltonian({"Z0": 1.0, "X1 Z0": 0.5, "Z1": -0.3})
    values = np.array([0.3, -0.8, 1.2])
    grads = c.get_gradients(values, h, o.ADJOINT_DIFF).gradients()
    for i in range(3):
        up, down = values.copy(), values.copy()
        up[i] += np.pi / 2
        down[i] -= np.pi / 2
        e_up, e_down = c(np.stack([up, down])).expval_hamiltonian(h)
        assert grads[i] == pytest.approx(0.5 * (e_up - e_down), abs=1e-10)


def test_batches_equal_one_by_one():
    c = o.Ostrevan()
    c.set_Param([2, 3])
    gates = []
    for i in range(2):
        for j in range(3):
            gates.append(t.RY(j % 2, c.Param([i, j])) if (i + j) % 2 else t.RX(j % 2, c.Param([i, j])))
    for g in gates:
        c << g
    c << t.CNOT(0, 1)
    h = hamiltonian({"Z0 Z1": 1.0, "X0": 0.3})
    values = np.random.default_rng(7).uniform(-2, 2, (4, 2, 3))

    result = c(values)
    batch = result.expval_hamiltonian(h)
    assert len(batch) == 4
    single = [c(values[k]).expval_hamiltonian(h)[0] for k in range(4)]
    np.testing.assert_allclose(batch, single, atol=1e-12)
    assert [result.expval_at([k]) for k in range(4)] == batch

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        many = c.get_gradients_and_expectation(values, h, 4, o.ADJOINT_DIFF)
    assert len(caught) == 1 and " " * 25 in str(caught[0].message)
    assert len(many) == 4
    for k in range(4):
        one = c.get_gradients_and_expectation(values[k].reshape(-1), h, o.ADJOINT_DIFF)
        assert many.at(k).data()[0] == pytest.approx(one.data()[0], abs=1e-12)
        np.testing.assert_allclose(many.at(k).gradients(), one.gradients(), atol=1e-12)


def test_non_contiguous_and_converted_arrays_read_the_same_values():
    c, _ = build(3, lambda p: [t.RX(0, p[0]), t.RY(1, p[1]), t.CNOT(0, 1), t.RZ(1, p[2]), t.RX(1, p[2])])
    h = hamiltonian({"Z1": 1.0, "X0 X1": 0.5})
    base = np.random.default_rng(3).uniform(-1, 1, (3, 4))
    contiguous = np.ascontiguousarray(base.T)
    strided = base.T  # same values, Fortran layout
    assert not strided.flags["C_CONTIGUOUS"]
    assert c(strided).expval_hamiltonian(h) == c(contiguous).expval_hamiltonian(h)
    reversed_view = contiguous[::-1][::-1]
    assert c(reversed_view).expval_hamiltonian(h) == c(contiguous).expval_hamiltonian(h)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        g1 = c.get_gradients(strided, h, 4, o.ADJOINT_DIFF).data()
        g2 = c.get_gradients(contiguous, h, 4, o.ADJOINT_DIFF).data()
    assert g1 == g2
    assert c([0.1, 0.2, 0.3]).expval_hamiltonian(h) == c(np.array([0.1, 0.2, 0.3])).expval_hamiltonian(h)
    assert c(np.array([0, 1, 2])).expval_hamiltonian(h) == c(np.array([0.0, 1.0, 2.0])).expval_hamiltonian(h)


def test_noisy_expectation_from_shots():
    c, _ = build(1, lambda p: [t.RX(0, p[0])])
    model = t.NoiseModel()
    model.add_quantum_error(t.pauli_x_error(0.2), t.GateType.RX_GATE, [0])
    h = hamiltonian({"Z0": 1.0})
    result = c(np.array([0.0]))
    exact = result.expval_hamiltonian(h)[0]
    noisy = result.expval_hamiltonian(h, 4000, model)[0]
    assert exact == pytest.approx(1.0)
    # A bit flip with probability 0.2 moves <Z> from 1 to 0.6.
    assert noisy == pytest.approx(0.6, abs=0.06)
    assert result.expval_at([0]) == noisy


def test_gradient_descent_lowers_the_energy():
    c, _ = build(2, lambda p: [t.RY(0, p[0]), t.RY(1, p[1]), t.CNOT(0, 1)])
    h = hamiltonian({"Z0": 1.0, "Z1": 1.0, "X0 X1": 0.5})
    values = np.array([0.4, -0.3])
    energies = []
    for _ in range(30):
        value, grads = c.get_gradients_and_expectation(values, h, o.ADJOINT_DIFF).data()
        energies.append(value)
        values = values - 0.2 * np.array(grads)
    assert energies[-1] < energies[0] - 0.5
    assert all(b <= a + 1e-12 for a, b in zip(energies, energies[1:]))


# --- result objects ---------------------------------------------------------

def test_otr_result_indexing_rules():
    c = o.Ostrevan()
    c.set_Param([1])
    c << t.RX(0, c.Param([0]))
    one = c(np.array([0.5]))
    assert one.at([0]).gate_operations() if hasattr(one.at([0]), "gate_operations") else True
    one.at([])
    with pytest.raises(IndexError, match=re.escape("batch index [1] names circuit 1, but there are 1 (batch shape {1})")):
        one.at([1])
    with pytest.raises(RuntimeError, match=re.escape("batch index [2] lies outside the shape {1} (1 element(s))")):
        one.at([2])
    with pytest.raises(IndexError, match=re.escape("batch index [0, 0] has 2 entries, but the shape {1} has 1 dimension")):
        one.at([0, 0])
    with pytest.raises(IndexError, match="names expectation value 0, but there are 0 .*expval_at reads the values"):
        one.expval_at([0])

    batch = c(np.arange(6, dtype=float).reshape(2, 3, 1))
    h = hamiltonian({"Z0": 1.0})
    values = batch.expval_hamiltonian(h)
    assert batch.expval_at([1, 2]) == values[5]
    assert batch.expval_at([1]) == values[3]
    assert batch.expval_at([0, 5]) == values[5]
    with pytest.raises(IndexError, match=re.escape("batch index [1, 3] names circuit 6, but there are 6 (batch shape {2, 3})")):
        batch.at([1, 3])
    with pytest.raises(RuntimeError, match=re.escape("batch index [3] lies outside the shape {2, 3} (6 element(s))")):
        batch.at([3])
    assert batch.expval_hamiltonian(h, 8) == values  # 8 is the thread count
    assert batch.expval_hamiltonian(h, [1, 2]) == pytest.approx(np.cos(5.0))
    assert o.OTRResult().expval_hamiltonian(h) == []
    with pytest.raises(TypeError):
        batch.expval_hamiltonian(h, shots=10)


def test_gradient_result_texts_and_access():
    c, _ = build(3, lambda p: [t.RX(0, p[0]), t.RX(0, p[1]), t.RX(0, p[2])])
    h = hamiltonian({"Z0": 1.0})
    g = c.get_gradients(np.array([0.0, 0.0, 0.0]), h, o.ADJOINT_DIFF)
    assert str(g) == "{gradient(double):{Parameter.at([0]):0,Parameter.at([1]):0,Parameter.at([2]):0}}"
    assert len(g) == 3 and g.at([0]) == g.at(0)
    with pytest.raises(RuntimeError, match=re.escape("ResGradients.at: index [2] lies outside the shape {1}")):
        g.at([2])
    with pytest.raises(IndexError, match=re.escape("ResGradients.at: index [0, 0] has 2 entries")):
        g.at([0, 0])
    assert g.at(2) == 0.0
    with pytest.raises(IndexError, match=re.escape("index 3 is out of range: there are 3 gradient(s)")):
        g.at(3)

    n = c.get_gradients(np.zeros(6), h, 2, o.ADJOINT_DIFF)
    assert str(n).startswith("(gradient(double)):[{Parameter.at([0]):0,")
    assert len(n) == 2 and len(n.at(1)) == 3 and n.at(0) is not n.at(0)
    with pytest.raises(RuntimeError, match=r"ResN<ResGradients>::at : idx out of range"):
        n.at(2)
    assert str(c.get_gradients(np.zeros(0), h, 0, o.ADJOINT_DIFF)) == "(gradient(double)):[]"

    e = c.get_gradients_and_expectation(np.array([np.pi, 0.0, 0.0]), h, o.ADJOINT_DIFF)
    assert str(e).startswith('(gradient and expectation){"expectation":-1,"gradients":{Parameter.at([0]):')
    ne = c.get_gradients_and_expectation(np.zeros(3), h, 1, o.ADJOINT_DIFF)
    assert str(ne).startswith('((gradient and expectation)):[{"expectation":1,')
    assert isinstance(ne.data()[0], tuple)
    with pytest.raises(RuntimeError, match=r"ResN<ResGradientsAndExpectation>::at : idx out of range"):
        ne.at(1)
    with pytest.raises(TypeError):
        len(e)
    for cls in (o.ResGradients, o.ResNGradients, o.ResGradientsAndExpectation,
                o.ResNResGradientsAndExpectation, o.Parameter):
        with pytest.raises(TypeError, match="No constructor defined"):
            cls()


# --- expressions and the circuit object ---------------------------------------

def test_expression_texts_values_and_operators():
    c = o.Ostrevan()
    c.set_Param([2])
    e = c.Param([0])
    assert str(e + 2.0) == str(2.0 + e) == "(Param([0])+2)"
    assert str(3 * e) == "3*Param([0])"
    assert str(e * 1e-16) == str(1e-16 * e) == "0"
    assert str(e * 1e-15) == "1e-15*Param([0])"
    labelled = c.Param([1], "w")
    assert str((e + labelled) * e) == "(Param([0])+w)*Param([0])"
    expr = (e + 1) * 3
    expr.calculate_expression_val()
    assert expr.get_expression_val() == 3.0  # elements read 0 before any binding
    copy = o.ParamExpression(expr)
    c << t.RX(0, e)
    c(np.array([0.5, 0.25]))
    copy.calculate_expression_val()
    assert expr.get_expression_val() == pytest.approx(4.5)  # the node is shared
    for bad in ("x", None, [1]):
        with pytest.raises(TypeError):
            e + bad
    with pytest.raises(TypeError):
        e - 1.0
    other = o.Ostrevan()
    other.set_Param([1])
    with pytest.raises(RuntimeError, match="AddParamExpression : left operand and right operand should have same"):
        e + other.Param([0])
    with pytest.raises(RuntimeError, match="MulParamExpression : left operand and right operand should have same"):
        e * other.Param([0])
    empty = o.ParamExpression()
    for op in (empty.calculate_expression_val, empty.get_expression_val, lambda: str(empty),
               lambda: empty + e, lambda: e * empty, lambda: empty.calculate_gradient_val(1.0)):
        with pytest.raises(RuntimeError):
            op()
    assert str(empty * 1e-16) == "0"
    assert o.ADJOINT_DIFF is o.DiffMethod.ADJOINT_DIFF and o.ADJOINT_DIFF == 1 and o.DiffMethod(1) == o.ADJOINT_DIFF


def test_circuit_object_sharing_and_param_checks(capfd):
    c = o.Ostrevan()
    d = c << t.H(0)
    assert d is not c
    d.set_Param([2, 3])
    assert c.get_Param_dims() == [2, 3] and c.mutable_parameter_total() == 6
    text = c.display_ansatz()
    assert capfd.readouterr().out == text and not text.endswith("\n\n")
    assert "H" in text

    cases = [
        (([],), "Error. Ostrevan.Param : idxs shouldn't be without data."),
        (([0, 3],), "Error. Ostrevan.Param : the 1th idx out of the range of the parameter's 1th dim .Please check."),
        (([1, 2, 0],), "Error. Ostrevan.Param : the dims of idxs should be same with the parameter."),
        (([0, 0], ""), "Error. Ostrevan.Param : Can't set '' as label to a data element in the parameter"),
        (("b",), "Error. Ostrevan.Param : not found a data with label 'b' in the parameter"),
    ]
    for args, text in cases:
        with pytest.raises(RuntimeError) as info:
            c.Param(*args)
        assert str(info.value) == text
    c.Param([0, 0], "a")
    with pytest.raises(RuntimeError, match="Can't set same label to different data element of the parameter"):
        c.Param([0, 0], "a")
    assert str(c.Param("a")) == "a"
    with pytest.raises(RuntimeError, match="set_dims_info, can't use same labels"):
        c.set_Param([2, 3], ["x", "x"])
    assert o.Ostrevan(pre_split=None).mutable_parameter_total() == 0


def test_gradient_value_count_check_and_warning():
    c, _ = build(2, lambda p: [t.RX(0, p[0]), t.RY(0, p[1])])
    h = hamiltonian({"Z0": 1.0})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        flat = c.get_gradients(np.array([0.1, 0.2]), h, o.ADJOINT_DIFF).gradients()
        assert not caught
        shaped = c.get_gradients(np.array([[0.1, 0.2]]), h, o.ADJOINT_DIFF).gradients()
        assert len(caught) == 1 and caught[0].category is UserWarning
        assert str(caught[0].message) == (
            "Ostrevan.get_gradients : The input parameter A is not a one-dimensional array." + " " * 25
            + "The elements of A will be processed in row-major order.")
    assert flat == shaped
    for call, name in ((c.get_gradients, "get_gradients"),
                       (c.get_gradients_and_expectation, "get_gradients_and_expectation")):
        with pytest.raises(RuntimeError) as info:
            call(np.array([0.1, 0.2, 0.3]), h, o.ADJOINT_DIFF)
        assert str(info.value).startswith(
            f"Ostrevan.{name} : total of params should be same with total of parameter which self used. "
            "The array of shape {3} holds 3 values; this form takes one set")
        with pytest.raises(RuntimeError, match="total of params"):
            call(np.zeros(4), h, 3, o.ADJOINT_DIFF)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning):
            c.get_gradients(np.zeros((2, 2)), h, 2, o.ADJOINT_DIFF)
    with pytest.raises(TypeError):
        c.get_gradients(np.zeros(2), h, 1.5, o.ADJOINT_DIFF)


def test_append_maps_placeholders_and_snapshots_itself():
    sub = o.Ostrevan()
    sub.set_Param([1])
    sub << t.RY(0, 2 * sub.Param([0]))
    c = o.Ostrevan()
    c.set_Param([2])
    c << t.RX(0, c.Param([1]))
    joined = c.append(sub, [(sub.Param([0]), c.Param([0]))])
    assert joined is not c
    h = hamiltonian({"Z0": 1.0})
    values = np.array([0.3, 0.4])
    expected = np.cos(0.4) * np.cos(0.6)
    assert c(values).expval_hamiltonian(h)[0] == pytest.approx(expected, abs=1e-12)
    with pytest.raises(RuntimeError, match="Should set all placeholders of subotr"):
        c.append(sub, [])
    before = c.display_ansatz()
    c.append(c, [(c.Param([0]), c.Param([0])), (c.Param([1]), c.Param([1]))])
    after = c.display_ansatz()
    assert after == before + before


def test_signatures_and_docstrings_read_as_documented():
    doc = o.Ostrevan.get_gradients.__doc__
    assert ("get_gradients(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64], observable: "
            "tavrin3.Hamiltonian, param_group_total: int, diff_method: ostrevan.DiffMethod) -> "
            "ostrevan.ResNGradients") in doc
    assert "__call__(self: ostrevan.Ostrevan, params: numpy.ndarray[numpy.float64]) -> Tavrin3::OstrevanResultOld" \
        in o.Ostrevan.__call__.__doc__
    assert ("append(self: ostrevan.Ostrevan, sub_otr: ostrevan.Ostrevan, placeholder_map: "
            "list[tuple[Tavrin3::OTRParamSystem::ParamExpression, Tavrin3::OTRParamSystem::ParamExpression]]) "
            "-> ostrevan.Ostrevan") in o.Ostrevan.append.__doc__
    assert "Param(self: ostrevan.Ostrevan, idxs: list[int], emement_label: str)" in o.Ostrevan.Param.__doc__
    assert ("expval_hamiltonian(self: ostrevan.OTRResult, hamiltonian: tavrin3.Hamiltonian, idx_s: list[int], "
            "shots: int, model: tavrin3.NoiseModel, used_threads: int = 4, backend: str = 'CPU') -> float") \
        in o.OTRResult.expval_hamiltonian.__doc__
    assert "__add__(self: ostrevan.ParamExpression, arg0: float) -> ostrevan.ParamExpression" \
        in o.ParamExpression.__add__.__doc__
    briefs = [
        (o.Ostrevan.__init__, "@brief Constructs a new instance of the VariationalQuantumCircuit class."),
        (o.Ostrevan.display_ansatz, "@brief Displays the structure of the ansatz (variational quantum circuit)."),
        (o.Ostrevan.mutable_parameter_total, "@brief Get the total number of mutable parameters."),
        (o.OTRResult.at, "@brief Accesses a QCircuit object at a specified index."),
        (o.ParamExpression.calculate_gradient_val,
         "@brief Calculate the gradient value of the expression on its placeholders."),
    ]
    for method, brief in briefs:
        assert "\n" + brief + "\n" in method.__doc__ or "\n" + brief + "\n            " in method.__doc__
    assert o.__doc__ is None and o.Ostrevan.__module__ == "ostrevan"
    for cls in (o.Parameter, o.ResGradients, o.ResNGradients, o.DiffMethod, o.ResGradientsAndExpectation,
                o.ResNResGradientsAndExpectation, o.Ostrevan, o.OTRResult, o.ParamExpression):
        assert hasattr(cls, "_pybind11_conduit_v1_")


# --- hostile inputs, each in its own interpreter -------------------------------

def test_hostile_inputs_raise_python_exceptions():
    out = run_child("""
        import numpy as np, ostrevan as o, tavrin3 as t
        h = t.Hamiltonian(t.PauliOperator({"Z0": 1.0}))
        def expect(exc, f):
            try:
                f()
            except exc:
                return
            raise SystemExit("no %s from %r" % (exc, f))

        c = o.Ostrevan(); c.set_Param([4])
        c << t.RX(0, c.Param([3])) << t.RY(1, c.Param([2]) * c.Param([3]))
        # too few values for the sets the shape asks for
        expect(RuntimeError, lambda: c(np.zeros(3)))
        expect(RuntimeError, lambda: c(np.zeros((2, 3))))
        expect(IndexError, lambda: c(np.array(1.0)))
        expect(RuntimeError, lambda: c.get_gradients(np.zeros(4), h, 2**63, o.ADJOINT_DIFF))
        expect(RuntimeError, lambda: c.get_gradients(np.zeros(1), h, o.ADJOINT_DIFF))
        # shrinking the parameter under existing expressions
        c.set_Param([1])
        expect(RuntimeError, lambda: c(np.zeros(1)))
        expect(RuntimeError, lambda: c.get_gradients(np.zeros(1), h, o.ADJOINT_DIFF))
        # a buffer freed after the call is never read again
        c.set_Param([4])
        a = np.array([0.1, 0.2, 0.3, 0.4]); c(a); del a
        e = c.Param([3]) * 2.0; e.calculate_expression_val()
        assert abs(e.get_expression_val() - 0.8) < 1e-15, e.get_expression_val()
        # empty expressions and strange arguments
        empty = o.ParamExpression()
        expect(RuntimeError, lambda: (c << t.RX(0, empty), c(np.zeros(4))))
        expect(TypeError, lambda: c(object()))
        expect(TypeError, lambda: c.set_Param([-1]))
        expect(RuntimeError, lambda: c.set_Param([0, 5]))
        expect(TypeError, lambda: c.Param(None))
        expect(TypeError, lambda: o.DiffMethod(1.5))
        # self-append repeatedly stays a snapshot
        s = o.Ostrevan(); s.set_Param([1]); s << t.RX(0, s.Param([0]))
        for _ in range(5):
            s.append(s, [(s.Param([0]), s.Param([0]))])
        assert s.display_ansatz().count("RX") == 32
        print("ok")
    """)
    assert out.strip().endswith("ok")
