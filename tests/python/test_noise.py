import copy
import math

import pytest

import tavrin3 as t3


def as_matrix(flat):
    d = int(round(math.sqrt(len(flat))))
    return [[flat[r * d + c] for c in range(d)] for r in range(d)]


def completeness(matrices):
    """Sum of K^dagger K, computed here from the flat lists."""
    d = int(round(math.sqrt(len(matrices[0]))))
    total = [[0j] * d for _ in range(d)]
    for flat in matrices:
        k = as_matrix(flat)
        for i in range(d):
            for j in range(d):
                total[i][j] += sum(k[r][i].conjugate() * k[r][j] for r in range(d))
    return total


@pytest.mark.parametrize(
    "make",
    [
        lambda: t3.pauli_x_error(0.2),
        lambda: t3.pauli_y_error(0.7),
        lambda: t3.pauli_z_error(1.0),
        lambda: t3.depolarizing_error(0.4),
        lambda: t3.amplitude_damping_error(0.35),
        lambda: t3.phase_damping_error(0.5),
        lambda: t3.decoherence_error(30.0, 40.0, 2.0),
    ],
)
def test_factories_give_complete_kraus_lists(make):
    error = make()
    assert error.qubit_num() == 1
    total = completeness(error.karus_matrices())
    for i in range(2):
        for j in range(2):
            assert abs(total[i][j] - (1 if i == j else 0)) < 1e-12


def test_depolarizing_map_and_kraus_list_agree():
    p = 0.4
    error = t3.depolarizing_error(p)
    assert error.error_type() == t3.QuantumErrorType.PAULI_OPS
    assert error.error_ops() == pytest.approx({"X": p / 4, "Y": p / 4, "Z": p / 4, "I": 1 - 3 * p / 4})
    factors = [abs(k[0]) if abs(k[0]) > 0 else abs(k[1]) for k in error.karus_matrices()]
    assert factors == pytest.approx([math.sqrt(1 - 3 * p / 4)] + [math.sqrt(p / 4)] * 3)


def test_combinations():
    a = t3.amplitude_damping_error(0.2)
    pair = a.tensor(a)
    assert pair.qubit_num() == 2
    assert len(pair.karus_matrices()[0]) == 16
    composed = a.compose(t3.pauli_x_error(0.1))
    assert composed.error_type() == t3.QuantumErrorType.KARUS_MATRICES
    total = completeness(composed.karus_matrices())
    assert abs(total[0][0] - 1) < 1e-12 and abs(total[1][1] - 1) < 1e-12
    paulis = t3.pauli_x_error(0.1).tensor(t3.pauli_z_error(0.2))
    assert set(paulis.error_ops()) == {"XZ", "XI", "IZ", "II"}
    with pytest.raises(RuntimeError, match="tensor error_type error"):
        t3.pauli_x_error(0.1).tensor(a)
    with pytest.raises(RuntimeError, match="compose qubit num error"):
        a.compose(pair)


def test_constructors_and_their_refusals():
    k = t3.QuantumError([[1, 0, 0, 1]])
    assert k.error_type() == t3.QuantumErrorType.KARUS_MATRICES
    p = t3.QuantumError({"XY": 0.5, "II": 0.5})
    assert p.qubit_num() == 2
    with pytest.raises(RuntimeError, match="karus matrices is empty"):
        t3.QuantumError([])
    with pytest.raises(RuntimeError, match="karus matrices size error"):
        t3.QuantumError([[1, 0, 0]])
    with pytest.raises(RuntimeError, match="matrices param error"):
        t3.QuantumError([[1, 0, 0, 1], [1] * 16])
    with pytest.raises(RuntimeError, match="quantum error ops is empty."):
        t3.QuantumError({})
    with pytest.raises(RuntimeError, match=r"quantum error ops in \[X, Y, Z, I\]"):
        t3.QuantumError({"XA": 1.0})
    with pytest.raises(RuntimeError, match="non-negative"):
        t3.QuantumError({"X": -1.0, "I": 2.0})
    with pytest.raises(TypeError):
        t3.QuantumError("X")
    with pytest.raises(TypeError):
        t3.QuantumError([["a", "b", "c", "d"]])


@pytest.mark.parametrize("bad", [-0.1, 1.5, float("nan"), float("inf")])
@pytest.mark.parametrize(
    "factory",
    [t3.pauli_x_error, t3.pauli_y_error, t3.pauli_z_error, t3.depolarizing_error,
     t3.amplitude_damping_error, t3.phase_damping_error],
)
def test_factories_refuse_probabilities_outside_unit_interval(factory, bad):
    with pytest.raises(RuntimeError, match=r"must lie in \[0, 1\]"):
        factory(bad)


def test_decoherence_refusals():
    with pytest.raises(RuntimeError, match="T1 > 0"):
        t3.decoherence_error(0.0, 1.0, 1.0)
    with pytest.raises(RuntimeError, match="T1 > 0"):
        t3.decoherence_error(1.0, 1.0, -1.0)
    with pytest.raises(RuntimeError, match=r"T2 <= 2 \* T1"):
        t3.decoherence_error(1.0, 3.0, 1.0)
    with pytest.raises(TypeError):
        t3.decoherence_error("1", 1.0, 1.0)


def test_noise_model_registration():
    model = t3.NoiseModel()
    assert not model.is_enabled()
    e1, e2 = t3.pauli_x_error(0.1), t3.pauli_x_error(0.2)
    model.add_quantum_error(e1, t3.GateType.H_GATE, [0])
    model.add_quantum_error(e2, t3.GateType.H_GATE, [1])
    assert model.is_enabled()
    assert [e.error_ops()["X"] for e in model.get_quantum_error(t3.GateType.H_GATE, [0])] == [0.1, 0.2]
    assert not model.check(t3.GateType.H_GATE, [2])
    model.add_all_qubit_quantum_error(e1, t3.GateType.CZ_GATE)
    assert model.check(t3.GateType.CZ_GATE, [4, 7])
    model.add_quantum_error(e1, [t3.GateType.X_GATE, t3.GateType.Y_GATE], [3])
    assert model.check(t3.GateType.Y_GATE, [3])
    model.add_all_qubit_quantum_error(e1, [t3.GateType.RX_GATE, t3.GateType.CNOT_GATE])
    assert model.check(t3.GateType.CNOT_GATE, [0, 5])

    clone = copy.deepcopy(model)
    clone.add_quantum_error(e1, t3.GateType.Z_GATE, [0])
    assert not model.check(t3.GateType.Z_GATE, [0])


def test_noise_model_refusals():
    model = t3.NoiseModel()
    e = t3.pauli_x_error(0.1)
    with pytest.raises(RuntimeError, match="double gate error at least 2 qubits."):
        model.add_quantum_error(e, t3.GateType.CNOT_GATE, [3])
    with pytest.raises(RuntimeError, match="add_quantum_error gate type error."):
        model.add_quantum_error(e, t3.GateType.TOFFOLI_GATE, [0, 1, 2])
    with pytest.raises(RuntimeError, match="does not fit gate type CNOT"):
        model.add_quantum_error(t3.amplitude_damping_error(0.1), t3.GateType.CNOT_GATE, [0, 1])
    with pytest.raises(RuntimeError, match="too large"):
        model.add_quantum_error(e, t3.GateType.H_GATE, [2**32 - 1])
    with pytest.raises(TypeError):
        model.add_quantum_error(e, t3.GateType.H_GATE, [-1])
    with pytest.raises(TypeError):
        model.add_quantum_error(e, t3.GateType.H_GATE, [2**64])
    with pytest.raises(TypeError):
        model.add_quantum_error("not an error", t3.GateType.H_GATE, [0])
    with pytest.raises(TypeError):
        model.add_quantum_error(e, 11, [0])
    assert not model.is_enabled()


def test_read_out_tables():
    model = t3.NoiseModel()
    model.add_read_out_error([[0.9, 0.1], [0.2, 0.8]], 3)
    assert model.is_enabled()
    model.add_all_qubit_read_out_error([[1.0, 0.0], [0.05, 0.95]])
    assert model.read_out_errors() == {-1: [[1.0, 0.0], [0.05, 0.95]], 3: [[0.9, 0.1], [0.2, 0.8]]}
    with pytest.raises(RuntimeError, match="single qubit read out arg error."):
        model.add_read_out_error([[0.9, 0.2], [0.2, 0.8]], 3)
    with pytest.raises(RuntimeError, match="single qubit read out arg error."):
        model.add_read_out_error([[1.5, -0.5], [0.0, 1.0]], 3)
    with pytest.raises(RuntimeError, match="add_read_out_error arg error."):
        model.add_all_qubit_read_out_error([[1.0, 0.0]])
    with pytest.raises(RuntimeError, match="read out qubit"):
        model.add_read_out_error([[1.0, 0.0], [0.0, 1.0]], -2)
    with pytest.raises(TypeError):
        model.add_read_out_error([[1.0, 0.0], [0.0, 1.0]], 2**40)
    with pytest.raises(TypeError):
        model.add_read_out_error("table", 0)
    assert len(model.read_out_errors()) == 2


def test_error_circuit_samples_pauli_gates():
    circuit = t3.pauli_z_error(1.0).error_circuit([4, 2])
    gates = circuit.gate_operations()
    assert [(g.name(), g.target_qubits()) for g in gates] == [("Z", [4]), ("Z", [2])]
    assert len(t3.pauli_x_error(0.0).error_circuit([1])) == 0
    with pytest.raises(RuntimeError, match="single gate quantum error qubits != 1."):
        t3.QuantumError({"XX": 1.0}).error_circuit([0])
    with pytest.raises(RuntimeError, match="1 or 2 qubits"):
        t3.pauli_x_error(0.5).error_circuit([0, 1, 2])
