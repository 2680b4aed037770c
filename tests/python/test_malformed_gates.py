"""Gates that do not fit their kind (too few or too many targets or
parameters, a control on a target or on a directive, a qubit named twice, an
oracle without its 2^n x 2^n matrix) are refused with a RuntimeError that
names the kind: where QGate makes them, and where transpile and decompose take
the ones other makers let through. Each case runs in a child process with a
time limit, so a crash fails the case instead of the interpreter."""

import json
import subprocess
import sys
import textwrap

import pytest

# Kind, targets and parameters of every kind a gate is made of with a fixed
# number of targets: the qubits and angles of its maker (IDLE: its duration).
ARITIES = [
    ("P0", 1, 0), ("P1", 1, 0), ("I", 1, 0), ("X", 1, 0), ("Y", 1, 0), ("Z", 1, 0),
    ("X1", 1, 0), ("Y1", 1, 0), ("Z1", 1, 0), ("H", 1, 0), ("T", 1, 0), ("S", 1, 0),
    ("P", 1, 1), ("RX", 1, 1), ("RY", 1, 1), ("RZ", 1, 1), ("RPHI", 1, 2), ("U1", 1, 1),
    ("U2", 1, 2), ("U3", 1, 3), ("U4", 1, 4), ("P00", 2, 0), ("P11", 2, 0), ("CNOT", 2, 0),
    ("CZ", 2, 0), ("CU", 2, 4), ("CP", 2, 1), ("MS", 2, 0), ("RYY", 2, 1), ("RXX", 2, 1),
    ("RZZ", 2, 1), ("RZX", 2, 1), ("ISWAP", 2, 0), ("SQISWAP", 2, 0), ("SWAP", 2, 0),
    ("TOFFOLI", 3, 0), ("Measure", 1, 0), ("ECHO", 1, 0), ("IDLE", 1, 1),
]
DIRECTIVES = {"Measure", "ECHO", "IDLE", "BARRIER"}


def run_child(code, timeout=120):
    """Runs code in a fresh interpreter; returns the JSON it prints last."""
    proc = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)
    assert proc.returncode == 0, proc.stderr[-3000:]
    return json.loads(proc.stdout.splitlines()[-1])


def enum_name(kind):
    return "MEASURE_GATE" if kind == "Measure" else kind + "_GATE"


def malformed_layouts(kind, targets, params):
    """(what, targets, controls, parameters) of gates that do not fit the kind."""
    t = list(range(1, targets + 1))
    p = [0.25] * params
    cases = [
        ("one target too few", t[:-1], [], p),
        ("one target too many", t + [7], [], p),
        ("one parameter too many", t, [], p + [0.5]),
    ]
    if params:
        cases.append(("one parameter too few", t, [], p[:-1]))
    if kind in DIRECTIVES:
        cases.append(("a control", t, [9], p))
    else:
        cases.append(("a control on a target", t, [t[-1]], p))
    if targets >= 2 and kind not in DIRECTIVES:
        cases.append(("a target twice", [t[0]] * targets, [], p))
    return cases


CONSTRUCT = r"""
import json
import tavrin3 as t3

out = {}
for what, targets, controls, params in CASES:
    try:
        t3.QGate(getattr(t3.GateType, KIND), targets, controls, params)
        out[what] = ["accepted", ""]
    except Exception as e:
        out[what] = [type(e).__name__, str(e)]
print(json.dumps(out))
"""


def names_kind(text, kind):
    return ("Gate " + kind + " ") in text or ("Gate " + kind + ":") in text


@pytest.mark.parametrize("kind,targets,params", ARITIES, ids=[a[0] for a in ARITIES])
def test_constructor_refuses_counts_that_do_not_fit_the_kind(kind, targets, params):
    cases = malformed_layouts(kind, targets, params)
    well_formed = ("well formed", list(range(1, targets + 1)), [] if kind in DIRECTIVES else [9],
                   [0.25] * params)
    code = "CASES = %r\nKIND = %r\n" % (cases + [well_formed], enum_name(kind)) + CONSTRUCT
    got = run_child(code)
    assert got.pop("well formed") == ["accepted", ""]
    for what, (error, text) in got.items():
        assert error == "RuntimeError", (what, error, text)
        assert names_kind(text, kind), (what, text)


def test_constructor_refuses_oracles_barriers_and_kinds_without_gates():
    got = run_child(
        r"""
        import json
        import numpy as np
        import tavrin3 as t3

        G = t3.GateType
        cases = {
            "oracle without a matrix": lambda: t3.QGate(G.ORACLE_GATE, [0, 1]),
            "oracle 3 x 3 on two": lambda: t3.QOracle([0, 1], np.eye(3)),
            "oracle 4 x 4 on one": lambda: t3.QOracle([0], np.eye(4)),
            "oracle 4 x 2 on two": lambda: t3.QOracle([0, 1], np.ones((4, 2))),
            "barrier with a control": lambda: t3.QGate(G.BARRIER_GATE, [0, 1], [2]),
            "barrier with a parameter": lambda: t3.QGate(G.BARRIER_GATE, [0], [], [1.0]),
            "no-operation kind": lambda: t3.QGate(G.GATE_NOP, [0]),
            "undefined kind": lambda: t3.QGate(G.GATE_UNDEFINED, [0]),
        }
        out = {}
        for what, make in cases.items():
            try:
                make()
                out[what] = ["accepted", ""]
            except Exception as e:
                out[what] = [type(e).__name__, str(e)]
        # Barriers take any targets, a qubit twice among them included.
        for targets in ([], [3], [0, 0, 1]):
            t3.QGate(G.BARRIER_GATE, targets)
        print(json.dumps(out))
        """
    )
    shape = "Oracle gate arg error. Gate ORACLE on {} target(s) takes a 2^n x 2^n unitary for n targets: "
    assert got["oracle without a matrix"] == ["RuntimeError", shape.format(2) + "expected 4 x 4, got 0 x 0."]
    assert got["oracle 3 x 3 on two"] == ["RuntimeError", shape.format(2) + "expected 4 x 4, got 3 x 3."]
    assert got["oracle 4 x 4 on one"] == ["RuntimeError", shape.format(1) + "expected 2 x 2, got 4 x 4."]
    assert got["oracle 4 x 2 on two"] == ["RuntimeError", shape.format(2) + "expected 4 x 4, got 4 x 2."]
    assert got["barrier with a control"] == ["RuntimeError", "Gate BARRIER not support control."]
    assert got["barrier with a parameter"][0] == "RuntimeError"
    assert names_kind(got["barrier with a parameter"][1], "BARRIER")
    for what, kind in (("no-operation kind", "GATE_NOP"), ("undefined kind", "GATE_UNDEFINED")):
        assert got[what][0] == "RuntimeError" and names_kind(got[what][1], kind), got[what]


# Gates on a qubit named twice that the makers let through: each reaches
# transpile (levels 0 to 2, with and without a basis), decompose and a run,
# alone in a program and inside a circuit.
REPEATED = [
    ("CNOT", "t3.CNOT(0, 0)", "controls [] and targets [0, 0]"),
    ("SWAP", "t3.SWAP(1, 1)", "controls [] and targets [1, 1]"),
    ("H", "t3.H(0).control([0])", "controls [0] and targets [0]"),
    ("RX", "t3.RX(1, 0.3).add_control(1)", "controls [1] and targets [1]"),
    ("U3", "t3.U3(2, 0.1, 0.2, 0.3).control([0, 2])", "controls [0, 2] and targets [2]"),
    ("CNOT", "t3.CNOT(0, 1).control([1])", "controls [1] and targets [0, 1]"),
    ("CZ", "t3.CZ(0, 2).dagger().control([3, 2])", "controls [3, 2] and targets [0, 2]"),
    ("ORACLE", "t3.QOracle([1, 1], np.eye(4))", "controls [] and targets [1, 1]"),
]

THROUGH_PASSES = r"""
import json
import numpy as np
import tavrin3 as t3

gate = GATE
circuit = t3.QCircuit()
circuit << t3.H(3) << gate
programs = {"alone": t3.QProg(), "in a circuit": t3.QProg(circuit)}
programs["alone"] << t3.H(0) << gate
uses = {}
for where, prog in programs.items():
    for level in (0, 1, 2):
        uses["transpile, level %d, %s" % (level, where)] = lambda p=prog, l=level: t3.transpile(p, [], {}, l)
        uses["transpile to U3 and CNOT, level %d, %s" % (level, where)] = (
            lambda p=prog, l=level: t3.transpile(p, [], {}, l, ["U3", "CNOT"]))
    uses["decompose, " + where] = lambda p=prog: t3.decompose(p, ["U3", "CZ"])
uses["decompose a circuit"] = lambda: t3.decompose(circuit, ["U3", "CNOT"])
uses["run"] = lambda: t3.CPUQVM().run(programs["alone"], 1)
out = {}
for what, use in uses.items():
    try:
        use()
        out[what] = ["accepted", ""]
    except Exception as e:
        out[what] = [type(e).__name__, str(e)]
print(json.dumps(out))
"""


@pytest.mark.parametrize("kind,make,qubits", REPEATED, ids=[r[1] for r in REPEATED])
def test_transpile_decompose_and_run_refuse_a_gate_on_a_repeated_qubit(kind, make, qubits):
    got = run_child(THROUGH_PASSES.replace("gate = GATE", "gate = " + make))
    assert len(got) == 16
    for what, (error, text) in got.items():
        assert error == "RuntimeError", (what, error, text)
        # The machine's text, then the gate: its kind and its qubits.
        assert text.startswith("Repeated qubit positions found. Gate " + kind + ": qubit "), (what, text)
        assert text.endswith(qubits + "."), (what, text)
