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


def ghz_circuit(t3, n):
    c = t3.QCircuit()
    c << t3.H(0)
    for k in range(n - 1):
        c << t3.CNOT(k, k + 1)
    return c


def machine_after_ghz_run(t3, n):
    qvm = t3.CPUQVM()
    p = t3.QProg()
    p << ghz_circuit(t3, n)
    qvm.run(p, 1)
    return qvm


def ghz_state(n):
    psi = np.zeros(2**n, dtype=complex)
    psi[0] = psi[-1] = 1 / math.sqrt(2)
    return psi


def test_amplitude_arrays_are_shared_read_only_and_outlive_their_owners(t3):
    import gc

    qvm = machine_after_ghz_run(t3, 3)
    r = qvm.result()
    from_result = r.get_state_vector()
    current = qvm.current_state()
    # One buffer behind both: the run's amplitudes are not copied out.
    assert np.shares_memory(from_result, current)
    assert not from_result.flags.writeable and not current.flags.writeable
    with pytest.raises(ValueError):
        from_result[0] = 0
    del qvm, r
    gc.collect()
    np.testing.assert_allclose(from_result, ghz_state(3), atol=1e-12)
    np.testing.assert_allclose(current, ghz_state(3), atol=1e-12)


def test_held_results_and_arrays_keep_their_values(t3):
    rng = np.random.default_rng(22)
    qvm = machine_after_ghz_run(t3, 2)
    held = qvm.result()
    held_array = held.get_state_vector()
    before = qvm.current_state()

    c = t3.QCircuit()
    c << t3.RY(0, 0.7) << t3.CNOT(0, 1)
    u = c.matrix()
    after = qvm.evolve(c)
    np.testing.assert_allclose(after, u @ ghz_state(2), atol=1e-12)
    np.testing.assert_allclose(qvm.evolve(c), u @ u @ ghz_state(2), atol=1e-12)
    np.testing.assert_allclose(after, u @ ghz_state(2), atol=1e-12)
    # evolve leaves the run's result alone.
    np.testing.assert_allclose(qvm.result().get_state_vector(), ghz_state(2), atol=1e-12)

    start = rng.normal(size=4) + 1j * rng.normal(size=4)
    start /= np.linalg.norm(start)
    np.testing.assert_allclose(qvm.evolve(c, start), u @ start, atol=1e-12)
    q = t3.QProg()
    q << t3.X(1) << t3.measure(1, 0) << t3.H(1)
    qvm.run(q, 50)
    assert qvm.result().get_counts() == {"1": 50}
    h = 1 / math.sqrt(2)
    np.testing.assert_allclose(qvm.result().get_state_vector(), [h, 0, -h, 0], atol=1e-12)

    for a in (held.get_state_vector(), held_array, before):
        np.testing.assert_allclose(a, ghz_state(2), atol=1e-12)


def test_every_shot_starts_with_cleared_classical_bits(t3):
    # c[1] is written only when c[0] reads 1; otherwise it reads 0 whatever
    # an earlier shot left, so "10" never occurs.
    prog = t3.QProg(
        "QINIT 2\nCREG 2\nH q[0]\nMEASURE q[0],c[0]\nQIF c[0]\nH q[1]\nMEASURE q[1],c[1]\nQENDIF\n"
    )
    qvm = t3.CPUQVM()
    qvm.run(prog, 4000)
    within_5_sigma(qvm.result().get_counts(), 4000, {"00": 0.5, "01": 0.25, "11": 0.25})


def test_runs_leaving_no_quantum_state_are_refused(t3):
    nan_angle = t3.QProg()
    nan_angle << t3.H(0) << t3.RX(1, math.nan) << t3.measure(0, 0)
    with pytest.raises(RuntimeError, match="leaves no quantum state"):
        t3.CPUQVM().run(nan_angle, 100)
    # A NaN oracle no longer gets as far as a run: QOracle refuses it.
    with pytest.raises(RuntimeError, match="not unitary"):
        t3.QOracle([0], np.full((2, 2), np.nan))
    zero = t3.CPUQVM()
    measured = t3.QProg()
    measured << t3.H(0) << t3.measure(0, 0)
    with pytest.raises(RuntimeError):
        zero.init_state([0, 0])
        zero.run(measured, 100)
