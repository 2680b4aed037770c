import pytest

PROGRAM = (
    "QINIT 3\nCREG 2\n"
    "QGATE G a,b (t)\nH a\nCNOT a,b\nRZ b,(t/2)\nENDQGATE\n"
    "G q[0],q[1],(1.5)\nDAGGER\nS q[2]\nENDDAGGER\nMEASURE q[0],c[1]\n"
)


def names(prog):
    return [g.name() for g in prog.gate_operations()]


def test_program_from_text(t3):
    p = t3.QProg(PROGRAM)
    assert names(p) == ["H", "CNOT", "RZ", "S"]
    assert "MEASURE q[0],c[1]" in p.kestalir()


def test_program_from_file_matches_text(t3, tmp_path):
    path = tmp_path / "prog.ir"
    path.write_text(PROGRAM)
    from_file = t3.QProg(str(path), is_file=True)
    assert from_file.kestalir() == t3.QProg(PROGRAM).kestalir()


def test_written_program_reads_back(t3):
    p = t3.QProg("QINIT 2\nCREG 1\nH q[0]\nCNOT q[0],q[1]\nRY q[1],(0.25)\n")
    assert t3.QProg(p.kestalir()).kestalir() == p.kestalir()


@pytest.mark.parametrize(
    "text",
    [
        "",
        "QINIT 1\nH q[1]\n",
        "QINIT 1\nRX q[0],(1/0)\n",
        "QINIT 1\nDAGGER H q[0]\n",
        "QINIT 1\nfoo q[0]\n",
        "QINIT 1\nRESET q[0]\n",
        "QINIT 1\nH q[x]\n",
        "QINIT 1\n" + "(" * 100000,
    ],
)
def test_bad_text_raises(t3, text):
    with pytest.raises(RuntimeError):
        t3.QProg(text)


def test_a_float_below_the_range_of_a_double_rounds_to_zero(t3):
    p = t3.QProg("QINIT 1\nRX q[0],(1e-400)\n")
    assert "RX q[0],(0.00000000)" in p.kestalir()


def test_unreadable_file_is_named(t3, tmp_path):
    for path in (tmp_path / "absent.ir", tmp_path):
        with pytest.raises(RuntimeError, match="cannot read the program file") as error:
            t3.QProg(str(path), is_file=True)
        assert str(error.value).startswith("Constructed a empty QProg object.\n")
        assert str(path) in str(error.value)


@pytest.mark.parametrize(
    "text,message",
    [
        ("QINIT 1\nCREG 1\nRX q[0] 1\n", "Error at line 3, column 9: Expected ','"),
        ("QINIT 2\nH q[0]\nCNOT q[0];q[1]\n", "Error at line 3, column 10: Expected ',', got ';'"),
        ("QINIT 1\nRESET q[0]\n", "The Reset operation"),
        ("QINIT 1\nH q[x]\n", "IdentifierExpression"),
        # numbers beyond the range of a double, wherever they stand
        ("QINIT 2\nH q[1e309]\n", "Error at line 2, column 5: Float literal 1e309 lies beyond the range of a double"),
        ("QINIT 1e309\nH q[0]\n", "Error at line 1, column 7: Float literal 1e309 lies beyond the range of a double"),
        ("QINIT 1\nRX q[0],(-2.5e400)\n", "Error at line 2, column 10: Float literal 2.5e400 lies beyond"),
    ],
)
def test_compiler_failures_carry_their_text(t3, text, message):
    with pytest.raises(RuntimeError) as error:
        t3.QProg(text)
    assert message in str(error.value)
    assert "std::exception" not in str(error.value)


def test_kestalir_reference_example_runs(t3):
    import pathlib
    import re
    import subprocess
    import sys

    doc = pathlib.Path(__file__).resolve().parents[2] / "docs" / "kestalir.md"
    blocks = re.findall(r"```python\n(.*?)```", doc.read_text(), re.S)
    assert blocks, "no Python example in docs/kestalir.md"
    proc = subprocess.run([sys.executable, "-c", blocks[0]], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert "QIF c[0]" in proc.stdout


# Malformed sources, in a child process (deep nesting and long expansions
# are among them): the start of the refusal's text, the lines the compilation
# writes on standard output, and words the rest of the text must hold. A
# syntax failure starts with its place; every other refusal starts with its
# own text and gives the place after it.
STATEMENT = "Error:\n\t<Expected> KestalIR Statement\n\t<Problem> The string is invalid kestalir string.It's "
NO_SPELLING = "Error: CompilerParser::Token::kindToString | The kind is without string. The kind's enum val is "
MALFORMED = [
    ("QINIT 1\nh q[0]\n", STATEMENT + "Identifier (h)\n\t<Result> Exit.\nAt line 2, column 1: ", [], ["write H"]),
    ("QINIT 1\nfoo q[0]\n", STATEMENT + "Identifier (foo)\n\t<Result> Exit.\nAt line 2, column 1", [], []),
    ("QINIT 2\nH q[0]\n  CNOT q[0],q[5]\n", "too little qubits is allocated", [],
     ["CNOT acts on q[5]", "QINIT declares 2", "\nAt line 3, column 3"]),
    ("QINIT 1\nRX q[0],0.5)\n",
     "Error at line 2, column 9: Expected '(', got 'FloatLiteral'.\nExpected(int) '58', got(int) '117'.", [], []),
    ("QINIT 1\nRX q[0],(0.5\n",
     "Error at line 3, column 1: Expected ')', got 'EOF'.\nExpected(int) '59', got(int) '62'.", [], []),
    ("QINIT 1\nRESET q[0]\n",
     "Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will be ok in "
     "future.Now, it doesn't work.Exit.\nAt line 2, column 1", [], []),
    ("QINIT 1\nH q[x]\n", "Error: <Pos>:IdentifierExpression getUInt",
     ["current identifier:x", "Error: <Pos>:Statement >IdentifierExpression > getUInt"],
     ["'x' has no value", "\nAt line 2, column 1"]),
    ("QINIT 1\nCREG 1\nMEASURE q[0],c[3]\n", "add_measure_literal too little cbits is allocated", [],
     ["MEASURE writes c[3]", "\nAt line 3, column 1"]),
    ("QINIT 2 // set qubit to 1\nH q[0]\n", NO_SPELLING + "125\nAt line 1, column 9: ",
     ["int(Kind::FloatLiteral):117"], ["block comment"]),
    ("QINIT 1\nRX q[0],(0.5 // hi 5\n)\n", NO_SPELLING + "124\nAt line 2, column 14: ",
     ["int(Kind::FloatLiteral):117"], []),
    ("QINIT 1\nQGATE G a (t)\nRZ a,(u)\nENDQGATE\nG q[0],(1)\n", "Error: <Pos>:IdentifierExpression getFP",
     ["current identifier:u", "Error: <Pos>:Statement >IdentifierExpression > getFP"], ["\nAt line 5, column 1"]),
    ("QINIT 1\nQGATE G a\n  hh a\nENDQGATE\n",
     "IRQProgNodeCollectorParser | parse_custom_gate_operations | hh is not a built-in gate or an existed QGATE "
     "supported by KestalIR.\nAt line 3, column 3", [], []),
    ("QINIT 1\nQGATE G a,b\nCNOT a,b\nENDQGATE\nQGATE F a,b\nG a,b\nENDQGATE\nF q[0],q[1]\n",
     "too little qubits is allocated",
     ["Custom Gate: G", "Qbit Params: a=0", "Qbit Params: b=1", "Gate Operations: ", "\tCNOT 0,1,"],
     ["CNOT acts on q[1]", "\nAt line 8, column 1"]),
    ("QINIT 1\nDAGGER H q[0] ENDCONTROL\n",
     "Error: IRQProgNodeCollectorParser::parse_dagger_statement.\nAt line 2, column 15: ", [], ["ENDCONTROL"]),
    ("QINIT 1\n" + "DAGGER " * 5000,
     "IRQProgNodeCollectorParser | parseStatement | blocks are nested too deeply.\nAt line 2, column 1793", [], []),
    ("QINIT 1\nRX q[0],(" + "(" * 100000 + ")\n",
     "Statement | The expression is nested too deeply. Exit.\nAt line 2, column 1", [], []),
]

# Each text is compiled with the process's standard output sent to a file of
# its own, so that the lines the library writes there are told apart.
MALFORMED_CHILD = r"""
import ctypes, json, os, sys, tempfile
import tavrin3 as t3
libc = ctypes.CDLL(None)
out = []
terminal = os.dup(1)
for text in json.loads(sys.stdin.read()):
    with tempfile.TemporaryFile() as printed:
        sys.stdout.flush()
        libc.fflush(None)
        os.dup2(printed.fileno(), 1)
        try:
            t3.QProg(text)
            result = ["no failure", ""]
        except Exception as e:
            result = [type(e).__name__, str(e)]
        libc.fflush(None)
        os.dup2(terminal, 1)
        printed.seek(0)
        out.append(result + [printed.read().decode()])
print(json.dumps(out))
"""


def test_malformed_sources_are_refused_with_their_text_first(t3):
    import json
    import subprocess
    import sys

    texts = [text for text, _, _, _ in MALFORMED]
    proc = subprocess.run([sys.executable, "-c", MALFORMED_CHILD], input=json.dumps(texts),
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr[-3000:]
    lines = proc.stdout.splitlines()
    assert len(lines) == 1, proc.stdout[:2000]
    for (text, start, printed, words), (kind, message, out) in zip(MALFORMED, json.loads(lines[0])):
        assert kind == "RuntimeError", (text[:40], kind, message)
        assert message.startswith(start), (text[:40], message[:300])
        for word in words:
            assert word in message, (text[:40], word, message[:300])
        out_lines = out.splitlines()
        for line in printed:
            assert line in out_lines, (text[:40], line, out[:300])
        if not printed:
            assert out == "", (text[:40], out[:300])


# Every gate kind the writer writes, and what reading its text back gives:
# the same text, a refusal, or the same gate written in another form.
def test_written_gate_kinds_read_back_or_are_named_as_not_read(t3):
    import numpy as np

    G = t3.GateType
    refused = {"P0_GATE": 1, "P1_GATE": 1, "P00_GATE": 2, "P11_GATE": 2, "MS_GATE": 2}
    other_form = {"TOFFOLI_GATE": "CONTROL q[0],q[1]\nX q[2]\nENDCONTROL\n", "IDLE_GATE": "IDLE q[0],(2.00000000)\n"}
    params = {"IDLE_GATE": [2.7]}
    skipped = {"GATE_NOP", "GATE_UNDEFINED", "MEASURE_GATE", "UNNAMED_GATE_14", "CRX_GATE", "CRY_GATE",
               "CRZ_GATE", "ORACLE_GATE"}
    gates = {"ORACLE_GATE": t3.QOracle([0], np.eye(2)), "CRX": t3.CRX(0, 1, 0.3), "CRY": t3.CRY(0, 1, 0.3),
             "CRZ": t3.CRZ(0, 1, 0.3), "dagger S": t3.S(0).dagger()}
    for name, kind in G.__members__.items():
        if name in skipped or name in gates:
            continue
        # The constructor takes exactly the kind's number of targets and angles.
        for count, angles in ((c, a) for c in (1, 2, 3) for a in range(5)):
            try:
                angle_list = params.get(name, [0.25 + 0.125 * i for i in range(angles)])
                gates[name] = t3.QGate(kind, list(range(count)), [], angle_list)
                break
            except Exception:
                continue
        assert name in gates, name
    refused["ORACLE_GATE"] = 1
    assert set(refused) <= set(gates) and set(other_form) <= set(gates)
    for name, gate in gates.items():
        circuit = t3.QCircuit(3)
        circuit << gate
        text = t3.QProg(circuit).kestalir()
        if name in refused:
            with pytest.raises(RuntimeError, match=r"It's Identifier \(" + text.splitlines()[2].split()[0] + r"\)"):
                t3.QProg(text)
            continue
        back = t3.QProg(text).kestalir()
        if name in other_form:
            assert back.endswith(other_form[name]), (name, back)
            assert t3.QProg(back).kestalir() == back
        else:
            assert back == text, (name, text, back)


# A "-" directly before a digit starts a negative number, so subtraction of a
# number needs a blank after the minus sign.
@pytest.mark.parametrize(
    "angle,value",
    [("(PI - 1)", "2.14159265"), ("(PI- 1)", "2.14159265"), ("(1-PI)", "-2.14159265"), ("(2-(1))", "1.00000000"),
     ("(PI-1)", None), ("(PI -1)", None), ("(2*PI-1)", None)],
)
def test_subtraction_needs_a_blank_before_a_digit(t3, angle, value):
    text = "QINIT 1\nRX q[0]," + angle + "\n"
    if value is None:
        with pytest.raises(RuntimeError, match=r"Expected '\)', got 'Integer_Literal'\."):
            t3.QProg(text)
    else:
        assert t3.QProg(text).kestalir().splitlines()[2] == "RX q[0],(" + value + ")"


# Condition bits beyond CREG are accepted; no measurement writes them, so they read 0.
@pytest.mark.parametrize(
    "body,counts",
    [("QIF c[5]\nX q[0]\nQENDIF\n", {"0": 50}),
     ("QIF c[5]\nX q[0]\nQELSE\nX q[0]\nX q[0]\nX q[0]\nQENDIF\n", {"1": 50}),
     ("QWHILE c[7]\nX q[0]\nQENDWHILE\n", {"0": 50})],
)
def test_conditions_on_bits_beyond_creg_are_not_checked(t3, body, counts):
    prog = t3.QProg("QINIT 1\nCREG 1\n" + body + "MEASURE q[0],c[0]\n")
    qvm = t3.CPUQVM()
    qvm.run(prog, 50)
    assert qvm.result().get_counts() == counts
