// The machine's pre-pass above 10 qubits (the transpiler at level 2 without a
// chip, then grouping into blocks of at most four qubits) against the whole
// run it belongs to, on the machine benchmark's random circuits and on a
// layered ansatz (an RY and an RZ on every qubit, then a CNOT ladder), and
// at 16 qubits on the machine benchmark's other two circuits (the quantum
// Fourier transform and the circuit of cheap gates).
//
// Arguments: {circuit 0 = random / 1 = ansatz / 2 = qft / 3 = cheap, qubit
// count}. Transpile is the
// transpiler alone, Prepass the transpiler and the planning of the blocks
// (grouping, block matrices, the way of each block) for a state in double
// (Prepass/float: in float, on the 16-qubit circuits), Run the whole run in
// double with the pre-pass (one shot); Plain the run without it.
// Apply and Gates time the state's evolution alone, in both precisions, on
// the 16-qubit circuits: the planned road (planned once, outside the loop)
// against the program's own gates one by one; what the road saves there is
// what it has to repay the pre-pass with. PlanAndApply does both in turn.
//
// Road/{double,float} and Evolve/{double,float} compare, at 11 to 16 qubits,
// a whole run (one shot, the pre-pass included) with evolve from |0..0> (the
// gates one by one) on circuits of many small gates, where the pre-pass weighs
// most: circuit 4 = a Trotter ring (40 steps of CNOT-RZ-CNOT on every edge of
// a ring, then RX on every qubit), 5 = random layers of U3 on every qubit and
// CNOTs on random pairs. On the same circuits, Transpile and Apply/{double,
// float} split the run: the transpiler alone, and the planned road alone
// (planned outside the loop); Plain is the run in double without the
// pre-pass. Where Apply alone comes near Evolve, no transpiler could make
// the run as cheap as evolve.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Transpiler/Transpiler.h"

#include "MachineCircuits.h"

namespace {

using namespace Tavrin3;
using namespace Tavrin3::BenchCircuits;

QProg program(const benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(1));
    switch (state.range(0)) {
    case 1: return ansatz_program(n, 2000 + n);
    case 2: return qft_program(n);
    case 3: return cheap_program(n, 2000 + n);
    case 4: return trotter_ring_program(n);
    case 5: return u3_cnot_program(n, 3000 + n);
    default: return random_program(n, 1000 + n);
    }
}

void Transpile(benchmark::State& state)
{
    const QProg prog = program(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(Transpiler().transpile_with_phase(prog, {}, {}, 2, {}));
    state.counters["gates"] = static_cast<double>(prog.gate_operations().size());
    state.counters["after"] =
        static_cast<double>(Transpiler().transpile(prog, {}, {}, 2, {}).gate_operations().size());
}

/// The program's gates as run takes them: the program given over to the
/// transpiler, the phase gate first, then the transpiled gates.
std::vector<QGate> planned_gates(QProg prog)
{
    TranspiledGates t = Transpiler().transpile_gates(std::move(prog), 2);
    return take_gates_with_phase(t, 0);
}

template <class T>
void Prepass(benchmark::State& state)
{
    const QProg prog = program(state);
    // What run does before it touches the state: check that the program can
    // take the road, transpile, then plan the blocks. The copy of the program
    // that run takes by value (on either road) is made outside the timing.
    for (auto _ : state) {
        state.PauseTiming();
        QProg copy = prog;
        state.ResumeTiming();
        benchmark::DoNotOptimize(block_prepass_applies(copy, NoiseModel()));
        std::vector<QGate> gates = planned_gates(std::move(copy));
        benchmark::DoNotOptimize(BlockRoad(std::move(gates), 4, prog.qubits_num(), sizeof(std::complex<T>)));
    }
}

void Run(benchmark::State& state, bool prepass)
{
    const QProg prog = program(state);
    CPUQVM<double> qvm;
    qvm.set_block_prepass(prepass);
    for (auto _ : state) {
        qvm.run(prog, 1);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
}

/// The evolution alone: the state restarts and takes the planned road (road)
/// or the program's gates one by one.
template <class T>
void Evolve(benchmark::State& state, bool road)
{
    const QProg prog = program(state);
    const uint64_t n = prog.qubits_num();
    const BlockRoad planned(planned_gates(prog), 4, n,
                            sizeof(std::complex<T>));
    const std::vector<QGate> gates = prog.gate_operations(false);
    CPUQVM<T> qvm;
    for (auto _ : state) {
        qvm.state().set_qubits_num(n);
        qvm.state().init_state();
        if (road)
            planned.apply(qvm);
        else
            for (const QGate& gate : gates)
                qvm.process_gate(gate);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
}

/// The pre-pass and the evolution one after the other, without the rest of
/// run: beside Prepass and Apply, what the pre-pass costs the evolution after it.
void PlanAndApply(benchmark::State& state)
{
    const QProg prog = program(state);
    const uint64_t n = prog.qubits_num();
    CPUQVM<double> qvm;
    for (auto _ : state) {
        const BlockRoad planned(planned_gates(prog), 4, n,
                                sizeof(std::complex<double>));
        qvm.state().set_qubits_num(n);
        qvm.state().init_state();
        planned.apply(qvm);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
}
BENCHMARK(PlanAndApply)->Args({3, 16})->Args({0, 16})->Unit(benchmark::kMillisecond);

void ApplyDouble(benchmark::State& state) { Evolve<double>(state, true); }
void GatesDouble(benchmark::State& state) { Evolve<double>(state, false); }
void ApplyFloat(benchmark::State& state) { Evolve<float>(state, true); }
void GatesFloat(benchmark::State& state) { Evolve<float>(state, false); }

void RunWithPrepass(benchmark::State& state) { Run(state, true); }
void RunPlain(benchmark::State& state) { Run(state, false); }

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {12, 16, 20})
        b->Args({0, n});
    b->Args({1, 12})->Args({1, 16})->Args({1, 20});
    b->Args({2, 16})->Args({3, 16});
    b->Unit(benchmark::kMillisecond);
}

void PrepassDouble(benchmark::State& state) { Prepass<double>(state); }
void PrepassFloat(benchmark::State& state) { Prepass<float>(state); }

BENCHMARK(Transpile)->Apply(Sizes);
BENCHMARK(PrepassDouble)->Name("Prepass")->Apply(Sizes);
BENCHMARK(RunWithPrepass)->Name("Run")->Apply(Sizes);
BENCHMARK(RunPlain)->Name("Plain")->Apply(Sizes);

void Circuits16(benchmark::internal::Benchmark* b)
{
    for (int circuit : {0, 2, 3})
        b->Args({circuit, 16});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(PrepassFloat)->Name("Prepass/float")->Apply(Circuits16);
BENCHMARK(ApplyDouble)->Name("Apply/double")->Apply(Circuits16);
BENCHMARK(GatesDouble)->Name("Gates/double")->Apply(Circuits16);
BENCHMARK(ApplyFloat)->Name("Apply/float")->Apply(Circuits16);
BENCHMARK(GatesFloat)->Name("Gates/float")->Apply(Circuits16);

/// A whole run with the pre-pass, one shot.
template <class T>
void RoadRun(benchmark::State& state)
{
    const QProg prog = program(state);
    CPUQVM<T> qvm;
    for (auto _ : state) {
        qvm.run(prog, 1);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
}

/// evolve from |0..0>: below its own threshold, the circuit's gates one by one.
template <class T>
void EvolveFromZero(benchmark::State& state)
{
    const QProg prog = program(state);
    QCircuit circuit;
    for (const QGate& gate : prog.gate_operations(false))
        circuit << gate;
    const uint64_t n = prog.qubits_num();
    CPUQVM<T> qvm;
    for (auto _ : state) {
        qvm.state().set_qubits_num(n);
        qvm.state().init_state();
        benchmark::DoNotOptimize(qvm.evolve(circuit).data());
    }
}

void SmallGateSizes(benchmark::internal::Benchmark* b)
{
    for (int circuit : {4, 5})
        for (int n = 11; n <= 16; ++n)
            b->Args({circuit, n});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(RoadRun<double>)->Name("Road/double")->Apply(SmallGateSizes);
BENCHMARK(Transpile)->Apply(SmallGateSizes);
BENCHMARK(RunPlain)->Name("Plain")->Apply(SmallGateSizes);
BENCHMARK(ApplyDouble)->Name("Apply/double")->Apply(SmallGateSizes);
BENCHMARK(ApplyFloat)->Name("Apply/float")->Apply(SmallGateSizes);
BENCHMARK(EvolveFromZero<double>)->Name("Evolve/double")->Apply(SmallGateSizes);
BENCHMARK(RoadRun<float>)->Name("Road/float")->Apply(SmallGateSizes);
BENCHMARK(EvolveFromZero<float>)->Name("Evolve/float")->Apply(SmallGateSizes);

} // namespace

BENCHMARK_MAIN();
