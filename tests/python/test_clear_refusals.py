"""Refusals a new user meets in the first hour: oracle matrices that are not
unitary, and index or shape mistakes, must stop with a text that says what
was wrong. Each table runs in a child process with a time limit, so a crash
or hang fails the test instead of the interpreter."""

import json
import subprocess
import sys


def run_child(code, timeout=120):
    """Runs code in a fresh interpreter; returns its standard output and error."""
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return proc.stdout, proc.stderr

ORACLES = r"""
import json
import numpy as np
import tavrin3 as t3

cases = {
    "twice the identity": ([0], 2 * np.eye(2)),
    "all ones": ([0], [[1, 1], [1, 1]]),
    "NaN": ([0], np.full((2, 2), np.nan)),
    "rounded Hadamard": ([0], [[0.7071, 0.7071], [0.7071, -0.7071]]),
    "3 x 3 on one qubit": ([0], np.eye(3)),
    "2 x 3 on one qubit": ([0], np.ones((2, 3))),
    "6 x 6 on two qubits": ([0, 1], np.eye(6)),
    "4 x 4 on one qubit": ([0], np.eye(4)),
    "unitary": ([1, 0], np.kron([[0, 1], [1, 0]], np.eye(2))),
}
out = {}
for name, (qubits, matrix) in cases.items():
    try:
        gate = t3.QOracle(qubits, matrix)
        prog = t3.QProg()
        prog << t3.H(0) << gate
        qvm = t3.CPUQVM()
        qvm.run(prog, 1)
        out[name] = ["accepted", float(np.linalg.norm(qvm.result().get_state_vector()))]
    except Exception as e:
        out[name] = [type(e).__name__, str(e)]
try:
    t3.QProg("QINIT 1\nORACLE q[0]\n")
    out["KestalIR"] = ["accepted", ""]
except Exception as e:
    out["KestalIR"] = [type(e).__name__, str(e)]
print(json.dumps(out))
"""

NOT_UNITARY = "QOracle: the matrix is not unitary: the largest entry of |U^dagger U - I| is "


def test_oracle_matrices_that_are_not_unitary_are_refused():
    got = json.loads(run_child(ORACLES)[0].splitlines()[-1])
    assert got["twice the identity"] == ["RuntimeError", NOT_UNITARY + "3, above the tolerance 1e-06."]
    assert got["all ones"] == ["RuntimeError", NOT_UNITARY + "2, above the tolerance 1e-06."]
    assert got["NaN"] == ["RuntimeError", NOT_UNITARY + "nan, above the tolerance 1e-06."]
    assert got["rounded Hadamard"][0] == "RuntimeError" and got["rounded Hadamard"][1].startswith(NOT_UNITARY)
    shape = "Oracle gate arg error. Gate ORACLE on {} target(s) takes a 2^n x 2^n unitary for n targets: "
    assert got["3 x 3 on one qubit"] == ["RuntimeError", shape.format(1) + "expected 2 x 2, got 3 x 3."]
    assert got["2 x 3 on one qubit"] == ["RuntimeError", shape.format(1) + "expected 2 x 2, got 2 x 3."]
    assert got["6 x 6 on two qubits"] == ["RuntimeError", shape.format(2) + "expected 4 x 4, got 6 x 6."]
    assert got["4 x 4 on one qubit"] == ["RuntimeError", shape.format(1) + "expected 2 x 2, got 4 x 4."]
    # A unitary passes and the state stays normalised.
    assert got["unitary"][0] == "accepted" and abs(got["unitary"][1] - 1.0) < 1e-12
    # KestalIR has no statement that carries a matrix: an ORACLE line is refused.
    assert got["KestalIR"][0] == "RuntimeError" and "Identifier (ORACLE)" in got["KestalIR"][1]


INDEXING = r"""
import json
import numpy as np
import tavrin3 as t
import ostrevan as o

H = t.Hamiltonian({"Z0": 1.0})

def ansatz():
    c = o.Ostrevan()
    c.set_Param([2, 3])
    c << t.RX(0, c.Param([0, 0])) << t.RY(1, c.Param([1, 2]))
    return c

def gradients():
    c = o.Ostrevan()
    c.set_Param([2])
    c << t.RX(0, c.Param([0])) << t.RY(0, c.Param([1]))
    return c.get_gradients(np.array([0.1, 0.2]), H, o.ADJOINT_DIFF)

def reshaped_after_gates():
    c = o.Ostrevan()
    c.set_Param([2])
    c << t.RX(0, c.Param([1]))
    c.set_Param([1])
    return c(np.array([0.3]))

batch = ansatz()(np.zeros((2, 2, 3)))
calls = {
    "flat array": lambda: ansatz()(np.arange(6.0)),
    "empty result": lambda: o.OTRResult().at([0]),
    "gradient 7": lambda: gradients().at(7),
    "set_Param after gates": reshaped_after_gates,
    "batch [5]": lambda: batch.at([5]),
    "batch [2]": lambda: batch.at([2]),
    "expval [1, 5]": lambda: batch.expval_hamiltonian(H, [1, 5]),
    "expval_at before values": lambda: batch.expval_at([0]),
    "Pauli tuple": lambda: t.PauliOperator([("XY", [0], 1.0)]),
}
out = {}
for name, call in calls.items():
    try:
        call()
        out[name] = ["no error", ""]
    except Exception as e:
        out[name] = [type(e).__name__, str(e)]
print(json.dumps(out))
"""


def test_index_and_shape_mistakes_say_what_was_wrong():
    got = json.loads(run_child(INDEXING)[0].splitlines()[-1])
    expected = {
        "flat array": ["IndexError",
                       "vector: the array of shape {6} has 1 dimension(s), fewer than the parameter's {2, 3}; pass "
                       "one parameter set, or a batch of them with the batch dimensions first"],
        "empty result": ["IndexError",
                         "vector: OTRResult: batch index [0] has 1 entry, but the shape {} has 0 dimensions"],
        "gradient 7": ["IndexError", "vector: ResGradients.at: index 7 is out of range: there are 2 gradient(s), one "
                                     "per parameter element (0 to 1)"],
        "set_Param after gates": ["RuntimeError",
                                  "std::exception: Parameter: a gate reads element 1, but the parameter of shape {1} "
                                  "has 1 element(s); was set_Param called after gates using it were added?"],
        "batch [5]": ["RuntimeError",
                      "std::exception: OTRResult: batch index [5] lies outside the shape {2} (2 element(s))"],
        "batch [2]": ["IndexError",
                      "vector: OTRResult: batch index [2] names circuit 2, but there are 2 (batch shape {2})"],
        "expval [1, 5]": ["IndexError", "vector: OTRResult: batch index [1, 5] has 2 entries, but the shape {2} has 1 "
                                        "dimension"],
        "expval_at before values": ["IndexError",
                                    "vector: OTRResult: batch index [0] names expectation value 0, but there are 0 "
                                    "(batch shape {2}); expval_at reads the values of the last expval_hamiltonian or "
                                    "expval_pauli_operator call over all circuits"],
        "Pauli tuple": ["IndexError",
                        "PauliOperator: the term \"XY\" has 2 letter(s) but 1 qubit(s); give one qubit per letter"],
    }
    assert got == expected


EMPTY_COUNTS = r"""
import json
import tavrin3 as t3

unmeasured = t3.QProg()
unmeasured << t3.H(0)
measured = t3.QProg()
measured << t3.H(0) << t3.measure(0, 0)
qvm = t3.CPUQVM()
out = {}
qvm.run(unmeasured, 100)
out["no measurement"] = [qvm.result().get_counts(), len(qvm.result().get_state_vector())]
qvm.run(measured, 0)
out["0 shots"] = [qvm.result().get_counts(), len(qvm.result().get_state_vector())]
noise = t3.NoiseModel()
noise.add_all_qubit_quantum_error(t3.depolarizing_error(0.1), t3.GateType.H_GATE)
h = t3.Hamiltonian({"Z0": 1.0, "": 0.25})
out["expval 0 shots"] = t3.expval_hamiltonian(measured, h, 0, noise)
print(json.dumps(out))
"""


def test_runs_without_counts_keep_their_result_and_noisy_zero_shots_warn():
    proc_out = run_child(EMPTY_COUNTS)
    got = json.loads(proc_out[0].splitlines()[-1])
    assert got["no measurement"] == [{}, 2]
    assert got["0 shots"] == [{}, 2]
    # The identity term still counts; the measured term adds 0, and says so.
    assert got["expval 0 shots"] == 0.25
    assert proc_out[1].count("Warning: shots is 0 with a noise model") == 1

