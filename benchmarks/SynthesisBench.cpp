// Circuit unitary and unitary synthesis.
//
// Unitary/{n, workers}: the circuit unitary of a random circuit of n qubits
// on a pool of `workers` column workers (0: the hardware's concurrency).
// SerialColumns/n: the same columns in one loop on one machine (evolve from
// each basis state, no program copies). DenseProduct/n: the same circuit as a
// product of its gates' matrices expanded onto all n qubits.
//
// The synthesis benchmarks time one synthesis each and report the gate counts
// of the result beside the counts theory gives ("theory").
//
// OracleProgram/n: a program holding one n-qubit oracle (a Haar-random
// unitary) transpiled at level 1 with the phase kept: the oracle's synthesis
// and the global phase the synthesis leaves out.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "QuantumInformation/Unitary.h"
#include "Transpiler/Decomposition.h"
#include "Transpiler/LinearDepthDecomposition.h"
#include "Transpiler/Transpiler.h"
#include "Utils/UniformlyControlledGates.h"

#include "MachineCircuits.h"

namespace {

using namespace Tavrin3;
using cd = std::complex<double>;

// Layer count of every random circuit below.
constexpr int kDepth = 5;

QCircuit random_circuit(uint64_t n, uint64_t seed) { return BenchCircuits::random_layers<QCircuit>(n, seed, kDepth); }

// Draws a complex Gaussian matrix from a fixed seed and takes its QR factor Q. Each column is then
// multiplied by the phase of R's diagonal entry, so Q is Haar-distributed rather than skewed by
// the QR sign convention.
Eigen::MatrixXcd haar(int dim, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> g;
    Eigen::MatrixXcd a(dim, dim);
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
            a(i, j) = cd(g(rng), g(rng));
    Eigen::HouseholderQR<Eigen::MatrixXcd> qr(a);
    Eigen::MatrixXcd q = qr.householderQ();
    for (int i = 0; i < dim; ++i)
        q.col(i) *= std::polar(1.0, std::arg(qr.matrixQR()(i, i)));
    return q;
}

int count(const QCircuit& c, GateType kind)
{
    int k = 0;
    for (const auto& g : c.gate_operations(false))
        k += g.gate_type() == kind ? 1 : 0;
    return k;
}

int two_qubit(const QCircuit& c)
{
    int k = 0;
    for (const auto& g : c.gate_operations(false))
        k += g.qubits_num() >= 2 ? 1 : 0;
    return k;
}

void Unitary(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    const auto workers = static_cast<size_t>(state.range(1));
    // Seed 500 + n is shared with SerialColumns and DenseProduct, so all three build the same
    // circuit for a given n.
    const QCircuit c = random_circuit(n, 500 + n);
    for (auto _ : state) {
        QuantumInformation::Unitary u(c, QuantumInformation::State::QUBIT, workers);
        benchmark::DoNotOptimize(u.data());
    }
    state.counters["gates"] = static_cast<double>(c.gate_operations(false).size());
}

void SerialColumns(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    const QCircuit c = random_circuit(n, 500 + n);
    // 2^n columns; n = 12 gives a 4096 × 4096 complex matrix, 256 MiB.
    const size_t dim = size_t(1) << n;
    for (auto _ : state) {
        Eigen::MatrixXcd u(dim, dim);
        CPUQVM<double> machine;
        // Turns off the block pre-pass so each column is evolved gate by gate.
        machine.set_block_prepass(false);
        std::vector<cd> basis(dim, 0.0);
        for (size_t j = 0; j < dim; ++j) {
            // The vector holds one 1 at j. The entry is cleared right after loading, so the next
            // column again starts from all zeros.
            basis[j] = 1.0;
            machine.init_state(basis);
            basis[j] = 0.0;
            const auto& column = machine.evolve(c);
            // Column j of u is the evolved basis state e_j.
            for (size_t i = 0; i < dim; ++i)
                u(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = column[i];
        }
        benchmark::DoNotOptimize(u.data());
    }
}

void DenseProduct(benchmark::State& state)
{
    const auto n = static_cast<uint64_t>(state.range(0));
    const QCircuit c = random_circuit(n, 500 + n);
    std::vector<size_t> order(n);
    // Qubits listed from n-1 down to 0, e.g. {2, 1, 0} for n = 3.
    for (size_t k = 0; k < n; ++k)
        order[k] = n - 1 - k;
    for (auto _ : state) {
        QuantumInformation::Unitary u(order, c, QuantumInformation::State::QUBIT);
        benchmark::DoNotOptimize(u.data());
    }
}

// k controls on qubits 1..k and target 0, with 2^k angles drawn from seed k. The counters read the
// last iteration's circuit; theory is 2^k CNOTs, e.g. 8 for k = 3.
void UcRotation(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    std::vector<size_t> controls(static_cast<size_t>(k));
    std::iota(controls.begin(), controls.end(), 1);
    std::mt19937_64 rng(k);
    std::uniform_real_distribution<double> angle(-3, 3);
    std::vector<double> angles(size_t(1) << k);
    for (auto& a : angles)
        a = angle(rng);
    QCircuit c;
    for (auto _ : state)
        c = ucry_decomposition(controls, 0, angles);
    state.counters["cnot"] = count(c, CNOT_GATE);
    state.counters["theory"] = std::pow(2.0, k);
}

void UcGate(benchmark::State& state)
{
    const int k = static_cast<int>(state.range(0));
    std::vector<size_t> controls(static_cast<size_t>(k));
    std::iota(controls.begin(), controls.end(), 1);
    std::vector<Eigen::MatrixXcd> us;
    // Seeds 0..2^k-1, so a larger k reuses the smaller k's matrices as a prefix.
    for (int i = 0; i < (1 << k); ++i)
        us.push_back(haar(2, static_cast<uint64_t>(i)));
    QCircuit c;
    for (auto _ : state)
        c = uc_decomposition(controls, 0, us, true);
    state.counters["u4"] = count(c, U4_GATE);
    state.counters["cnot"] = count(c, CNOT_GATE);
    // For k = 3: theory 7 CNOTs.
    state.counters["theory"] = std::pow(2.0, k) - 1;  // CNOT; 2^k U4
}

void Diagonal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<size_t> qubits(static_cast<size_t>(n));
    std::iota(qubits.begin(), qubits.end(), 0);
    std::mt19937_64 rng(n);
    std::uniform_real_distribution<double> angle(-3, 3);
    // 2^n unit-modulus phases; theory is 2^n - 2 CNOTs, e.g. 6 for n = 3.
    std::vector<cd> d(size_t(1) << n);
    for (auto& z : d)
        z = std::polar(1.0, angle(rng));
    QCircuit c;
    for (auto _ : state)
        c = diagonal_decomposition(qubits, d);
    state.counters["cnot"] = count(c, CNOT_GATE);
    state.counters["theory"] = std::pow(2.0, n) - 2;
}

void Shannon(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<size_t> qubits(static_cast<size_t>(n));
    std::iota(qubits.begin(), qubits.end(), 0);
    const Eigen::MatrixXcd u = haar(1 << n, 77 + static_cast<uint64_t>(n));
    QCircuit c;
    for (auto _ : state) {
        QSDecomposition s;
        c = s.synthesize_qcircuit(u, qubits, qsd, true);
    }
    state.counters["two_qubit"] = two_qubit(c);
    // Theory is 9/16·4^n − 3/2·2^n two-qubit gates: n = 2 gives 9 − 6 = 3, n = 3 gives 36 − 12 =
    // 24.
    state.counters["theory"] = 9.0 / 16 * std::pow(4.0, n) - 1.5 * std::pow(2.0, n);
}

void MultiControlled(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Qubits controls;
    for (int q = 1; q < n; ++q)
        controls.push_back(static_cast<uint64_t>(q));
    // An X on qubit 0 with n-1 controls on qubits 1..n-1.
    const QGate g = X(0).control(controls);
    std::vector<QGate> out;
    for (auto _ : state)
        out = LinearDepthDecomposition().decompose(g);
    state.counters["gates"] = static_cast<double>(out.size());
    // Theory is 2·3^(n-2) − 1: 1 gate for n = 2, 17 for n = 4.
    state.counters["theory"] = 2 * std::pow(3.0, n - 2) - 1;
}

void OracleProgram(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Qubits qubits(static_cast<size_t>(n));
    std::iota(qubits.begin(), qubits.end(), 0);
    QProg prog;
    // A 2^n × 2^n Haar oracle (256 × 256 at n = 8) from seed 91 + n.
    prog << QOracle(qubits, haar(1 << n, 91 + static_cast<uint64_t>(n)));
    size_t gates = 0;
    for (auto _ : state) {
        TranspiledProgram out = Transpiler().transpile_with_phase(prog, {}, {}, 1, {});
        gates = out.prog.gate_operations().size();
        benchmark::DoNotOptimize(out.global_phase);
    }
    state.counters["gates"] = static_cast<double>(gates);
}

} // namespace

// 15 runs: n from 8 to 12 with 1, 2 and 0 (hardware) workers. Real time is reported because CPU
// time of the calling thread would miss the work of the pool.
BENCHMARK(Unitary)->ArgsProduct({{8, 9, 10, 11, 12}, {1, 2, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SerialColumns)->DenseRange(8, 12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DenseProduct)->DenseRange(8, 9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UcRotation)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(UcGate)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(Diagonal)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(Shannon)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(MultiControlled)->DenseRange(2, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK(OracleProgram)->DenseRange(6, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
