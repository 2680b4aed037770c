// Expectation values and adjoint gradients of a layered ansatz, each to be
// read as a ratio to one forward run of the same circuit in the same process.
//
// The ansatz: `layers` layers, each an RY and an RZ on every qubit (2n
// parameters) followed by a CNOT ladder. The observable: random Pauli
// strings of two or three letters with real coefficients, 50 of them unless
// a benchmark's third argument says otherwise.
//
// Arguments of every benchmark: {qubit count, layers[, terms]}.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Operators/Expectation.h"
#include "Operators/HermitianPart.h"
#include "Variational/VariationalGateMakers.h"
#include "Variational/VariationalQuantumCircuit.h"

namespace {

using namespace Tavrin3;

struct Problem {
    VariationalQuantumCircuit ansatz;
    std::vector<double> values;
    PauliOperator observable;
    QCircuit circuit; ///< the ansatz at `values`
};

Problem make_problem(uint64_t n, uint64_t layers, int terms = 50)
{
    Problem p;
    p.ansatz.set_Param({layers, n, 2});
    for (uint64_t l = 0; l < layers; ++l) {
        for (uint64_t q = 0; q < n; ++q) {
            p.ansatz << RY(q, p.ansatz.Param(std::vector<uint64_t>{l, q, 0}));
            p.ansatz << RZ(q, p.ansatz.Param(std::vector<uint64_t>{l, q, 1}));
        }
        for (uint64_t q = 0; q + 1 < n; ++q)
            p.ansatz << CNOT(q, q + 1);
    }
    std::mt19937_64 rng(7000 + n);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    p.values.resize(p.ansatz.mutable_parameter_total());
    for (auto& v : p.values)
        v = angle(rng);
    std::uniform_int_distribution<uint64_t> qubit(0, n - 1);
    std::uniform_int_distribution<int> letter(0, 2);
    for (int t = 0; t < terms; ++t) {
        std::string text;
        const int letters = 2 + t % 2;
        std::vector<uint64_t> used;
        while (static_cast<int>(used.size()) < letters) {
            const uint64_t q = qubit(rng);
            if (std::find(used.begin(), used.end(), q) != used.end())
                continue;
            used.push_back(q);
            text += (text.empty() ? "" : " ") + std::string(1, "XYZ"[letter(rng)]) + std::to_string(q);
        }
        p.observable += PauliOperator(std::vector<std::string>{text},
                                      std::vector<std::complex<double>>{{angle(rng) / 3.0, 0.0}});
    }
    p.circuit = p.ansatz.apply_params(p.values.data(), p.ansatz.get_Param_dims()).circuits().at(0);
    return p;
}

void set_counters(benchmark::State& state, const Problem& p)
{
    state.counters["params"] = static_cast<double>(p.values.size());
    state.counters["gates"] = static_cast<double>(p.circuit.gate_operations().size());
    state.counters["terms"] = static_cast<double>(p.observable.size());
}

// One forward run as the expectation functions make it (the machine's defaults).
void Forward(benchmark::State& state)
{
    const Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
    const QProg prog(p.circuit);
    CPUQVM<double> qvm;
    for (auto _ : state) {
        qvm.run(prog, 1);
        benchmark::DoNotOptimize(qvm.current_state().data());
    }
    set_counters(state, p);
}

// One forward run gate by gate (without the block grouping of large programs)
// on a new machine each time: the plain road, the gradient's reference.
void ForwardFresh(benchmark::State& state)
{
    const Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
    const QProg prog(p.circuit);
    for (auto _ : state) {
        CPUQVM<double> qvm;
        qvm.set_block_prepass(false);
        qvm.run(prog, 1);
        benchmark::DoNotOptimize(qvm.current_state().data());
    }
    set_counters(state, p);
}

// The exact expectation value of the 50-term observable on the generated circuit.
void Expectation(benchmark::State& state)
{
    Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
    OstrevanResultOld generated = p.ansatz.apply_params(p.values.data(), p.ansatz.get_Param_dims());
    for (auto _ : state)
        benchmark::DoNotOptimize(generated.expval_pauli_operator(p.observable, 1, NoiseModel(), 1, "CPU").data());
    set_counters(state, p);
}

// The 50 terms alone, on amplitudes already computed, as the exact
// expectation value evaluates them.
void TermsOnState(benchmark::State& state)
{
    const Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
    CPUQVM<double> qvm;
    qvm.set_block_prepass(false);
    qvm.run(QProg(p.circuit), 1);
    const std::vector<std::complex<double>> amplitudes(qvm.current_state().begin(), qvm.current_state().end());
    for (auto _ : state)
        benchmark::DoNotOptimize(hermitian_part_expectation(p.observable, amplitudes));
    set_counters(state, p);
}

// Every parameter's gradient (with the expectation value) by the adjoint method.
void Gradient(benchmark::State& state)
{
    Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.ansatz.get_gradients_and_expectation(p.values.data(), p.observable, ADJOINT_DIFF));
    set_counters(state, p);
}

// The energy alone as a caller gets it: the circuit generated at the values,
// then expval_hamiltonian (one forward run and the terms).
void EnergyAlone(benchmark::State& state)
{
    Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)),
                             static_cast<int>(state.range(2)));
    const Hamiltonian hamiltonian(p.observable);
    for (auto _ : state) {
        OstrevanResultOld generated = p.ansatz.apply_params(p.values.data(), p.ansatz.get_Param_dims());
        benchmark::DoNotOptimize(generated.expval_hamiltonian(hamiltonian, 1, NoiseModel(), 1, "CPU").data());
    }
    set_counters(state, p);
}

// The energy with every gradient, to set the energy alone against.
void EnergyAndGradient(benchmark::State& state)
{
    Problem p = make_problem(static_cast<uint64_t>(state.range(0)), static_cast<uint64_t>(state.range(1)),
                             static_cast<int>(state.range(2)));
    const Hamiltonian hamiltonian(p.observable);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.ansatz.get_gradients_and_expectation(p.values.data(), hamiltonian, ADJOINT_DIFF));
    set_counters(state, p);
}

// 12 qubits x 10 layers = 240 parameters, 16 x 8 = 256, 20 x 6 = 240.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({12, 10})->Args({16, 8})->Args({20, 6});
    b->Unit(benchmark::kMillisecond);
}

// 16 and 20 qubits with 50, 100 and 200 terms.
void TermSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t terms : {50, 100, 200})
        b->Args({16, 8, terms})->Args({20, 6, terms});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Forward)->Apply(Sizes);
BENCHMARK(ForwardFresh)->Apply(Sizes);
BENCHMARK(Expectation)->Apply(Sizes);
BENCHMARK(TermsOnState)->Apply(Sizes);
BENCHMARK(Gradient)->Apply(Sizes);
BENCHMARK(EnergyAlone)->Apply(TermSizes);
BENCHMARK(EnergyAndGradient)->Apply(TermSizes);

} // namespace

BENCHMARK_MAIN();
