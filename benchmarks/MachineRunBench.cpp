// Whole runs of the state-vector machine, with one shot, in both precisions,
// without and with the block road: random rotation circuits of depth 20, the
// quantum Fourier transform, and random circuits of cheap gates (exchanges,
// sign flips, phases, Hadamards). Times are CPU times (everything is
// single-threaded), so other processes on the machine count less.
//
// Arguments of Run: {circuit (0 random, 1 qft, 2 cheap), qubit count, block
// road 0/1}. Its counters hold the cost model's figures for the circuit as run
// transpiles it: the plain and road costs in state passes, how many blocks
// took each way, how many kernel calls run chunk by chunk, and how many runs
// (and calls in them) go over gathered buffers.
// PerShot runs a short program whose measured qubit is acted on again, which
// forces one evolution per shot: {qubit count, shots}.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"
#include "Transpiler/Transpiler.h"

#include "MachineCircuits.h"

namespace {

using namespace Tavrin3;
using namespace Tavrin3::BenchCircuits;

QProg circuit(int64_t kind, uint64_t n)
{
    switch (kind) {
    case 1: return qft_program(n);
    case 2: return cheap_program(n, 2000 + n);
    default: return random_program(n, 1000 + n);
    }
}

template <class T>
void Run(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(1));
    const bool blocks = state.range(2) != 0;
    const QProg prog = circuit(state.range(0), n);
    CPUQVM<T> qvm;
    qvm.set_block_prepass(blocks);
    for (auto _ : state) {
        qvm.run(prog, 1);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
    // The blocks run plans: those of the program as run transpiles it.
    TranspiledProgram transpiled = Transpiler().transpile_with_phase(prog, {}, {}, 2, {});
    const std::vector<QGate> gates =
        with_global_phase(std::move(transpiled.prog), transpiled.global_phase, 0).gate_operations(false);
    const BlockRoad road(gates, 4, n, sizeof(std::complex<T>));
    state.counters["gate_count"] = static_cast<double>(prog.gate_operations(false).size());
    state.counters["transpiled_gates"] = static_cast<double>(gates.size());
    state.counters["chunked_calls"] = static_cast<double>(road.chunked_calls());
    state.counters["whole_calls"] = static_cast<double>(road.whole_calls());
    state.counters["inner_calls"] = static_cast<double>(road.inner_calls());
    state.counters["fused_calls"] = static_cast<double>(road.fused_calls());
    state.counters["fused_sequences"] = static_cast<double>(road.fused_sequences());
    state.counters["gathered_runs"] = static_cast<double>(road.gathered_runs());
    state.counters["gathered_calls"] = static_cast<double>(road.gathered_calls());
    const auto& counts = road.way_counts();
    double block_count = 0;
    for (auto count : counts)
        block_count += static_cast<double>(count);
    state.counters["blocks"] = block_count;
    state.counters["plain_cost"] = road.plain_cost();
    state.counters["road_cost"] = road.road_cost();
    for (std::size_t w = 0; w < counts.size(); ++w)
        state.counters[block_way_name(static_cast<BlockWay>(w))] = static_cast<double>(counts[w]);
}

// The grouping alone: what the block road adds before the state is touched.
void Collect(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    const QProg prog = random_program(n, 1000 + n);
    for (auto _ : state)
        benchmark::DoNotOptimize(prog.collect_nq_blocks(4));
}

// The per-shot road: every shot restarts the state, applies three gates and
// one collapsing measurement; what remains is the cost of a shot's bookkeeping.
template <class T>
void PerShot(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    const auto shots = static_cast<uint64_t>(state.range(1));
    QProg prog;
    prog << H(0) << QMeasure(0, 0) << X(0) << X(n - 1);
    CPUQVM<T> qvm;
    for (auto _ : state) {
        qvm.run(prog, shots);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
    state.counters["shots"] = static_cast<double>(qvm.result().m_shots);
}


// One block of `ops` random 2 x 2 matrices on four neighbouring qubits from
// `low` up, at 24 qubits (range 3; 16 for a state in a core's cache): as one
// sequence (gate_sequence, range 2 = 1) or as its gates (range 2 = 0), for
// the cost model's constants.
template <class T>
void SequenceBlock(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(3));
    const auto low = static_cast<uint64_t>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    const bool sequence = state.range(2) != 0;
    std::vector<std::complex<T>> amplitudes(std::size_t{1} << n, std::complex<T>(T(0.5), T(0.25)));
    const Kernels::StateView<T> view{amplitudes.data(), n};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 6.28);
    std::vector<Kernels::LocalOp> ops(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = angle(rng), c = std::cos(t), s = std::sin(t);
        ops[i].a = static_cast<uint8_t>(i % 4);
        ops[i].m[0] = c;
        ops[i].m[1] = Kernels::Complex(0, -s);
        ops[i].m[2] = Kernels::Complex(0, -s);
        ops[i].m[3] = c;
    }
    const uint64_t qubits[4] = {low, low + 1, low + 2, low + 3};
    for (auto _ : state) {
        if (sequence)
            Kernels::gate_sequence(view, qubits, 4, ops.data(), ops.size(), 0);
        else
            for (const auto& op : ops)
                Kernels::one_qubit_matrix(view, qubits[op.a], op.m, 0);
        benchmark::DoNotOptimize(amplitudes.data());
    }
}

// A monomial block of two exchanges with phases (CNOT from bit 0 to bit 1
// and from bit 2 to bit 3, a phase of i where bits 0 and 2 are set) on the
// four qubits of a placement, each with a qubit inside a window of 64
// amplitudes: the window kernel's moves and products.
template <class T>
void MonomialBlock(benchmark::State& state)
{
    static const uint64_t kPlacements[][4] = {{0, 1, 2, 3}, {0, 3, 9, 12}, {2, 5, 7, 14}, {4, 5, 10, 11}};
    const auto n = static_cast<uint64_t>(state.range(1));
    const uint64_t* qubits = kPlacements[state.range(0)];
    std::vector<std::complex<T>> amplitudes(std::size_t{1} << n, std::complex<T>(T(0.5), T(0.25)));
    const Kernels::StateView<T> view{amplitudes.data(), n};
    uint8_t source[16];
    Kernels::Complex phase[16];
    for (std::size_t r = 0; r < 16; ++r) {
        std::size_t c = r & 1U ? r ^ 2U : r;
        source[r] = static_cast<uint8_t>(c & 4U ? c ^ 8U : c);
        phase[r] = (r & 5U) == 5U ? Kernels::Complex(0, 1) : Kernels::Complex(1, 0);
    }
    for (auto _ : state) {
        Kernels::monomial_matrix(view, qubits, 4, source, phase, 0);
        benchmark::DoNotOptimize(amplitudes.data());
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1, 2})
        for (int n : {16, 20, 22, 24})
            for (int blocks : {0, 1})
                b->Args({kind, n, blocks});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(Run, double)->Name("Run/double")->Apply(Sizes);
BENCHMARK_TEMPLATE(Run, float)->Name("Run/float")->Apply(Sizes);
BENCHMARK_TEMPLATE(PerShot, double)
    ->Name("PerShot/double")
    ->Args({20, 1000})
    ->Unit(benchmark::kMillisecond);
// Blocks from qubit 0, 2, 8 and (at 24 qubits) 18 up.
void SequenceSizes(benchmark::internal::Benchmark* b)
{
    for (int n : {24, 16})
        for (int low : {0, 2, 8, 18})
            for (int ops : {1, 4, 8})
                for (int sequence : {0, 1})
                    if (low + 4 <= n)
                        b->Args({low, ops, sequence, n});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(SequenceBlock, double)->Name("SequenceBlock/double")->Apply(SequenceSizes);
BENCHMARK_TEMPLATE(SequenceBlock, float)->Name("SequenceBlock/float")->Apply(SequenceSizes);
// At 17 qubits the state is a second-level chunk's size (in float).
BENCHMARK_TEMPLATE(MonomialBlock, double)->Name("MonomialBlock/double")->ArgsProduct({{0, 1, 2, 3}, {17, 24}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(MonomialBlock, float)->Name("MonomialBlock/float")->ArgsProduct({{0, 1, 2, 3}, {17, 24}})->Unit(benchmark::kMillisecond);
BENCHMARK(Collect)->Arg(12)->Arg(16)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
