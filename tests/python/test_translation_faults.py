"""Projectors, one-target oracles and refused bases through transpile, judged
against the untranspiled program: the operator that the gates multiply to
(projectors included) up to a global phase, and the machine's final state."""

import re

import numpy as np
import pytest

from test_transpiler import assert_equal_up_to_phase, embed, haar

LEVELS = (0, 1, 2)
DIRECTIVES = ("BARRIER", "Measure", "ECHO", "IDLE")


def operator(gates, n):
    """Product of the gates' matrices (projectors too), first gate first."""
    u = np.eye(1 << n, dtype=complex)
    for g in gates:
        if g.name() not in DIRECTIVES:
            u = embed(g.matrix(True), g.qubits(), n) @ u
    return u


def final_state(t3, prog):
    qvm = t3.CPUQVM()
    qvm.run(prog, 1)
    return np.asarray(qvm.result().get_state_vector())


def assert_same_state(a, b, tol=1e-8):
    """Equal up to a global phase."""
    k = np.argmax(np.abs(b))
    phase = a[k] / b[k]
    assert abs(abs(phase) - 1) < tol
    assert np.max(np.abs(a - phase * b)) < tol


def projector(t3, name, qubits):
    return t3.QGate(t3.gate_type_by_name(name), qubits, [], [])


# (projector, its qubits): the one-qubit ones sit inside a run of one-qubit
# gates, the two-qubit ones inside a block of two-qubit gates.
PROJECTORS = [("P0", [0]), ("P1", [0]), ("P1", [1]), ("P00", [0, 1]), ("P11", [1, 0])]


def projector_program(t3, name, qubits):
    p = t3.QProg()
    p << t3.H(0) << t3.RY(1, 0.7) << t3.T(0) << projector(t3, name, qubits) << t3.S(0) << t3.RX(1, 0.3)
    p << t3.CNOT(0, 1) << t3.CZ(1, 0) << t3.CNOT(1, 0) << t3.H(1)
    return p


@pytest.mark.parametrize("name,qubits", PROJECTORS)
def test_projectors_stay_in_place_at_every_level(t3, name, qubits):
    p = projector_program(t3, name, qubits)
    want = operator(p.gate_operations(), 2)
    want_state = final_state(t3, p)
    for level in LEVELS:
        for basis in ([], [name, "CZ", "U3"], [name, "CNOT", "RZ", "X1"]):
            out = t3.transpile(p, [], {}, level, basis)
            gates = out.gate_operations()
            assert [g.name() for g in gates].count(name) == 1, (level, basis)
            if basis:
                assert {g.name() for g in gates} <= set(basis), (level, basis)
            assert_equal_up_to_phase(want, operator(gates, 2))
            assert_same_state(final_state(t3, out), want_state)


@pytest.mark.parametrize("name,qubits", PROJECTORS)
def test_projectors_outside_the_basis_are_refused_by_name(t3, name, qubits):
    p = projector_program(t3, name, qubits)
    for level in LEVELS:
        for basis in (["CZ", "U3"], ["U4", "CZ"]):
            with pytest.raises(RuntimeError, match=rf"gate type{name} cannot convert"):
                t3.transpile(p, [], {}, level, basis)


def test_projector_between_one_qubit_gates_and_a_measurement(t3):
    # H, P0, measure: at every level the projector stays, so qubit 0 reads 0
    # only, as in the untranspiled program (H alone would give 1 as often).
    p = t3.QProg()
    p << t3.H(0) << projector(t3, "P0", [0]) << t3.measure(0, 0)
    for level in LEVELS:
        for basis in ([], ["P0", "U3", "CZ"]):
            out = t3.transpile(p, [], {}, level, basis)
            assert "P0" in [g.name() for g in out.gate_operations()], (level, basis)
            qvm = t3.CPUQVM()
            qvm.run(out, 64)
            assert set(qvm.result().get_counts()) == {"0"}, (level, basis)


ORACLE_BASES = (["CZ", "U3"], ["CNOT", "U3"], ["U4", "CZ"], ["RZ", "X1", "CZ"], ["RPHI", "RZ", "CZ"],
                ["U1", "U3", "CP"])


def oracle_programs(t3, rng):
    """(name, program on 2 qubits) pairs, each with a one-target oracle."""
    u = haar(2, rng)
    v = haar(2, rng)
    alone = t3.QProg()
    alone << t3.QOracle([0], u)
    daggered = t3.QProg()
    daggered << t3.QOracle([1], u).dagger()
    controlled = t3.QProg()
    controlled << t3.QOracle([0], u).control([1])
    controlled_low = t3.QProg()
    controlled_low << t3.QOracle([1], v).control([0]).dagger()
    # Among other gates, so that the levels merge and consolidate around it.
    mixed = t3.QProg()
    mixed << t3.H(0) << t3.QOracle([1], u) << t3.CNOT(0, 1) << t3.QOracle([0], v).control([1]) << t3.RX(0, 0.4)
    mixed << t3.CZ(0, 1) << t3.QOracle([0], u)
    return [("alone", alone), ("daggered", daggered), ("controlled", controlled),
            ("controlled, control below", controlled_low), ("mixed", mixed)]


def test_one_target_oracles_translate_at_every_level(t3):
    rng = np.random.default_rng(4107)
    for trial in range(3):
        for what, p in oracle_programs(t3, rng):
            want = operator(p.gate_operations(), 2)
            for level in LEVELS:
                for basis in ORACLE_BASES:
                    gates = t3.transpile(p, [], {}, level, basis).gate_operations()
                    assert {g.name() for g in gates} <= set(basis), (what, level, basis)
                    assert_equal_up_to_phase(want, operator(gates, 2))


def test_one_target_oracles_on_a_chip(t3):
    rng = np.random.default_rng(4108)
    backend = t3.ChipBackend()
    backend.chip_topology = [[0, 1]]
    backend.basic_gates = ["RPHI", "CZ"]
    for what, p in oracle_programs(t3, rng):
        want = final_state(t3, p)
        for level in LEVELS:
            out = t3.transpile(p, backend, {q: q for q in range(p.qubits_num())}, level)
            assert {g.name() for g in out.gate_operations()} <= {"RPHI", "CZ"}, (what, level)
            # The phase frames leave Z rotations out at the end: probabilities agree.
            np.testing.assert_allclose(np.abs(final_state(t3, out)) ** 2, np.abs(want) ** 2, atol=1e-8)


# (basis, program gates, levels, kinds the message may name): every kind
# listed has no chain into the basis in the library.
REFUSALS = [
    (["CZ", "RX", "RY"], lambda t3: [t3.RZ(0, 0.3)], (0,), {"RZ"}),
    (["CZ", "RX", "RY"], lambda t3: [t3.H(0), t3.CZ(0, 1)], (1, 2), {"U4"}),
    (["ISWAP", "U3"], lambda t3: [t3.CNOT(0, 1)], LEVELS, {"CNOT"}),
    (["CZ", "H", "RZ"], lambda t3: [t3.T(0)], (1, 2), {"U4"}),
    (["CZ", "U1", "U2"], lambda t3: [t3.X(0)], (0,), {"X"}),
    (["CZ", "U1", "U2"], lambda t3: [t3.X(0)], (1, 2), {"U4"}),
    (["CZ", "RZ"], lambda t3: [t3.RZ(0, 0.3)], (1, 2), {"U4"}),
    (["CNOT", "Z"], lambda t3: [t3.RY(0, 0.3).control([1])], (0,), {"controlled RY", "CNOT", "RY", "Z"}),
]


@pytest.mark.parametrize("basis,make,levels,kinds", REFUSALS)
def test_refused_bases_name_the_kind_and_the_basis(t3, basis, make, levels, kinds):
    p = t3.QProg()
    for g in make(t3):
        p << g
    for level in levels:
        with pytest.raises(RuntimeError) as err:
            t3.transpile(p, [], {}, level, basis)
        message = str(err.value)
        assert message.startswith("Cannot convert to the current basic gates"), message
        named = re.search(r"no chain of rules takes (.+?) into the basis \[(.*?)\]", message)
        assert named is not None, message
        assert named.group(1) in kinds, message
        assert named.group(2) == ", ".join(basis), message
        # A U4 the program never held is explained.
        assert ("U4 gate before translation" in message) == (named.group(1) == "U4"), message
