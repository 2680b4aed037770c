// The machine's pre-pass above 10 qubits (the transpiler at level 2 without a
// chip, then grouping into blocks of at most four qubits) against the whole
// run it belongs to, on the machine benchmark's random circuits and on a
// layered ansatz (an RY and an RZ on every qubit, then a CNOT ladder).
//
// Arguments: {circuit 0 = random / 1 = ansatz, qubit count}. Transpile is the
// transpiler alone, Prepass the transpiler and the planning of the blocks
// (grouping, block matrices, the way of each block), Run the whole run in
// double with the pre-pass (one shot); Plain the run without it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Transpiler/Transpiler.h"

namespace {

using namespace Tavrin3;

/// The machine benchmark's circuit: 20 layers pairing the qubits at random.
QProg random_program(uint64_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    QProg prog;
    for (int layer = 0; layer < 20; ++layer) {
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

/// Ten layers of RY and RZ on every qubit followed by a CNOT ladder.
QProg ansatz_program(uint64_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    QProg prog;
    for (int layer = 0; layer < 10; ++layer) {
        for (uint64_t q = 0; q < n; ++q)
            prog << RY(q, angle(rng)) << RZ(q, angle(rng));
        for (uint64_t q = 0; q + 1 < n; ++q)
            prog << CNOT(q, q + 1);
    }
    return prog;
}

QProg program(const benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(1));
    return state.range(0) == 0 ? random_program(n, 1000 + n) : ansatz_program(n, 2000 + n);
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

void Prepass(benchmark::State& state)
{
    const QProg prog = program(state);
    // What run does before it touches the state: transpile, then plan the blocks.
    for (auto _ : state) {
        TranspiledProgram t = Transpiler().transpile_with_phase(prog, {}, {}, 2, {});
        const QProg flat = with_global_phase(std::move(t.prog), t.global_phase, 0).flatten();
        benchmark::DoNotOptimize(
            BlockRoad(flat.gate_operations(false), 4, prog.qubits_num(), sizeof(std::complex<double>)));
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

void RunWithPrepass(benchmark::State& state) { Run(state, true); }
void RunPlain(benchmark::State& state) { Run(state, false); }

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int n : {12, 16, 20})
        b->Args({0, n});
    b->Args({1, 12})->Args({1, 16})->Args({1, 20});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Transpile)->Apply(Sizes);
BENCHMARK(Prepass)->Apply(Sizes);
BENCHMARK(RunWithPrepass)->Name("Run")->Apply(Sizes);
BENCHMARK(RunPlain)->Name("Plain")->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
