import pytest


def describe(gates):
    return [(g.name(), g.control_qubits(), g.target_qubits(), g.is_dagger()) for g in gates]


def test_build_and_flatten(t3):
    c = t3.QCircuit()
    assert c.qubits() == []
    c << t3.H(0) << t3.CNOT(0, 1)
    inner = t3.QCircuit()
    inner << t3.S(2)
    c << inner.control([3])
    assert c.qubits() == [0, 1, 3, 2]
    assert describe(c.gate_operations()) == [
        ("H", [], [0], False),
        ("CNOT", [], [0, 1], False),
        ("S", [3], [2], False),
    ]
    assert [g.name() for g in c.gate_operations(two_qubit_only=True)] == ["CNOT", "S"]
    assert c.depth() == 2
    assert c.count_ops() == {"H": 1, "CNOT": 1, "CS": 1}
    assert len(c) == 3
    assert c.name().startswith("QCircuit_")
    assert "QCircuit_" in repr(c)


def test_sized_circuit_and_dagger(t3):
    c = t3.QCircuit(3)
    assert c.qubits() == [0, 1, 2]
    c << t3.H(0) << t3.T(1)
    d = c.dagger()
    assert describe(d.gate_operations()) == [("T", [], [1], True), ("H", [], [0], True)]
    assert describe(c.gate_operations()) == [("H", [], [0], False), ("T", [], [1], False)]


def test_control_refusal(t3):
    c = t3.QCircuit()
    c << t3.H(3)
    with pytest.raises(RuntimeError, match="You have set an illegal control qubit 3."):
        c.control([5, 3])
    assert c.control([5, 5]).control_qubits() == [5]


def test_remap(t3):
    c = t3.QCircuit()
    c << t3.H(0) << t3.X(5)
    assert c.remap([7, 8]) is c
    assert [g.target_qubits() for g in c.gate_operations()] == [[7], [8]]
    c.remap({7: 1})
    assert [g.target_qubits() for g in c.gate_operations()] == [[1], [8]]
    with pytest.raises(RuntimeError, match="remap qubits size error."):
        c.remap([1])
    with pytest.raises(ValueError, match="remap_qubits contains negative values."):
        c.remap([-1, 2, 3, 4, 5])
    with pytest.raises(ValueError, match="remap_qubits contains duplicate values."):
        c.remap([2, 2, 3, 4, 5])
    with pytest.raises(TypeError):
        c.remap("no")
    with pytest.raises(TypeError):
        t3.QCircuit(-1)
