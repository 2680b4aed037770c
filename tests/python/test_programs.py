import pytest


def test_build_and_query(t3):
    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1)
    p = t3.QProg(c)
    inner = t3.QProg()
    inner << t3.measure(1, 3)
    p << t3.X(2) << t3.measure(0, 1) << inner
    assert p.qubits() == [0, 1, 2]
    assert p.cbits() == [1, 3]
    assert p.cbits_num() == 4
    assert p.measure_cbits() == [1]
    assert len(p) == 4
    flat = p.flatten()
    assert len(flat) == 5
    assert flat.name() != p.name()
    assert [g.name() for g in p.gate_operations()] == ["H", "CNOT", "X"]
    assert "QProg_" in repr(p)
    m = t3.measure(4, 2)
    assert (m.get_qubit(), m.get_cbit()) == (4, 2)
    assert m.get_read_out_probs() == [[1.0, 0.0], [0.0, 1.0]]


def test_text_constructor_and_bad_arguments(t3):
    assert [g.name() for g in t3.QProg("QINIT 1\nCREG 1\nH q[0]\n").gate_operations()] == ["H"]
    with pytest.raises(RuntimeError):
        t3.QProg("/no/such/file", is_file=True)
    with pytest.raises(TypeError):
        t3.measure(-1, 0)
    p = t3.QProg()
    with pytest.raises(TypeError):
        p << 3
