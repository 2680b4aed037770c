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


def test_missing_file_raises(t3, tmp_path):
    with pytest.raises(RuntimeError, match="empty QProg"):
        t3.QProg(str(tmp_path / "absent.ir"), is_file=True)
