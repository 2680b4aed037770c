import json
import math
import re

import pytest


def chip(t3, groups=None):
    backend = t3.ChipBackend()
    backend.rphi_duration = 30
    backend.cz_duration = 50
    backend.echo_duration = 20
    if groups:
        backend.cz_groups = groups
    return backend


def test_kestalir_texts(t3):
    assert t3.CP(0, 1, 0.5).ir_str(3) == "CR q[0],q[1],(0.500)\n"
    assert t3.RPHI(2, 0.1, 0.2).ir_str(precision=2) == "RPhi q[2],(0.10,0.20)\n"
    assert t3.RX(0, 1.7).ir_str(0) == "RX q[0],(2)\n"
    assert t3.H(0).ir_str() == "H q[0]\n"
    assert t3.measure(1, 0).ir_str() == "MEASURE q[1],c[0]\n"

    c = t3.QCircuit()
    c << t3.H(0)
    assert c.dagger().kestalir(4) == "QINIT 1\nCREG 1\nDAGGER\nH q[0]\nENDDAGGER\n\n"

    p = t3.QProg()
    p << t3.measure(3, 5)
    assert p.kestalir() == "QINIT 4\nCREG 6\nMEASURE q[3],c[5]\n"
    p << t3.X(1).control([0])
    assert p.ir_str() == "MEASURE q[3],c[5]\nCONTROL q[0]\nX q[1]\nENDCONTROL\n"
    with pytest.raises(TypeError):
        p.kestalir(-1)


def test_program_queries(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 1) << t3.X(1)
    assert p.depth() == 3
    assert p.depth(two_qubit_only=True) == 1
    layers = p.layers_of_operation()
    assert [[g.name() for g in layer] for layer in layers] == [["H"], ["CNOT"], ["X"]]

    q = t3.QProg()
    q << t3.H(0) << t3.H(1) << t3.X(2).control([0, 1]) << t3.measure(2, 0)
    assert q.count_ops() == {"H": 2, "CCX": 1}
    assert q.count_ops(True) == {}

    inner = t3.QCircuit()
    inner << t3.H(0) << t3.Y(1)
    r = t3.QProg()
    r << inner << t3.measure(0, 0)
    whole = r.layers_of_operation()
    assert isinstance(whole[0][0], t3.QCircuit)
    assert isinstance(whole[1][0], t3.QMeasure)
    expanded = r.layers_of_operation({"all": 1})
    assert [type(op).__name__ for op in expanded[0]] == ["QGate", "QGate"]
    assert [len(layer) for layer in inner.layers_of_operation()] == [2]


def test_printing(t3):
    saved = t3.print_options()
    assert saved == {"precision": 8, "param_show": 1, "linewidth": 120}
    try:
        c = t3.QCircuit(2)
        c << t3.RX(1, 0.5)
        text = str(c)
        assert text.startswith("\n")
        assert "\nq_1:  |0>─┤RX(0.50000000)├ \n" in text
        t3.set_print_option("precision", 2)
        assert "\nq_1:  |0>─┤RX(0.50)├ \n" in str(c)
        t3.set_print_option("param_show", 0)
        assert "\nq_1:  |0>─┤RX├ \n" in str(c)
        p = t3.QProg()
        p << c << t3.measure(1, 0)
        assert str(p) == "\n".join([
            "",
            "                    ",
            "q_0:  |0>───── ──── ",
            "          ┌──┐  ┌─┐ ",
            "q_1:  |0>─┤RX├ ─┤M├ ",
            "          └──┘  └╥┘ ",
            " c :   / ════════╩═",
            "                  0",
            "",
            "",
        ])
    finally:
        for key, value in saved.items():
            t3.set_print_option(key, value)


def check_start_times(instructions, backend):
    """Start times are the prefix sums of the layer durations."""
    longest = {}
    total = None
    for item in instructions:
        assert len(item) == 1
        ((key, value),) = item.items()
        if key == "Measure":
            total = value[1]
            continue
        duration = {"RPhi": backend.rphi_duration, "CZ": backend.cz_duration,
                    "ECHO": backend.echo_duration}.get(key)
        if key == "IDLE":
            duration = value[1]
        longest[value[-1]] = max(longest.get(value[-1], 0), duration)
    t = 0
    for start in sorted(longest):
        assert start == t
        t += longest[start]
    assert total == t
    return total


def test_instruction_list(t3):
    backend = chip(t3)
    p = t3.QProg()
    p << t3.RPHI(0, math.pi, math.pi / 2) << t3.CZ(0, 1) << t3.measure(0, 0) << t3.measure(1, 1)
    text = p.to_instruction(backend)
    assert text == '[{"RPhi":[1,90.0,180.0,0]},{"CZ":[1,2,30]},{"Measure":[[2,1],80]}]'
    assert json.loads(text) == [{"RPhi": [1, 90.0, 180.0, 0]}, {"CZ": [1, 2, 30]}, {"Measure": [[2, 1], 80]}]
    assert p.instruction_duration == 80

    q = t3.QProg()
    q << t3.RPHI(0, math.pi, math.pi / 2) << t3.CZ(1, 2)
    assert json.loads(q.to_instruction(backend, 0, False))[-1] == {"Measure": [[], 50]}
    assert json.loads(q.to_instruction(backend, 0, True))[-1] == {"Measure": [[], 80]}

    grouped = chip(t3, {(0, 1): 1, (2, 3): 2})
    assert grouped.cz_groups == {(0, 1): 1, (2, 3): 2}
    g = t3.QProg()
    g << t3.CZ(0, 1) << t3.CZ(2, 3) << t3.CZ(4, 5)
    # Separate layers follow the chip's groups unless told otherwise.
    starts = [item["CZ"][2] for item in json.loads(g.to_instruction(grouped, 0))[:-1]]
    assert starts == [0, 0, 50]
    starts = [item["CZ"][2] for item in json.loads(g.to_instruction(grouped, 0, False))[:-1]]
    assert starts == [0, 0, 0]

    e = t3.QProg()
    e << t3.ECHO(0) << t3.ECHO(0) << t3.BARRIER([0, 1]) << t3.ECHO(1) << t3.IDLE(2, 100)
    items = json.loads(e.to_instruction(backend, 1))
    assert items == [{"ECHO": [1, 0]}, {"IDLE": [3, 100, 0]}, {"ECHO": [1, 100]}, {"ECHO": [2, 120]},
                     {"Measure": [[], 140]}]
    assert check_start_times(items, backend) == 140


def test_instruction_list_prefix_sums(t3):
    import random

    rng = random.Random(5)
    backend = chip(t3, {(0, 1): 0, (1, 2): 1, (2, 3): 0})
    for trial in range(20):
        p = t3.QProg()
        for _ in range(30):
            a = rng.randrange(4)
            kind = rng.randrange(4)
            if kind == 0:
                p << t3.RPHI(a, rng.uniform(-4, 4), rng.uniform(-4, 4))
            elif kind == 1:
                p << t3.CZ(a, (a + 1) % 4)
            elif kind == 2:
                p << t3.ECHO(a)
            else:
                p << t3.IDLE(a, rng.randrange(1, 120))
        p << t3.measure(0, 0)
        items = json.loads(p.to_instruction(backend, 0, trial % 2 == 0))
        assert check_start_times(items, backend) == p.instruction_duration
        for item in items:
            if "RPhi" in item:
                assert 0.0 <= item["RPhi"][1] < 360.0 and 0.0 <= item["RPhi"][2] < 360.0


def test_instruction_refusals(t3):
    backend = chip(t3)
    p = t3.QProg()
    p << t3.H(0)
    with pytest.raises(RuntimeError, match="other than RPHI and CZ"):
        p.to_instruction(backend)
    c = t3.QProg()
    c << t3.RPHI(1, 1.0, 0.0).control([0])
    with pytest.raises(RuntimeError, match="controlled QGate"):
        c.to_instruction(backend)
    d = t3.QProg()
    d << t3.RPHI(0, math.pi / 2, 0.0).dagger()
    assert json.loads(d.to_instruction(backend, 0))[0] == {"RPhi": [0, 0.0, 270.0, 0]}


@pytest.mark.parametrize(
    "make,message",
    [
        (lambda t3: t3.RPHI(0, 1e308, 0.5), "RPhi gate on qubit 0 has theta = 1e+308"),
        (lambda t3: t3.RPHI(0, math.nan, 0.5), "RPhi gate on qubit 0 has theta = nan"),
        (lambda t3: t3.RPHI(3, 0.5, math.inf), "RPhi gate on qubit 3 has phi = inf"),
        (lambda t3: t3.RPHI(2**40, 1.0, 1.0), "RPhi instruction names qubit 1099511627776"),
        (lambda t3: t3.CZ(0, 2**40), "CZ instruction names qubit 1099511627776"),
        (lambda t3: t3.measure(2**32 - 1, 0), "Measure instruction names qubit 4294967295"),
    ],
)
def test_instruction_list_refuses_what_it_cannot_hold(t3, make, message):
    p = t3.QProg()
    p << make(t3)
    with pytest.raises(RuntimeError, match=re.escape(message)):
        p.to_instruction(chip(t3))
    assert p.instruction_duration == 0


def test_instruction_list_of_a_transpiled_program_with_a_nan_compensation(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 1) << t3.RX(0, 0.3) << t3.RX(1, 0.4)
    backend = chip(t3)
    backend.chip_topology = [[0, 1]]
    backend.basic_gates = ["RPHI", "CZ"]
    backend.cz_compensation = {(0, 1): (0.1, 0.2)}
    items = json.loads(t3.transpile(p, backend, {}, 1).to_instruction(backend))
    assert all(math.isfinite(a) for item in items if "RPhi" in item for a in item["RPhi"][1:3])
    backend.cz_compensation = {(0, 1): (math.nan, 0.2)}
    try:
        out = t3.transpile(p, backend, {}, 1)
    except (RuntimeError, ValueError):
        return  # refused already by the transpiler
    with pytest.raises(RuntimeError, match=r"has (theta|phi) = nan"):
        out.to_instruction(backend)


def test_program_remap(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 1)
    assert p.remap([5, 6], []) is p
    assert p.kestalir() == "QINIT 7\nCREG 1\nH q[5]\nCNOT q[5],q[6]\n"
    assert p.qubits() == [0, 1, 5, 6]
    assert p.qubits_num() == 7

    m = t3.QProg()
    m << t3.H(0) << t3.measure(1, 1)
    m.remap([3, 7], [4])
    assert m.kestalir() == "QINIT 8\nCREG 5\nH q[3]\nMEASURE q[7],c[4]\n"

    r = t3.QProg()
    r << t3.H(0) << t3.H(1)
    with pytest.raises(RuntimeError, match="remap qubits size error."):
        r.remap([5], [])
    with pytest.raises(ValueError, match="remap_qubits contains duplicate values."):
        r.remap([3, 3], [])
    with pytest.raises(ValueError, match="remap_qubits contains negative values."):
        r.remap([-1, 2], [])
    assert r.kestalir() == "QINIT 2\nCREG 1\nH q[0]\nH q[1]\n"

    r.remap({0: 3, 1: 4}, {})
    assert r.qubits() == [3, 4]
    assert r.qubits_num() == 5
    with pytest.raises(ValueError, match="remap map contains duplicate bits: 2"):
        r.remap({3: 2, 4: 2}, {})


@pytest.mark.parametrize(
    "gate,message",
    [
        ("t3.CZ(0, 0)", "to_instruction: The CZ gate on qubits 0 and 0 names one qubit twice"),
        ("t3.CZ(5, 5)", "to_instruction: The CZ gate on qubits 5 and 5 names one qubit twice"),
        ("t3.QGate(t3.GateType.IDLE_GATE, [1], [], [-5.0])", "to_instruction: The IDLE gate on qubit 1 has the duration -5, which is negative"),
        ("t3.QGate(t3.GateType.IDLE_GATE, [0], [], [math.nan])", "to_instruction: The IDLE duration is out of range"),
    ],
)
def test_instruction_list_refuses_impossible_instructions(gate, message):
    from child_process import run_child

    outcome = run_child(f"""
        import json, math
        import tavrin3 as t3
        backend = t3.ChipBackend()
        backend.rphi_duration, backend.cz_duration, backend.echo_duration = 30, 50, 20
        p = t3.QProg()
        p << t3.RPHI(0, 1.0, 0.5) << {gate}
        try:
            print(json.dumps(["written", p.to_instruction(backend)]))
        except RuntimeError as e:
            print(json.dumps([str(e), p.instruction_duration]))
    """)
    assert outcome[0].startswith(message), outcome
    assert outcome[1] == 0
