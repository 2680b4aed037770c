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
