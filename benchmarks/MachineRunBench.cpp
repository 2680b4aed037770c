// Whole runs of the state-vector machine: random circuits of one- and
// two-qubit gates, depth 20, run with one shot, in both precisions, with and
// without grouping into blocks of four qubits.
//
// Arguments of Run: {qubit count, block grouping 0/1}. PerShot runs a short
// program whose measured qubit is acted on again, which forces one evolution
// per shot: {qubit count, shots}.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

namespace {

using namespace Tavrin3;

constexpr int kDepth = 20;

/// Every layer pairs the qubits at random; each pair gets a two-qubit gate or
/// a rotation on each of its qubits, so every qubit is busy in every layer.
QProg random_program(uint64_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    QProg prog;
    for (int layer = 0; layer < kDepth; ++layer) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const uint64_t a = order[i], b = order[i + 1];
            switch (rng() % 4) {
            case 0: prog << CNOT(a, b); break;
            case 1: prog << CZ(a, b); break;
            case 2: prog << RZZ(a, b, angle(rng)); break;
            default: prog << RX(a, angle(rng)) << RY(b, angle(rng)); break;
            }
        }
        if (n % 2 == 1)
            prog << H(order[n - 1]);
    }
    return prog;
}

template <class T>
void Run(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    const bool blocks = state.range(1) != 0;
    const QProg prog = random_program(n, 1000 + n);
    CPUQVM<T> qvm;
    qvm.set_block_prepass(blocks);
    for (auto _ : state) {
        qvm.run(prog, 1);
        benchmark::DoNotOptimize(std::as_const(qvm).state().current_state().data());
    }
    state.counters["gates"] = static_cast<double>(prog.gate_operations().size());
    state.counters["blocks"] = static_cast<double>(prog.collect_nq_blocks(4).gate_operations().size());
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

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {12, 16, 20, 24})
        for (int blocks : {0, 1})
            b->Args({n, blocks});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(Run, double)->Name("Run/double")->Apply(Sizes);
BENCHMARK_TEMPLATE(Run, float)->Name("Run/float")->Apply(Sizes);
BENCHMARK_TEMPLATE(PerShot, double)
    ->Name("PerShot/double")
    ->Args({20, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Collect)->Arg(12)->Arg(16)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
