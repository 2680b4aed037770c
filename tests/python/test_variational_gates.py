import pytest

import tavrin3 as t3


@pytest.mark.parametrize(
    "gate, kind, qubits, text",
    [
        (t3.H(2), "H_GATE", [2], "H q[2]\n"),
        (t3.CRX(2, 1, 0.5), "RX_GATE", [2, 1], "CONTROL q[2]\nRX q[1],(0.50000000)\nENDCONTROL\n"),
        (t3.U2(0, 0.25, 1.0), "U2_GATE", [0], "U2 q[0],(0.25000000,1.00000000)\n"),
    ],
)
def test_fixed_parametric_gate_keeps_its_gate(gate, kind, qubits, text):
    vg = t3.VariationalQuantumGate(gate)
    assert vg.gate_type() == getattr(t3.GateType, kind)
    assert vg.qubits() == qubits
    assert not vg.has_mutable_param()
    assert str(vg) == text
    assert vg.to_string(2) == text.replace("0.25000000", "0.25").replace("0.50000000", "0.50").replace(
        "1.00000000", "1.00"
    )
    concrete = vg.to_qgate()
    assert concrete.parameters() == gate.parameters()
    assert concrete.control_qubits() == gate.control_qubits()
    vg.dagger_in_place()
    assert vg.to_qgate().is_dagger()


def test_number_angles_still_make_fixed_gates():
    # The expression overloads come after the number ones and take nothing else.
    assert isinstance(t3.RX(0, 1), t3.QGate)
    assert isinstance(t3.U3(0, 0.1, 2, 0.3), t3.QGate)
    for call in (lambda: t3.RX(0, "x"), lambda: t3.CR(0, 1, 0.5), lambda: t3.U3(0, None, 0.1, 0.2)):
        with pytest.raises(TypeError):
            call()
    assert not hasattr(t3, "ParamExpression")


HOSTILE_PROBE = r"""
import itertools, math
import tavrin3 as t3
BAD = [None, -1, 2**63, 2**64, 1e308, math.nan, math.inf, "x", [], [0.5], {}, 0, 70]
gate = t3.VariationalQuantumGate(t3.CRX(0, 1, 0.3))
calls = [getattr(gate, n) for n in ("to_string", "to_qgate", "dagger_in_place", "qubits", "gate_type")]
calls += [t3.VariationalQuantumGate, t3.CR, t3.U3, t3.CU, t3.IDLE]
for fn in calls:
    for arity in range(0, 4):
        for args in itertools.product(BAD, repeat=arity) if arity < 3 else zip(BAD, reversed(BAD), BAD):
            try:
                fn(*args)
            except Exception:
                pass
print("survived")
"""


def test_hostile_arguments_raise_instead_of_crashing():
    import subprocess
    import sys

    proc = subprocess.run([sys.executable, "-c", HOSTILE_PROBE], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert "survived" in proc.stdout
