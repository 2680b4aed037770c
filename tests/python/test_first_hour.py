"""What the README, docs/ and help() tell a new user, tried as that user would.

Each claim here is one a user relies on in a first hour; if the behaviour
changes, the text that describes it has to change with it.
"""

import itertools
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from child_process import run_child

ROOT = Path(__file__).resolve().parents[2]


def counts_of(t3, prog, shots, model=None):
    qvm = t3.CPUQVM()
    if model is None:
        qvm.run(prog, shots)
    else:
        qvm.run(prog, shots, model)
    return qvm.result().get_counts()


# ---- noise: Pauli maps are weights ----

@pytest.mark.parametrize(
    "ops, low, high",
    [
        ({"X": 0.1}, 1.0, 1.0),  # one outcome named: it always happens
        ({"X": 0.1, "I": 0.9}, 0.085, 0.115),
        ({"X": 1.0, "I": 9.0}, 0.085, 0.115),  # weights, not probabilities
    ],
)
def test_pauli_maps_are_divided_by_their_sum(t3, ops, low, high):
    prog = t3.QProg()
    prog << t3.I(0) << t3.measure(0, 0)
    model = t3.NoiseModel()
    model.add_all_qubit_quantum_error(t3.QuantumError(ops), t3.GateType.I_GATE)
    shots = 20000
    flips = counts_of(t3, prog, shots, model).get("1", 0) / shots
    assert low <= flips <= high


def test_quantum_error_help_gives_the_map_a_user_means(t3):
    doc = t3.QuantumError.__doc__
    assert 'QuantumError({"X": 0.1})' in doc and '{"X": 0.1, "I": 0.9}' in doc


# ---- counts without measurements ----

@pytest.mark.parametrize(
    "text, noise, expected",
    [
        ("QINIT 1\nCREG 1\nQWHILE c[0]\nH q[0]\nQENDWHILE\n", None, {"": 50}),
        ("QINIT 1\nCREG 1\nQIF c[0]\nH q[0]\nQENDIF\n", None, {"": 50}),
        ("QINIT 1\nCREG 1\nH q[0]\n", None, {}),  # sampled once: nothing counted
        ("QINIT 1\nCREG 1\nH q[0]\n", "gate error", {"": 50}),  # shot by shot under noise
        ("QINIT 1\nCREG 1\nH q[0]\n", "read-out table", {"": 50}),
        # condition bits beyond CREG are not checked
        ("QINIT 1\nCREG 1\nQIF c[5]\nH q[0]\nQENDIF\n", None, {"": 50}),
    ],
)
def test_counts_without_a_measurement(t3, text, noise, expected):
    model = None
    if noise is not None:
        model = t3.NoiseModel()
        if noise == "gate error":
            model.add_all_qubit_quantum_error(t3.pauli_x_error(0.1), t3.GateType.H_GATE)
        else:
            model.add_all_qubit_read_out_error([[0.9, 0.1], [0.1, 0.9]])
    assert counts_of(t3, t3.QProg(text), 50, model) == expected


# ---- probabilities after shots ----

def test_probabilities_after_shots_cover_every_counted_outcome(t3):
    prog = t3.QProg()
    prog << t3.H(0) << t3.X(1) << t3.measure(0, 0) << t3.measure(1, 1)
    qvm = t3.CPUQVM()
    qvm.run(prog, 1000)
    result = qvm.result()
    counts = result.get_counts()
    assert set(counts) <= {"10", "11"}
    whole = [counts.get(format(i, "02b"), 0) / 1000 for i in range(4)]
    for qubits in ([], [0], [1], [1, 0]):
        assert result.get_prob_list(qubits) == pytest.approx(whole)
        assert set(result.get_prob_dict(qubits)) == set(counts)


# ---- evolve needs a state ----

EVOLVE_WITHOUT_STATE = """
    import json
    import tavrin3 as t3
    circuit = t3.QCircuit()
    circuit << t3.H(0)
    texts = []
    for call in (lambda m: m.evolve(circuit), lambda m: m.evolve(circuit, [1, 0])):
        try:
            call(t3.CPUQVM())
            texts.append(None)
        except RuntimeError as e:
            texts.append(str(e))
    print(json.dumps(texts))
"""


def test_evolve_on_a_new_machine_says_how_to_give_it_a_state():
    texts = run_child(EVOLVE_WITHOUT_STATE)
    starts = ["the state of 0 qubits is not initialised", "evolve needs 0 amplitudes, not 2."]
    assert len(texts) == len(starts)
    for text, start in zip(texts, starts):
        assert text is not None and text.startswith(start)
        assert "init_state" in text[len(start):] and "run" in text[len(start):]


@pytest.mark.parametrize("prepare", ["init_state", "run"])
def test_evolve_continues_from_the_state_it_was_given(t3, prepare):
    qvm = t3.CPUQVM()
    if prepare == "init_state":
        qvm.init_state([1, 0, 0, 0])
    else:
        prog = t3.QProg()
        prog << t3.I(0) << t3.I(1)
        qvm.run(prog, 1)
    circuit = t3.QCircuit()
    circuit << t3.H(0) << t3.CNOT(0, 1)
    s = 1 / np.sqrt(2)
    assert np.allclose(qvm.evolve(circuit), [s, 0, 0, s])


def test_evolve_help_names_the_ways_to_a_state(t3):
    assert "init_state" in t3.CPUQVM.evolve.__doc__


# ---- pictures ----

def lines_of(picture, label):
    return [line for line in str(picture).splitlines() if line.startswith(label)]


def test_a_programs_picture_is_not_relayered(t3):
    prog = t3.QProg()
    prog << t3.CNOT(0, 3) << t3.RY(2, 0.3)
    circuit = t3.QCircuit()
    circuit << t3.CNOT(0, 3) << t3.RY(2, 0.3)
    # In the program the RY box touches the CNOT's line; the circuit puts a column between.
    assert "┼┤RY(" in lines_of(prog, "q_2")[0]
    assert "┼┤RY(" not in lines_of(circuit, "q_2")[0] and " ┤RY(" in lines_of(circuit, "q_2")[0]


def test_swap_like_gates_are_drawn_alike(t3):
    pictures = set()
    for gate in (t3.SWAP, t3.ISWAP, t3.SQISWAP):
        prog = t3.QProg()
        prog << gate(0, 1)
        pictures.add(str(prog))
    assert len(pictures) == 1


# ---- decompose's matrix ----

@pytest.mark.parametrize(
    "unitary, shape",
    [
        (np.eye(4), (1, 1)),
        (np.eye(8), (1, 1)),
        (np.kron(np.eye(2), [[0, 1], [1, 0]]), (2, 2)),  # X on qubit 0 only
        (np.kron([[0, 1], [1, 0]], np.eye(2)), (4, 4)),  # X on qubit 1
    ],
)
def test_decomposed_matrix_covers_the_qubits_the_gates_use(t3, unitary, shape):
    matrix = t3.decompose(unitary, [], ["U3", "CZ"]).matrix()
    assert matrix.shape == shape
    n = shape[0]
    # Up to a global phase, it is the unitary restricted to those qubits.
    block = unitary[:n, :n]
    phase = np.vdot(block.reshape(-1), matrix.reshape(-1))
    assert abs(abs(phase) - n) < 1e-9


# ---- KestalIR subtraction ----

@pytest.mark.parametrize(
    "angle, reads",
    [("(PI - 1)", True), ("(PI- 1)", True), ("(PI-1)", False), ("(PI -1)", False)],
)
def test_kestalir_subtraction_needs_a_blank_before_a_digit(angle, reads):
    code = f"""
        import json
        import tavrin3 as t3
        try:
            prog = t3.QProg("QINIT 1\\nCREG 1\\nRX q[0],{angle}\\n")
            print(json.dumps(prog.gate_operations()[0].parameters()[0]))
        except RuntimeError:
            print(json.dumps(None))
    """
    angle_read = run_child(code)
    if reads:
        assert angle_read == pytest.approx(np.pi - 1)
    else:
        assert angle_read is None


# ---- a program for a chip ----

def permutation_matrix(perm):
    n = len(perm)
    p = np.zeros((1 << n, 1 << n))
    for i in range(1 << n):
        p[sum(((i >> q) & 1) << perm[q] for q in range(n)), i] = 1
    return p


@pytest.mark.parametrize("level", [0, 1, 2])
def test_a_chip_program_equals_its_input_up_to_layout_and_z_phases(t3, level):
    rng = np.random.default_rng(2026 + level)
    circuit = t3.QCircuit()
    for _ in range(10):
        a, b = (int(q) for q in rng.choice(3, 2, replace=False))
        circuit << t3.RY(a, float(rng.uniform(0, 3))) << t3.RZ(b, float(rng.uniform(0, 3)))
        circuit << t3.CNOT(a, b) << t3.H(b)
    backend = t3.ChipBackend()
    backend.chip_topology = [[0, 1], [1, 2]]
    backend.basic_gates = ["RPHI", "CZ"]
    native = t3.transpile(t3.QProg(circuit), backend, {0: 0, 1: 1, 2: 2}, level)
    assert {g.name() for g in native.gate_operations()} <= {"RPHI", "CZ"}
    written = t3.QCircuit()
    for gate in native.gate_operations():
        written << gate
    v, u = written.matrix(), circuit.matrix()

    def fit(perm):
        d = v @ (permutation_matrix(perm) @ u).conj().T
        return np.abs(d - np.diag(np.diag(d))).max(), np.diag(d)

    off, diagonal = min((fit(perm) for perm in itertools.permutations(range(3))), key=lambda f: f[0])
    assert off < 1e-9
    # The diagonal is a global phase times one phase per qubit.
    per_qubit = [diagonal[1 << q] / diagonal[0] for q in range(3)]
    product = [diagonal[0] * np.prod([per_qubit[q] for q in range(3) if i >> q & 1]) for i in range(8)]
    assert np.allclose(product, diagonal, atol=1e-9)


# ---- the examples in README.md and docs/chip.md run ----

def python_blocks(path, start=None, end=None):
    text = path.read_text(encoding="utf-8")
    if start is not None:
        text = text[text.index(start):text.index(end)]
    return "\n".join(re.findall(r"```python\n(.*?)```", text, re.S))


@pytest.mark.parametrize(
    "path, start, end, expected",
    [
        ("README.md", "## Python usage", "## What it does not do", ["[0.500075946127414, -1.0]", "-1.0"]),
        ("docs/chip.md", None, None, ['[{"RPhi":[1,90.0,180.0,0]},{"CZ":[1,2,30]},{"Measure":[[2,1],80]}]', "80"]),
    ],
)
def test_documented_examples_run(path, start, end, expected):
    code = python_blocks(ROOT / path, start, end)
    assert code
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr[-2000:]
    lines = proc.stdout.splitlines()
    for line in expected:
        assert line in lines


# ---- setup.sh checks the interpreter before it installs anything ----

def stub(directory, name, body):
    path = directory / name
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(0o755)
    return path


@pytest.fixture
def apt_stubs(tmp_path):
    """A folder of stand-ins that record every apt call instead of making it."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    log = tmp_path / "apt.log"
    for tool in ("apt-get", "sudo"):
        stub(bin_dir, tool, f'echo "{tool} $*" >> "{log}"')
    stub(bin_dir, "apt-cache", f'echo "apt-cache $*" >> "{log}"\necho "  Candidate: 3.9.2-1"')
    stub(bin_dir, "id", "echo 0")
    stub(bin_dir, "old-python", 'echo "3.10"')
    return bin_dir, log


def run_setup(env):
    return subprocess.run(["/bin/bash", str(ROOT / "scripts" / "setup.sh")], capture_output=True, text=True,
                          timeout=120, env=env, stdin=subprocess.DEVNULL)


@pytest.mark.parametrize(
    "case, message",
    [
        ("old interpreter", "PYTHON=old-python is Python 3.10; Tavrin3 needs Python 3.11 or newer"),
        ("missing interpreter", "PYTHON=python3.99 is not on the path; Tavrin3 needs Python 3.11 or newer"),
        ("old environment", "is Python 3.10; Tavrin3 needs Python 3.11 or newer"),
        ("bare machine, old package", "apt-get would install Python 3.9.2-1; Tavrin3 needs Python 3.11 or newer"),
    ],
)
def test_setup_refuses_an_old_python_before_installing(apt_stubs, tmp_path, case, message):
    bin_dir, log = apt_stubs
    env = {"HOME": str(tmp_path), "TAVRIN_VENV": str(tmp_path / "venv"),
           "PATH": f"{bin_dir}:{os.environ['PATH']}"}
    if case == "old interpreter":
        env["PYTHON"] = "old-python"
    elif case == "missing interpreter":
        env["PYTHON"] = "python3.99"
    elif case == "old environment":
        (tmp_path / "venv" / "bin").mkdir(parents=True)
        stub(tmp_path / "venv" / "bin", "python", 'echo "3.10"')
        env["PYTHON"] = sys.executable
    else:
        # No python3 on the path: only the stand-ins and the few tools the script uses.
        for tool in ("dirname", "sed"):
            os.symlink(shutil.which(tool), bin_dir / tool)
        env["PATH"] = str(bin_dir)
    proc = run_setup(env)
    assert proc.returncode == 1
    assert message in proc.stderr
    calls = log.read_text().splitlines() if log.exists() else []
    assert not any("install" in call for call in calls), calls
