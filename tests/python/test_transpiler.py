"""transpile and decompose from Python, judged by a small NumPy reference:
results equal their input up to a global phase, use only the named gates,
and put every two-qubit gate on a chip edge; hostile arguments raise."""

import subprocess
import sys
import textwrap

import numpy as np
import pytest


def embed(m, qubits, n):
    """Operator of m on `qubits` (bit j of m's index is the j-th smallest qubit) over n qubits."""
    order = sorted(qubits)
    k = len(order)
    dim = 1 << n
    out = np.zeros((dim, dim), dtype=complex)
    mask = sum(1 << q for q in order)
    for col in range(dim):
        sub_col = sum(((col >> q) & 1) << j for j, q in enumerate(order))
        base = col & ~mask
        for sub_row in range(1 << k):
            row = base | sum(((sub_row >> j) & 1) << q for j, q in enumerate(order))
            out[row, col] = m[sub_row, sub_col]
    return out


def unitary(gates, n):
    u = np.eye(1 << n, dtype=complex)
    for g in gates:
        if g.name() in ("BARRIER", "Measure", "ECHO", "IDLE"):
            continue
        u = embed(g.matrix(True), g.qubits(), n) @ u
    return u


def assert_equal_up_to_phase(a, b, tol=1e-8):
    r, c = np.unravel_index(np.argmax(np.abs(b)), b.shape)
    phase = a[r, c] / b[r, c]
    assert np.max(np.abs(a - phase / abs(phase) * b)) < tol


def haar(dim, rng):
    z = rng.normal(size=(dim, dim)) + 1j * rng.normal(size=(dim, dim))
    q, r = np.linalg.qr(z)
    return q * (np.diag(r) / np.abs(np.diag(r)))


def sample_program(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 2) << t3.T(1).dagger() << t3.RZZ(1, 2, 0.4) << t3.TOFFOLI(0, 1, 2)
    p << t3.CP(2, 0, 0.7).dagger() << t3.RX(1, 0.3).control([0])
    return p


def test_transpile_without_a_chip_keeps_the_unitary(t3):
    p = sample_program(t3)
    want = unitary(p.gate_operations(), 3)
    for level in (0, 1, 2):
        for basis in (["CZ", "H", "U3"], ["U3", "CNOT"], ["RZ", "X1", "CZ"], ["U4", "CZ"]):
            out = t3.transpile(p, [], {}, level, basis)
            gates = out.gate_operations()
            assert {g.name() for g in gates} <= set(basis)
            assert_equal_up_to_phase(want, unitary(gates, 3))
    # Without names the program comes back in the gates the passes leave.
    assert_equal_up_to_phase(want, unitary(t3.transpile(p).gate_operations(), 3))


def test_transpile_onto_a_chip(t3):
    line = [[0, 1], [1, 2], [2, 3]]
    edges = {tuple(sorted(e)) for e in line}
    # A program with one certain outcome: routing must measure the moved qubits.
    p = t3.QProg()
    p << t3.X(0) << t3.CNOT(0, 3) << t3.H(1) << t3.CZ(1, 3) << t3.H(1) << t3.SWAP(2, 0)
    for q in range(4):
        p << t3.measure(q, q)
    qvm = t3.CPUQVM()
    qvm.run(p, 8)
    want = qvm.result().get_counts()
    for level in (0, 1, 2):
        for mapping in ({}, {0: 3, 1: 2, 2: 1, 3: 0}):
            out = t3.transpile(p, chip_topology=line, init_mapping=mapping, optimization_level=level,
                               basic_gates=["CNOT", "U3"])
            gates = out.gate_operations()
            assert {g.name() for g in gates} <= {"CNOT", "U3"}
            assert all(tuple(sorted(g.qubits())) in edges for g in gates if len(g.qubits()) == 2)
            qvm.run(out, 8)
            assert qvm.result().get_counts() == want

    backend = t3.ChipBackend()
    backend.chip_topology = line
    backend.basic_gates = ["RPHI", "CZ"]
    backend.cz_compensation = {(0, 1): (0.1, 0.2), (1, 2): (0.3, -0.1), (2, 3): (0.0, 0.5)}
    out = t3.transpile(p, backend, {}, 1)
    names = [g.name() for g in out.gate_operations()]
    assert set(names) <= {"RPHI", "CZ"} and "RZ" not in names
    assert all(tuple(sorted(g.qubits())) in edges for g in out.gate_operations() if len(g.qubits()) == 2)


def test_transpile_refusals(t3):
    p = sample_program(t3)
    with pytest.raises(RuntimeError, match="h not supported by the basic_gates"):
        t3.transpile(p, [], {}, 1, ["h"])
    with pytest.raises(RuntimeError, match="Cannot convert to the current basic gates"):
        t3.transpile(p, [], {}, 1, ["CZ"])
    with pytest.raises(RuntimeError, match="optimization_level only supports 0,1,2"):
        t3.transpile(p, [], {}, 3, [])
    with pytest.raises(RuntimeError, match="init_mapping has 1 entry but the program has 3 qubits"):
        t3.transpile(p, [[0, 1], [1, 2]], {0: 1}, 1, [])


def test_decompose_haar_unitaries(t3):
    rng = np.random.default_rng(2808)
    for n in (1, 2, 3, 4):
        for basis in (["U3", "CNOT"], ["RZ", "X1", "CZ"], ["RPHI", "RZ", "CZ"]):
            u = haar(1 << n, rng)
            c = t3.decompose(u, [], basis)
            gates = c.gate_operations()
            assert {g.name() for g in gates} <= set(basis)
            assert_equal_up_to_phase(u, unitary(gates, n))
    # Given qubits are sorted; the smallest carries bit 0.
    u = haar(4, rng)
    gates = t3.decompose(u, [3, 1], ["U3", "CZ"]).gate_operations()
    assert {q for g in gates for q in g.qubits()} <= {1, 3}
    assert_equal_up_to_phase(embed(u, [1, 3], 4), unitary(gates, 4))


def test_decompose_programs_and_circuits(t3):
    p = t3.QProg()
    p << t3.H(0) << t3.X(3).control([0, 1, 2]) << t3.measure(3, 0)
    out = t3.decompose(p, ["U3", "CNOT"])
    assert isinstance(out, t3.QProg)
    gates = out.gate_operations()
    assert {g.name() for g in gates} <= {"U3", "CNOT"}
    assert_equal_up_to_phase(unitary(p.gate_operations(), 4), unitary(gates, 4))

    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1) << t3.S(1).dagger() << t3.ISWAP(1, 2) << t3.X(2).control([0, 1])
    d = t3.decompose(c, ["RZ", "X1", "CZ"])
    assert isinstance(d, t3.QCircuit)
    assert {g.name() for g in d.gate_operations()} <= {"RZ", "X1", "CZ"}
    assert_equal_up_to_phase(unitary(c.gate_operations(), 3), unitary(d.gate_operations(), 3))


def test_decompose_refusals(t3):
    with pytest.raises(RuntimeError, match="cz not supported by the basic_gates"):
        t3.decompose(np.eye(2), [], ["cz"])
    with pytest.raises(RuntimeError, match="decompose: The matrix must be a square matrix."):
        t3.decompose(np.zeros((4, 2)), [], ["CZ"])
    with pytest.raises(RuntimeError, match="decompose: Matrix dimension must be a positive power of 2."):
        t3.decompose(np.eye(6), [], ["CZ"])
    with pytest.raises(RuntimeError, match="The number of qubits: 2,but the number corresponding to the matrix is 3"):
        t3.decompose(np.eye(8), [0, 1], ["CZ"])
    with pytest.raises(ValueError):
        t3.decompose(np.zeros((2, 2, 2)), [], ["CZ"])
    with pytest.raises(RuntimeError):
        t3.decompose(np.ones((2, 2)), [], ["U3"])


HOSTILE = textwrap.dedent(
    r"""
    import math
    import numpy as np
    import tavrin3 as t3

    p = t3.QProg()
    p << t3.H(0) << t3.CNOT(0, 1) << t3.measure(1, 0)
    c = t3.QCircuit()
    c << t3.H(0) << t3.CNOT(0, 1)
    calls = [
        lambda: t3.transpile(p, [[0, 2**31 - 1]], {}, 1, []),
        lambda: t3.transpile(p, [[-1, 0]], {}, 1, []),
        lambda: t3.transpile(p, [[0]], {}, 1, []),
        lambda: t3.transpile(p, [[0, 1, 2]], {}, 1, []),
        lambda: t3.transpile(p, [[0, 0]], {}, 1, []),
        lambda: t3.transpile(p, [[0, 1]], {0: 0, 1: 0}, 1, []),
        lambda: t3.transpile(p, [[0, 1]], {-5: 0, 1: 1}, 1, []),
        lambda: t3.transpile(p, [], {}, -1, ["CZ", "U3"]),
        lambda: t3.transpile(p, [], {}, 2**31 - 1, []),
        lambda: t3.transpile(p, [], {}, 1, [""] * 1000),
        lambda: t3.transpile(p, [], {}, 1, ["BARRIER", "Measure"]),
        lambda: t3.transpile(t3.QProg(), [], {}, 2, ["CZ", "U3"]),
        lambda: t3.transpile(p, t3.ChipBackend(), {}, 1),
        lambda: t3.transpile(p, t3.ChipBackend(), {0: 7}, 1),
        lambda: t3.decompose(np.full((2, 2), math.nan), [], ["U3"]),
        lambda: t3.decompose(np.full((4, 4), math.inf), [], ["U3"]),
        lambda: t3.decompose(np.eye(4), [0, 0], ["U3", "CZ"]),
        lambda: t3.decompose(np.eye(4), [2**40, 1], ["U3", "CZ"]),
        lambda: t3.decompose(np.eye(1), [], ["U3"]),
        lambda: t3.decompose(np.zeros((0, 0)), [], ["U3"]),
        lambda: t3.decompose(np.eye(2), [], []),
        lambda: t3.decompose(t3.QProg(), []),
        lambda: t3.decompose(c, ["BARRIER"]),
        lambda: t3.decompose(p, ["ECHO", "IDLE"]),
    ]
    for call in calls:
        try:
            call()
        except Exception:
            pass
    print("survived")
    """
)


def test_hostile_arguments_raise_in_a_child():
    proc = subprocess.run([sys.executable, "-c", HOSTILE], capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert "survived" in proc.stdout


def controlled_circuit_with_barriers(t3, first_barrier=(0, 1)):
    c = t3.QCircuit()
    c << t3.H(0) << t3.BARRIER(list(first_barrier)) << t3.CNOT(0, 1) << t3.RX(1, 0.3) << t3.BARRIER([1]) \
        << t3.RY(0, 0.7)
    return c.control([2])


def barrier_programs(t3, first_barrier=(0, 1)):
    """The controlled circuit after H(2), flattened (each barrier carrying the
    control) and whole."""
    c = controlled_circuit_with_barriers(t3, first_barrier)
    flattened = t3.QProg()
    flattened << t3.H(2)
    for g in c.gate_operations(False):
        flattened << g
    whole = t3.QProg()
    whole << t3.H(2) << c
    return {"flattened": flattened, "as a circuit": whole}


def test_barriers_of_a_controlled_circuit_pass_every_level_without_a_basis(t3):
    """Flattening gives a controlled circuit's barriers its controls; such a
    barrier still acts as nothing, and without basic gates transpile keeps it
    as it is, whatever its width."""
    programs = barrier_programs(t3)
    flattened = programs["flattened"]
    assert [g.control_qubits() for g in flattened.gate_operations() if g.name() == "BARRIER"] == [[2], [2]]
    want = unitary(flattened.gate_operations(), 3)
    entries = {"level %d" % level: (lambda prog, level=level: t3.transpile(prog, [], {}, level, []))
               for level in (0, 1, 2)}
    entries["decompose"] = lambda prog: t3.decompose(prog, [])
    entries["chip form"] = lambda prog: t3.transpile(prog, triangle_backend(t3, []), {}, 1)
    for what, prog in programs.items():
        for entry, run in entries.items():
            gates = run(prog).gate_operations()
            assert_equal_up_to_phase(unitary(gates, 3), want)
            assert [(g.control_qubits(), g.target_qubits()) for g in gates if g.name() == "BARRIER"] == [
                ([2], [0, 1]), ([2], [1])], (what, entry)


BARRIER_ENTRIES = {
    "transpile, level 0": lambda t3, prog, basis: t3.transpile(prog, [], {}, 0, basis),
    "transpile, level 1": lambda t3, prog, basis: t3.transpile(prog, [], {}, 1, basis),
    "transpile, level 2": lambda t3, prog, basis: t3.transpile(prog, [], {}, 2, basis),
    "decompose": lambda t3, prog, basis: t3.decompose(prog, basis),
    "chip form": lambda t3, prog, basis: t3.transpile(prog, triangle_backend(t3, basis), {}, 1),
}


def triangle_backend(t3, basis):
    """Three coupled qubits: routing needs no SWAP and keeps the barriers."""
    backend = t3.ChipBackend()
    backend.chip_topology = [[0, 1], [1, 2], [0, 2]]
    backend.basic_gates = basis
    return backend


@pytest.mark.parametrize("entry", list(BARRIER_ENTRIES))
def test_controlled_barriers_with_a_basis_stay_or_are_refused_by_their_width(t3, entry):
    """With basic gates every gate's controls are normalised first: a barrier
    of one control and one target stays a controlled barrier, one on three
    qubits in all is refused like any other gate that wide."""
    run = BARRIER_ENTRIES[entry]
    bases = [["RPHI", "CZ"]] if entry == "chip form" else [["U3", "CNOT"], ["RX", "RY", "RZ", "CZ"]]
    for basis in bases:
        for what, prog in barrier_programs(t3, (0,)).items():
            out = run(t3, prog, basis)
            gates = out.gate_operations()
            barriers = [(g.control_qubits(), g.target_qubits()) for g in gates if g.name() == "BARRIER"]
            if entry == "chip form":  # the qubits are placed anew
                assert [(len(c), len(t)) for c, t in barriers] == [(1, 1), (1, 1)], (what, barriers)
                continue
            assert barriers == [([2], [0]), ([2], [1])], (what, basis)
            assert "CONTROL q[2]\nBARRIER q[0]\nENDCONTROL\n" in out.kestalir()
            assert_equal_up_to_phase(unitary(gates, 3), unitary(prog.gate_operations(), 3))
            assert {g.name() for g in gates} <= set(basis) | {"BARRIER"}, what
        for what, prog in barrier_programs(t3, (0, 1)).items():
            with pytest.raises(RuntimeError) as info:
                run(t3, prog, basis)
            assert str(info.value) == "BasicTranslationPass only supports one and two qubit gates.", what


MAPPING_SIZE = "Error: init_mapping.size() != prog.qubits_num()"

QUIET_REFUSALS = textwrap.dedent(
    """
    import tavrin3 as t3

    repeated = t3.QProg()
    repeated << t3.H(0) << t3.CNOT(1, 1)
    pair = t3.QProg()
    pair << t3.CNOT(0, 1)
    backend = t3.ChipBackend()
    backend.chip_topology = [[0, 1], [1, 2]]
    backend.basic_gates = ["RPHI", "CZ"]
    unknown_backend = t3.ChipBackend()
    unknown_backend.chip_topology = [[0, 1], [1, 2]]
    unknown_backend.basic_gates = ["RPHI", "FOO"]
    uses = [
        ("repeated, transpile", lambda: t3.transpile(repeated, [], {}, 2)),
        ("repeated, transpile to a basis", lambda: t3.transpile(repeated, [], {}, 1, ["U3", "CNOT"])),
        ("repeated, transpile onto a chip", lambda: t3.transpile(repeated, backend, {}, 1)),
        ("repeated, decompose", lambda: t3.decompose(repeated, ["U3", "CNOT"])),
        ("size, main form", lambda: t3.transpile(pair, [[0, 1], [1, 2]], {0: 1})),
        ("size, main form without a chip", lambda: t3.transpile(pair, [], {0: 0, 1: 1, 2: 2})),
        ("size, chip form", lambda: t3.transpile(pair, backend, {0: 1, 1: 2, 2: 0}, 1)),
        ("name", lambda: t3.transpile(pair, [], {}, 1, ["h"])),
        # The names are looked up before the gates are read.
        ("name before the gates, transpile", lambda: t3.transpile(repeated, [], {}, 1, ["FOO"])),
        ("name before the gates, transpile at level 2", lambda: t3.transpile(repeated, [], {}, 2, ["CZ", "FOO"])),
        ("name before the gates, decompose", lambda: t3.decompose(repeated, ["FOO"])),
        ("name before the gates, chip form", lambda: t3.transpile(repeated, unknown_backend, {}, 1)),
    ]
    for what, use in uses:
        try:
            use()
            print(what + "|accepted")
        except RuntimeError as e:
            print(what + "|" + str(e))
    """
)


def test_refusals_start_with_their_own_text_and_write_nothing_to_standard_error():
    proc = subprocess.run([sys.executable, "-c", QUIET_REFUSALS], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr[-2000:]
    assert proc.stderr == ""
    got = dict(line.split("|", 1) for line in proc.stdout.splitlines())
    for what, text in got.items():
        if what.startswith("repeated"):
            assert text.startswith("Repeated qubit positions found. Gate CNOT: qubit 1 "), (what, text)
        elif what.startswith("size"):
            assert text.startswith(MAPPING_SIZE + ". init_mapping has "), (what, text)
        elif what.startswith("name before the gates"):
            assert text == "FOO not supported by the basic_gates", (what, text)
        else:
            assert text == "h not supported by the basic_gates", (what, text)
    assert len(got) == 12


def test_the_machine_runs_barriers_of_a_controlled_circuit_below_and_above_its_transpiling_size(t3):
    # Gates on one or two qubits, which the machine transpiles from 11 qubits up.
    c = t3.QCircuit()
    c << t3.H(0) << t3.BARRIER([0, 1]) << t3.RX(1, 0.3) << t3.BARRIER([1]) << t3.RY(0, 0.7)
    c = c.control([2])
    for n in (10, 11):
        with_barriers, without = t3.QProg(), t3.QProg()
        for q in range(2, n):
            with_barriers << t3.H(q)
            without << t3.H(q)
        for g in c.gate_operations(False):
            with_barriers << g
            if g.name() != "BARRIER":
                without << g
        amplitudes = []
        for prog in (with_barriers, without):
            qvm = t3.CPUQVM()
            qvm.run(prog, 1)
            amplitudes.append(np.array(qvm.result().get_state_vector()))
        assert np.max(np.abs(amplitudes[0] - amplitudes[1])) < 1e-9, n
