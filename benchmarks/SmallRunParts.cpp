// The parts of a small run, repeated a fixed number of times so that an
// instruction counter (callgrind) can tell them apart where wall-clock time
// scatters too much: the prepass benchmark's small-gate circuits (4: Trotter
// ring, 5: U3 + CNOT layers), one part per process.
//
//   tavrin3_small_run_parts QUBITS double|float CIRCUIT PART REPEATS
//
// PART: run (one shot, pre-pass included), plain (the run without the
// pre-pass), evolve (from |0..0>, the gates one by one), apply (the planned
// road alone, planned outside the repeats), transpile (the transpiler alone).
// What a run spends beyond its transpiler and its road (the program's copy,
// the road's planning, the result) is run - transpile - apply. Every part runs
// once before the repeats, so the difference of two repeat counts is the
// parts' own cost: see benchmarks/README.md, "Small sizes by instruction counts".

#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Transpiler/Transpiler.h"

#include "MachineCircuits.h"

namespace {

using namespace Tavrin3;
using namespace Tavrin3::BenchCircuits;

std::vector<QGate> transpiled_gates(const QProg& prog)
{
    TranspiledGates t = Transpiler().transpile_gates(QProg(prog), 2);
    return take_gates_with_phase(t, 0);
}

template <class T>
int repeat(const QProg& prog, const std::string& part, int repeats)
{
    const uint64_t n = prog.qubits_num();
    QCircuit circuit;
    for (const QGate& gate : prog.gate_operations(false))
        circuit << gate;
    const std::vector<QGate> gates = transpiled_gates(prog);
    const BlockRoad road(gates, 4, n, sizeof(std::complex<T>));
    CPUQVM<T> qvm;
    const auto once = [&]() -> bool {
        if (part == "run" || part == "plain") {
            qvm.set_block_prepass(part == "run");
            qvm.run(prog, 1);
        } else if (part == "evolve" || part == "apply") {
            qvm.state().set_qubits_num(n);
            qvm.state().init_state();
            if (part == "evolve")
                qvm.evolve(circuit);
            else
                road.apply(qvm);
        } else if (part == "transpile") {
            TranspiledGates t = Transpiler().transpile_gates(QProg(prog), 2);
            return !t.gates.empty();
        } else {
            return false;
        }
        return true;
    };
    for (int i = 0; i <= repeats; ++i)
        if (!once()) {
            std::fprintf(stderr, "unknown part '%s'\n", part.c_str());
            return 2;
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s QUBITS double|float CIRCUIT(4|5) PART REPEATS\n", argv[0]);
        return 2;
    }
    const auto n = static_cast<uint64_t>(std::strtoull(argv[1], nullptr, 10));
    const std::string precision = argv[2];
    const int circuit = std::atoi(argv[3]);
    const int repeats = std::atoi(argv[5]);
    if (n < 2 || n > 24 || (circuit != 4 && circuit != 5) || repeats < 0 ||
        (precision != "double" && precision != "float")) {
        std::fprintf(stderr, "usage: %s QUBITS(2-24) double|float CIRCUIT(4|5) PART REPEATS\n", argv[0]);
        return 2;
    }
    const QProg prog = circuit == 4 ? trotter_ring_program(n) : u3_cnot_program(n, 3000 + n);
    return precision == "double" ? repeat<double>(prog, argv[4], repeats) : repeat<float>(prog, argv[4], repeats);
}
