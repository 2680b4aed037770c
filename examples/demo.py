"""A tour of what Tavrin3 can do so far.

Run it with ./scripts/demo.sh, which installs the package first.
"""

import tavrin3 as t3


def show_gates():
    print("== Gates")
    gates = [
        t3.H(0),
        t3.RX(1, 0.25),
        t3.U3(2, 0.1, 0.2, 0.3),
        t3.CNOT(0, 1),
        t3.TOFFOLI(0, 1, 2),
        t3.create_gate("CRZ", [0, 1], [0.5]),
    ]
    for gate in gates:
        print(" ", gate)
    rx = t3.RX(1, 0.25)
    print("  adjoint and controlled:", rx.dagger().control([3, 4]))


def show_machine():
    print("== State-vector machine")
    qvm = t3.CPUQVM()

    bell = t3.QProg()
    bell << t3.H(0) << t3.CNOT(0, 1) << t3.measure(0, 0) << t3.measure(1, 1)
    qvm.run(bell, 1000)
    print("  Bell state, 1000 shots:", dict(sorted(qvm.result().get_counts().items())))

    # X on qubit 0 is followed by a 10% bit flip; qubit 1 is read out wrongly 20% of the time.
    model = t3.NoiseModel()
    model.add_all_qubit_quantum_error(t3.pauli_x_error(0.1), t3.GateType.X_GATE)
    model.add_read_out_error([[0.8, 0.2], [0.2, 0.8]], 1)
    noisy = t3.QProg()
    noisy << t3.X(0) << t3.measure(0, 0) << t3.measure(1, 1)
    qvm.run(noisy, 1000, model)
    print("  noisy X(0), 1000 shots:", dict(sorted(qvm.result().get_counts().items())))

    circuit = t3.QCircuit()
    circuit << t3.H(0) << t3.CNOT(0, 1)
    print("  unitary of H(0), CNOT(0, 1):")
    print(circuit.matrix().round(3))


def show_writers():
    print("== KestalIR text, pictures and the chip instruction list")
    inner = t3.QCircuit()
    inner << t3.H(0) << t3.S(1)
    prog = t3.QProg()
    prog << inner.dagger().control([2]) << t3.measure(0, 0)
    print(prog.kestalir(4), end="")
    print("  depth", prog.depth(), "gates", prog.count_ops())
    print(prog)

    chip = t3.ChipBackend()
    chip.rphi_duration, chip.cz_duration, chip.echo_duration = 30, 50, 20
    native = t3.QProg()
    native << t3.RPHI(0, 3.141592653589793, 1.5707963267948966) << t3.CZ(0, 1) << t3.measure(1, 0)
    print("  instructions:", native.to_instruction(chip))


if __name__ == "__main__":
    show_gates()
    show_machine()
    show_writers()
