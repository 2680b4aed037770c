"""Inputs that are small to write but once crashed the interpreter or asked for
unbounded time or memory. Each runs in a child process with a time limit and
an address-space cap, so a regression fails the test instead of the machine.
"""

import resource
import subprocess
import sys
import textwrap

import pytest

MEMORY_CAP = 4 << 30


def _cap_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_CAP, MEMORY_CAP))


def run_child(code, timeout=300):
    proc = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        timeout=timeout,
        preexec_fn=_cap_memory,
    )
    assert proc.returncode == 0, proc.stderr[-3000:]
    return proc.stdout


NESTING = """
    import tavrin3 as t3

    def nest(make, inner):
        # Wraps `inner` one level deeper until appending refuses.
        depth = 1
        while True:
            outer = make()
            try:
                outer << inner
            except RuntimeError as error:
                return inner, depth, str(error)
            inner, depth = outer, depth + 1

    def wrap(inner, levels):
        for _ in range(levels):
            outer = t3.QCircuit()
            outer << inner
            inner = outer
        return inner

    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1)
    c, depth, message = nest(t3.QCircuit, c)
    assert depth == 1024, depth
    assert "limit of 1024 levels" in message, message
    assert len(c.gate_operations()) == 2
    assert c.depth() == 2 and c.count_ops() == {"H": 1, "CNOT": 1}
    assert "CNOT q[0],q[1]" in c.kestalir() and "H q[0]" in c.ir_str()
    assert "H" in str(c)
    assert len(c.dagger().gate_operations()) == 2
    c.layers_of_operation({"all": 1})
    qvm = t3.CPUQVM()
    qvm.run(c, 3)
    qvm.evolve(c)
    assert len(t3.QProg(c).flatten().gate_operations()) == 2
    c.fusion()

    # One level below the cap, so that it fits into a program.
    base = t3.QCircuit()
    base << t3.RPHI(0, 0.5, 0.1) << t3.CZ(0, 1)
    inner = wrap(base, 1022)
    p = t3.QProg(inner)
    p << t3.measure(0, 0)
    assert len(p.flatten().gate_operations()) == 2
    assert len(p.to_circuit().gate_operations()) == 2
    assert p.depth() == 2 and "RPhi" in p.kestalir() and "CZ" in str(p)
    assert "CZ" in p.to_instruction(t3.ChipBackend())
    qvm.run(p, 10)
    assert qvm.result().shots == 10
    qvm.evolve(inner)
    p.fusion()

    # Programs inside programs.
    q = t3.QProg()
    q << t3.X(0) << t3.measure(0, 0)
    q, depth, message = nest(t3.QProg, q)
    assert depth == 1024 and "limit of 1024 levels" in message, (depth, message)
    assert q.kestalir().count("X q[0]") == 1 and "X" in str(q) and "X q[0]" in q.ir_str()
    assert len(q.flatten().gate_operations()) == 1 and q.depth() == 1
    assert q.count_ops() == {"X": 1}
    qvm.run(q, 5)
    assert qvm.result().get_counts() == {"1": 5}
    q.fusion()
    print("survived")
"""


def test_nesting_stops_at_the_cap_and_every_walk_survives_it():
    assert "survived" in run_child(NESTING)


@pytest.mark.parametrize(
    "code",
    [
        # The qubit count is refused before anything is sized from it.
        """
        p = t3.QProg()
        p << t3.H(10**9) << t3.measure(0, 0)
        try:
            t3.CPUQVM().run(p, 1)
        except RuntimeError as error:
            assert "1000000001 qubits cannot be represented" in str(error), error
        else:
            raise AssertionError("not refused")
        """,
        # A barrier over a million qubits: membership is a set lookup.
        """
        b = t3.BARRIER(list(range(10**6)))
        p = t3.QProg()
        p << b
        assert p.qubits_num() == 10**6
        c = t3.QCircuit()
        c << b
        assert len(c.qubits()) == 10**6
        qvm = t3.CPUQVM()
        qvm.run(t3.QProg(t3.QCircuit(2)), 1)
        qvm.evolve(c)
        try:
            qvm.run(p, 1)
        except RuntimeError as error:
            assert "cannot be represented" in str(error)
        else:
            raise AssertionError("not refused")
        """,
        # A wide register reserves no room for operations up front.
        """
        c = t3.QCircuit(10**7)
        c << t3.H(0)
        assert len(c) == 1 and len(c.gate_operations()) == 1
        """,
        # Nested custom gates that would expand into 2^30 gates.
        """
        import os
        text = "QINIT 1\\nQGATE G0 a\\n" + "H a\\n" * 32 + "ENDQGATE\\n"
        for level in range(1, 7):
            text += f"QGATE G{level} a\\n" + f"G{level - 1} a\\n" * 32 + "ENDQGATE\\n"
        text += "G6 q[0]\\n"
        # the compiler traces each call on standard output
        devnull = os.open(os.devnull, os.O_WRONLY)
        saved = os.dup(1)
        os.dup2(devnull, 1)
        try:
            t3.QProg(text)
        except RuntimeError as error:
            message = str(error)
        else:
            message = "not refused"
        finally:
            os.dup2(saved, 1)
        assert "expands into more than 1048576 operations" in message, message
        """,
    ],
    ids=["huge-qubit", "barrier-million", "wide-circuit", "custom-gate-expansion"],
)
def test_small_inputs_stay_bounded(code):
    out = run_child("import tavrin3 as t3\n" + textwrap.dedent(code) + "\nprint('done')\n", timeout=120)
    assert out.strip().endswith("done")


QUBIT_CAP = """
    import tavrin3 as t3

    CAP = 2**48 - 1

    def refused(make, text):
        try:
            make()
        except RuntimeError as error:
            assert text in str(error), str(error)
        else:
            raise AssertionError("not refused")

    for bad in (CAP + 1, 2**64 - 1):
        qubit = f"qubit index {bad} exceeds the largest qubit index {CAP}."
        for make in (
            lambda: t3.H(bad),
            lambda: t3.CNOT(0, bad),
            lambda: t3.RX(bad, 0.5),
            lambda: t3.X(0).control([1, bad]),
            lambda: t3.QOracle([bad], [[0, 1], [1, 0]]),
            lambda: t3.measure(bad, 0),
        ):
            refused(make, qubit)
        refused(lambda: t3.measure(0, bad), f"classical bit index {bad} exceeds")

    # The index the wrap once turned into an empty register.
    c = t3.QCircuit()
    refused(lambda: c << t3.H(2**64 - 1), "exceeds the largest qubit index")
    assert len(c.gate_operations()) == 0

    # The largest index accepted: counted, not wrapped; too wide for a matrix.
    c << t3.H(CAP)
    assert c.kestalir().startswith(f"QINIT {CAP + 1}\\n"), c.kestalir()
    refused(c.matrix, "too large")

    # KestalIR indices stay inside the declared register.
    try:
        t3.QProg("QINIT 2\\nH q[18446744073709551615]\\n")
    except RuntimeError:
        pass
    else:
        raise AssertionError("not refused")
    print("done")
"""


def test_qubit_indices_above_the_cap_are_refused_where_made():
    assert run_child(QUBIT_CAP, timeout=120).strip().endswith("done")


EMPTY_PARAMETER_SETS = """
    import numpy as np
    import ostrevan as o
    import tavrin3 as t3

    h = t3.Hamiltonian(t3.PauliOperator({"Z0": 1.0}))
    c = o.Ostrevan()
    c.set_Param([0])
    c << t3.RX(0, 0.3)

    def refused(call, text):
        try:
            call()
        except RuntimeError as error:
            assert text in str(error), str(error)
        else:
            raise AssertionError("not refused")

    # Empty sets carry no values, so the values cannot vouch for their count.
    for sets in (2, 10**7, 2**63, 2**64 - 1):
        refused(lambda: c.get_gradients(np.zeros(0), h, sets, o.ADJOINT_DIFF),
                "total of params should be same with total of parameter which self used.")
        refused(lambda: c.get_gradients_and_expectation(np.zeros(0), h, sets, o.ADJOINT_DIFF),
                "total of params should be same with total of parameter which self used.")
    refused(lambda: c(np.zeros((10**7, 0))), "a parameter without elements takes at most one")
    refused(lambda: c(np.zeros((2**30, 2**20, 0))), "a parameter without elements takes at most one")

    # Zero or one empty set is still a valid call.
    assert len(c.get_gradients(np.zeros(0), h, 0, o.ADJOINT_DIFF)) == 0
    one = c.get_gradients_and_expectation(np.zeros(0), h, 1, o.ADJOINT_DIFF)
    assert len(one) == 1 and abs(one.at(0).expectation_val() - np.cos(0.3)) < 1e-12
    assert abs(c(np.zeros((1, 0))).expval_hamiltonian(h)[0] - np.cos(0.3)) < 1e-12
    print("done")
"""


def test_sets_of_a_parameter_without_elements_are_bounded():
    assert run_child(EMPTY_PARAMETER_SETS, timeout=120).strip().endswith("done")
