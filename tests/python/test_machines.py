import math

import numpy as np
import pytest


def bell(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 1) << t3.measure(0, 0) << t3.measure(1, 1)
    return p


def within_5_sigma(counts, shots, expected):
    assert sum(counts.values()) == shots
    assert set(counts) <= set(expected)
    for key, p in expected.items():
        sigma = math.sqrt(p * (1 - p) / shots)
        assert abs(counts.get(key, 0) / shots - p) <= 5 * sigma + 1e-12, key


def test_bell_counts_and_views(t3):
    qvm = t3.CPUQVM()
    qvm.run(bell(t3), 2000)
    r = qvm.result()
    within_5_sigma(r.get_counts(), 2000, {"00": 0.5, "11": 0.5})
    assert r.shots == 2000
    assert set(r.get_prob_dict()) <= {"00", "11"}
    probs = r.get_prob_list()
    assert len(probs) == 4 and probs[1] == probs[2] == 0
    h = 1 / math.sqrt(2)
    np.testing.assert_allclose(r.get_state_vector(), [h, 0, 0, h], atol=1e-12)


def test_probabilities_from_amplitudes_and_bad_qubits(t3):
    qvm = t3.CPUQVM()
    p = t3.QProg()
    p << t3.X(1)
    qvm.run(p, 1)
    r = qvm.result()
    assert r.get_counts() == {}
    assert r.get_prob_list([1]) == [0, 1]
    assert r.get_prob_list([1, 0]) == [0, 1, 0, 0]
    assert r.get_prob_dict([1, 0])["01"] == 1
    with pytest.raises(RuntimeError, match="qubits_list arg error."):
        r.get_prob_list([2])
    with pytest.raises(TypeError):
        r.get_prob_list([-1])
    assert r.get_prob_list([1, 1]) == [0, 0, 0, 1]
    with pytest.raises(ValueError):
        r.get_prob_list([0] * 40)


def test_noisy_run_and_default_model(t3):
    model = t3.NoiseModel()
    model.add_all_qubit_quantum_error(t3.pauli_x_error(0.25), t3.GateType.X_GATE)
    p = t3.QProg()
    p << t3.X(0) << t3.measure(0, 0)
    qvm = t3.CPUQVM()
    qvm.run(p, 4000, model)
    within_5_sigma(qvm.result().get_counts(), 4000, {"0": 0.25, "1": 0.75})
    qvm.run(p, 10)
    assert qvm.result().get_counts() == {"1": 10}


def test_init_state_evolve_and_matrix(t3):
    rng = np.random.default_rng(4)
    state = rng.normal(size=4) + 1j * rng.normal(size=4)
    state /= np.linalg.norm(state)
    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1) << t3.RZ(1, 0.3)
    u = c.matrix()
    assert u.shape == (4, 4)
    np.testing.assert_allclose(u.conj().T @ u, np.eye(4), atol=1e-12)

    qvm = t3.CPUQVM()
    qvm.init_state(state)
    np.testing.assert_allclose(qvm.evolve(c), u @ state, atol=1e-12)
    np.testing.assert_allclose(qvm.evolve(c.dagger()), state, atol=1e-12)
    np.testing.assert_allclose(qvm.current_state(), state, atol=1e-12)
    np.testing.assert_allclose(qvm.evolve(c, state), u @ state, atol=1e-12)

    prog = t3.QProg()
    prog << c
    qvm.run(prog, 1)
    np.testing.assert_allclose(qvm.result().get_state_vector(), u @ state, atol=1e-12)


def test_bad_arguments_raise(t3):
    qvm = t3.CPUQVM()
    with pytest.raises(RuntimeError):
        qvm.init_state([1, 0, 0])
    # A state of squared norm 0.9 would lose a tenth of the shots.
    with pytest.raises(RuntimeError, match="squared norm"):
        qvm.init_state([0.9**0.5, 0])
    with pytest.raises(ValueError):
        qvm.init_state([[1, 0], [0, 0]])
    with pytest.raises(TypeError):
        qvm.init_state(["a", "b"])
    with pytest.raises(RuntimeError):
        qvm.evolve(t3.QCircuit(), [1, 0])
    with pytest.raises(TypeError):
        qvm.run(bell(t3), -1)
    p = t3.QProg()
    p << t3.SWAP(1, 1)
    with pytest.raises(RuntimeError, match="Repeated qubit positions found."):
        qvm.run(p, 1)
