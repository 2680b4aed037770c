import math
import re

import numpy as np
import pytest

import tavrin3 as t3

# (function name, qubit args, angle args, expected kind, targets, controls)
GATE_CASES = [
    ("I", [2], [], "I_GATE", [2], []),
    ("X", [2], [], "X_GATE", [2], []),
    ("Y", [2], [], "Y_GATE", [2], []),
    ("Z", [2], [], "Z_GATE", [2], []),
    ("X1", [2], [], "X1_GATE", [2], []),
    ("Y1", [2], [], "Y1_GATE", [2], []),
    ("Z1", [2], [], "Z1_GATE", [2], []),
    ("H", [2], [], "H_GATE", [2], []),
    ("T", [2], [], "T_GATE", [2], []),
    ("S", [2], [], "S_GATE", [2], []),
    ("ECHO", [2], [], "ECHO_GATE", [2], []),
    ("P", [2], [0.1], "P_GATE", [2], []),
    ("RX", [2], [0.1], "RX_GATE", [2], []),
    ("RY", [2], [0.1], "RY_GATE", [2], []),
    ("RZ", [2], [0.1], "RZ_GATE", [2], []),
    ("U1", [2], [0.1], "U1_GATE", [2], []),
    ("U2", [2], [0.1, 0.2], "U2_GATE", [2], []),
    ("RPHI", [2], [0.1, 0.2], "RPHI_GATE", [2], []),
    ("U3", [2], [0.1, 0.2, 0.3], "U3_GATE", [2], []),
    ("U4", [2], [0.1, 0.2, 0.3, 0.4], "U4_GATE", [2], []),
    ("CRX", [0, 1], [0.1], "RX_GATE", [1], [0]),
    ("CRY", [0, 1], [0.1], "RY_GATE", [1], [0]),
    ("CRZ", [0, 1], [0.1], "RZ_GATE", [1], [0]),
    ("CNOT", [3, 1], [], "CNOT_GATE", [3, 1], []),
    ("CZ", [3, 1], [], "CZ_GATE", [3, 1], []),
    ("MS", [3, 1], [], "MS_GATE", [3, 1], []),
    ("SWAP", [3, 1], [], "SWAP_GATE", [3, 1], []),
    ("ISWAP", [3, 1], [], "ISWAP_GATE", [3, 1], []),
    ("SQISWAP", [3, 1], [], "SQISWAP_GATE", [3, 1], []),
    ("CP", [3, 1], [0.1], "CP_GATE", [3, 1], []),
    ("CU", [3, 1], [0.1, 0.2, 0.3, 0.4], "CU_GATE", [3, 1], []),
    ("RXX", [3, 1], [0.1], "RXX_GATE", [3, 1], []),
    ("RYY", [3, 1], [0.1], "RYY_GATE", [3, 1], []),
    ("RZZ", [3, 1], [0.1], "RZZ_GATE", [3, 1], []),
    ("RZX", [3, 1], [0.1], "RZX_GATE", [3, 1], []),
    ("TOFFOLI", [0, 1, 2], [], "X_GATE", [2], [0, 1]),
]


@pytest.mark.parametrize("fn,qubits,angles,kind,targets,controls", GATE_CASES)
def test_gate_functions_and_create_gate_agree(fn, qubits, angles, kind, targets, controls):
    gate = getattr(t3, fn)(*qubits, *angles)
    assert gate.gate_type() == getattr(t3.GateType, kind)
    assert gate.name() == t3.gate_type_name(gate.gate_type())
    assert gate.target_qubits() == targets
    assert gate.control_qubits() == controls
    assert gate.qubits() == controls + targets
    assert gate.parameters() == pytest.approx(angles)
    assert not gate.is_dagger()

    by_name = t3.create_gate(fn, qubits, angles)
    assert by_name.gate_type() == gate.gate_type()
    assert by_name.target_qubits() == targets
    assert by_name.control_qubits() == controls
    assert by_name.parameters() == pytest.approx(angles)


@pytest.mark.parametrize("duration", [-3.7, -1e-300, math.nan, -math.inf])
def test_idle_refuses_a_duration_it_would_store_as_zero(duration):
    # Such a wait would reach a chip's instruction list as a wait of 0.
    with pytest.raises(ValueError, match=r"^IDLE: the duration .* is not a number of time units of at least 0"):
        t3.IDLE(0, duration)


def test_idle_barrier_and_unknown_names():
    assert t3.IDLE(0, 12.9).parameters() == [12.0]
    assert t3.IDLE(0, 0.0).parameters() == [0.0]
    # The factory by name keeps its rule: what is not a whole count of time
    # units of at least 0 is stored as 0.
    assert t3.create_gate("IDLE", [0], [math.nan]).parameters() == [0.0]
    assert t3.create_gate("IDLE", [0], [-3.7]).parameters() == [0.0]
    barrier = t3.BARRIER([0, 1, 2])
    assert barrier.name() == "BARRIER"
    assert barrier.target_qubits() == [0, 1, 2]
    gate = t3.create_gate("rx", [4], [])
    assert gate.gate_type() == t3.GateType.I_GATE and gate.target_qubits() == [4]


def test_dagger_and_control_copies():
    gate = t3.RX(0, 0.5)
    dag = gate.dagger()
    assert dag.is_dagger() and not gate.is_dagger()
    controlled = gate.control([3, 4])
    assert controlled.control_qubits() == [3, 4]
    assert gate.control_qubits() == []
    assert gate.add_control(2).control_qubits() == [2]
    text = repr(controlled)
    assert text.startswith("QGate(RX") and "controls=[3, 4]" in text


def test_name_tables():
    assert t3.gate_type_name(t3.GateType.RPHI_GATE) == "RPHI"
    assert t3.gate_type_by_name("RPhi") == t3.GateType.RPHI_GATE
    assert t3.is_single_gate(t3.GateType.U4_GATE)
    assert t3.is_double_gate(t3.GateType.SWAP_GATE)
    assert not t3.is_double_gate(t3.GateType.TOFFOLI_GATE)
    with pytest.raises(IndexError, match="key not found"):
        t3.gate_type_name(t3.GateType.CRX_GATE)
    with pytest.raises(IndexError):
        t3.gate_type_by_name("MEASURE")


@pytest.mark.parametrize(
    "call",
    [
        lambda: t3.RX(-1, 0.1),
        lambda: t3.CNOT(0, "a"),
        lambda: t3.create_gate("CNOT", [0], []),
        lambda: t3.create_gate("U3", [0], [0.1]),
        lambda: t3.create_gate("H", [], []),
        lambda: t3.TOFFOLI(0, 1, 1),
        lambda: t3.BARRIER([0]).control([1]),
        lambda: t3.H(0).control(0),
        lambda: t3.QGate(t3.GateType.CRX_GATE, [0]),
        lambda: t3.RX(2**64, 0.1),
    ],
)
def test_bad_arguments_raise_python_exceptions(call):
    with pytest.raises((TypeError, ValueError, RuntimeError, IndexError, OverflowError)):
        call()


@pytest.mark.parametrize("name", sorted({case[0] for case in GATE_CASES} | {"IDLE", "BARRIER"}))
def test_gate_makers_say_what_they_make(name):
    # Overloaded makers list each signature followed by its own doc line.
    doc = getattr(t3, name).__doc__
    lines = [line.strip() for line in doc.splitlines() if line.strip()]
    signature = re.compile(r"(\d+\. )?" + name + r"\(.*\)( -> .*)?$")
    texts = [line for line in lines[1:] if not (signature.match(line) and ":" in line)]
    texts = [line for line in texts if line != "Overloaded function."]
    assert texts, doc


def test_default_arguments_read_as_code():
    for fn in (t3.CPUQVM.run, t3.expval_pauli_operator, t3.expval_hamiltonian):
        assert " at 0x" not in fn.__doc__
        assert "model: tavrin3.NoiseModel = NoiseModel()" in fn.__doc__


def test_oracle_on_no_qubits_has_the_one_by_one_matrix(t3):
    g = t3.QOracle([], [[1]])
    np.testing.assert_array_equal(g.matrix(), [[1]])
    phase = np.exp(0.3j)
    np.testing.assert_allclose(t3.QOracle([], [[phase]]).matrix(), [[phase]])


def test_a_gate_naming_a_qubit_twice_is_refused_at_every_use(t3):
    # The makers accept it; nothing can give it an action.
    g = t3.TOFFOLI(0, 0, 1)
    c = t3.QCircuit()
    c << t3.H(0) << g
    p = t3.QProg(c)
    p << t3.measure(1, 0)
    noise = t3.NoiseModel()
    noise.add_quantum_error(t3.pauli_x_error(0.1), t3.GateType.H_GATE, [0])
    # Above ten qubits the machine transpiles first; the refusal stands there too.
    wide = t3.QProg()
    for q in range(12):
        wide << t3.H(q)
    wide << g << t3.measure(0, 0)
    uses = [
        lambda: t3.CPUQVM().run(wide, 4),
        g.matrix,
        c.matrix,
        lambda: t3.CPUQVM().run(p, 4),
        lambda: t3.CPUQVM().run(p, 4, noise),
    ]
    for use in uses:
        with pytest.raises(RuntimeError, match="more than once|Repeated qubit positions found."):
            use()
