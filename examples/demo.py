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


if __name__ == "__main__":
    show_gates()
