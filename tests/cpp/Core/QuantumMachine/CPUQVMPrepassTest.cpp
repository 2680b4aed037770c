// The machine's pre-pass above 10 qubits (transpiler at level 2, then blocks
// of at most four qubits) must leave every amplitude as the plain road
// computes it, global phase included.

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Utils/RandomEngine.h"
#include "support/DenseReference.h"

namespace Tavrin3 {
namespace {

using TestSupport::as_vec;
using TestSupport::cd;
using TestSupport::Vec;

// Seeds the random engines so sampled counts repeat from run to run.
class CPUQVMPrepass : public testing::Test {
protected:
    void SetUp() override { Utils::seed_random_engines(33); }
    void TearDown() override { Utils::unseed_random_engines(); }
};

// Uniform angle in [-pi, pi).
double angle(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(-M_PI, M_PI)(rng); }

/// Layers of random rotations, then a layer of CNOT or CZ on shuffled pairs.
QCircuit rotation_layers(std::mt19937_64& rng, int n, int layers)
{
    QCircuit c;
    std::vector<uint64_t> order(static_cast<size_t>(n));
    for (int q = 0; q < n; ++q)
        order[static_cast<size_t>(q)] = static_cast<uint64_t>(q);
    // Each layer gives every qubit one random rotation, then joins disjoint pairs of a shuffled
    // order; an odd n leaves one qubit out. Even layers use CNOT, odd ones CZ.
    for (int l = 0; l < layers; ++l) {
        for (uint64_t q = 0; q < static_cast<uint64_t>(n); ++q) {
            switch (rng() % 4) {
            case 0: c << RX(q, angle(rng)); break;
            case 1: c << RY(q, angle(rng)); break;
            case 2: c << RZ(q, angle(rng)); break;
            default: c << U4(q, angle(rng), angle(rng), angle(rng), angle(rng)); break;
            }
        }
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t k = 0; k + 1 < order.size(); k += 2)
            c << (l % 2 == 0 ? CNOT(order[k], order[k + 1]) : CZ(order[k], order[k + 1]));
    }
    return c;
}

/// QFT on qubits 0 .. n-1, with its closing swaps.
QCircuit qft(int n)
{
    QCircuit c;
    // From the top qubit down: H, then controlled phases pi / 2^(q - j), e.g. q = 3, j = 1 gives
    // pi / 4.
    for (int q = n - 1; q >= 0; --q) {
        c << H(static_cast<uint64_t>(q));
        for (int j = q - 1; j >= 0; --j)
            c << CP(static_cast<uint64_t>(j), static_cast<uint64_t>(q), M_PI / double(1 << (q - j)));
    }
    // Swaps q with n - 1 - q to reverse the qubit order.
    for (int q = 0; q < n / 2; ++q)
        c << SWAP(static_cast<uint64_t>(q), static_cast<uint64_t>(n - 1 - q));
    return c;
}

/// Blocks that the level-2 synthesis removes while they carry a phase:
/// between two equal CZ gates, X Y Z on one qubit is -i times the identity,
/// RZ(2 pi) is -1 and U1(phi) RZ(-phi) is e^{i phi / 2} times the identity.
QCircuit vanishing_blocks(int n)
{
    QCircuit c;
    // Steps of 3 keep the pairs (a, a + 1) apart, and a + 1 < n keeps both in range.
    for (uint64_t a = 0; a + 1 < static_cast<uint64_t>(n); a += 3) {
        // A different phi per block, e.g. 0.7, 1.6, 2.5 for a = 0, 3, 6.
        const double phi = 0.7 + 0.3 * static_cast<double>(a);
        c << CZ(a, a + 1) << X(a) << Y(a) << Z(a) << RZ(a + 1, 2 * M_PI) << CZ(a, a + 1);
        c << CNOT(a, a + 1) << U1(a + 1, phi) << RZ(a + 1, -phi) << CNOT(a, a + 1);
    }
    return c;
}

/// A two-qubit oracle of a random unitary on each of a few pairs.
QCircuit oracles(std::mt19937_64& rng, int n)
{
    QCircuit c;
    for (int k = 0; k < 3; ++k) {
        const uint64_t a = rng() % static_cast<uint64_t>(n);
        uint64_t b = rng() % static_cast<uint64_t>(n);
        // Redraw until the pair is distinct, since an oracle needs two different qubits.
        while (b == a)
            b = rng() % static_cast<uint64_t>(n);
        c << QOracle({a, b}, TestSupport::random_unitary(4, rng)) << CNOT(a, b);
        // The second oracle is on the reversed pair and daggered, so both qubit orders and the
        // adjoint go through the pre-pass.
        c << QOracle({b, a}, TestSupport::random_unitary(4, rng)).dagger();
    }
    return c;
}

/// A program made of the named ingredients, closed by measurements.
QProg table_program(const std::string& kind, int n, uint64_t seed)
{
    // The same seed yields the same program, so both runs below see identical gates.
    std::mt19937_64 rng(seed);
    QProg p;
    // H then a random RZ on every qubit spreads the start over all basis states with random
    // phases.
    for (uint64_t q = 0; q < static_cast<uint64_t>(n); ++q)
        p << H(q) << RZ(q, angle(rng));
    if (kind == "rotations") {
        p << rotation_layers(rng, n, 4);
    } else if (kind == "qft") {
        p << qft(n);
    } else if (kind == "controls and daggers") {
        p << TestSupport::random_circuit(rng, n, 6 * n, 2, {}, true, false).circuit;
    } else if (kind == "oracle") {
        p << oracles(rng, n) << rotation_layers(rng, n, 1);
    } else if (kind == "vanishing blocks") {
        p << vanishing_blocks(n) << rotation_layers(rng, n, 1) << vanishing_blocks(n);
    } else {
        p << rotation_layers(rng, n, 2) << qft(n).dagger() << vanishing_blocks(n) << oracles(rng, n);
    }
    // Measures the even qubits into classical bits q / 2.
    for (uint64_t q = 0; q < static_cast<uint64_t>(n); q += 2)
        p << QMeasure(q, q / 2);
    return p;
}

template <class T>
Vec run_amplitudes(const QProg& prog, bool prepass)
{
    CPUQVM<T> qvm;
    qvm.set_block_prepass(prepass);
    // Sixteen shots; the amplitudes read from the result are compared below.
    qvm.run(prog, 16);
    return as_vec(qvm.result().m_amplitudes);
}

double max_difference(const Vec& a, const Vec& b) { return (a - b).cwiseAbs().maxCoeff(); }

TEST_F(CPUQVMPrepass, RunKeepsEveryAmplitudeAndItsPhase)
{
    const std::vector<std::string> kinds = {"rotations", "qft", "controls and daggers", "oracle",
                                            "vanishing blocks", "everything"};
    for (int n = 11; n <= 16; ++n) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            // A distinct seed per size and kind, e.g. n = 12, k = 1 gives 3300 + 1200 + 1 = 4501.
            const uint64_t seed = 3300 + 100 * static_cast<uint64_t>(n) + k;
            SCOPED_TRACE(testing::Message() << kinds[k] << ", " << n << " qubits, seed " << seed);
            const QProg prog = table_program(kinds[k], n, seed);
            // Makes sure the pre-pass really applies, so the comparison tests it.
            ASSERT_TRUE(block_prepass_applies(prog, NoiseModel()));
            const Vec plain = run_amplitudes<double>(prog, false);
            const Vec prepassed = run_amplitudes<double>(prog, true);
            ASSERT_EQ(plain.size(), prepassed.size());
            EXPECT_LT(max_difference(plain, prepassed), 1e-10);
        }
    }
}

TEST_F(CPUQVMPrepass, FloatRunKeepsThePhaseToItsOwnRounding)
{
    const QProg prog = table_program("everything", 12, 77);
    const Vec plain = run_amplitudes<float>(prog, false);
    const Vec prepassed = run_amplitudes<float>(prog, true);
    EXPECT_LT(max_difference(plain, prepassed), 1e-5);
    // The float run with pre-pass is also held to the double plain run.
    EXPECT_LT(max_difference(run_amplitudes<double>(prog, false), prepassed), 1e-5);
}

TEST_F(CPUQVMPrepass, EvolveOfALargeCircuitKeepsEveryAmplitude)
{
    // 18 qubits and more than 1000 gates take the pre-pass in evolve.
    std::mt19937_64 rng(1818);
    const int n = 18;
    QCircuit c;
    // Adds rounds until the circuit has more than 1000 gates.
    while (c.gate_operations(false).size() <= 1000) {
        c << rotation_layers(rng, n, 2) << vanishing_blocks(n) << oracles(rng, n);
        c << TestSupport::random_circuit(rng, n, 40, 2, {}, true, false).circuit;
    }
    ASSERT_TRUE(block_prepass_applies(c.gate_operations(false)));
    QProg prep;
    for (uint64_t q = 0; q < static_cast<uint64_t>(n); ++q)
        prep << RY(q, angle(rng));
    // with keeps the default setting; both run the same preparation before evolve applies c.
    CPUQVM<double> with, without;
    without.set_block_prepass(false);
    with.run(prep, 1);
    without.run(prep, 1);
    const Vec a = as_vec(with.evolve(c));
    const Vec b = as_vec(without.evolve(c));
    EXPECT_LT(max_difference(a, b), 1e-10);
}

TEST_F(CPUQVMPrepass, TwelveQubitCountsFollowThePlainRoadsDistribution)
{
    std::mt19937_64 rng(1212);
    const int n = 12;
    QProg prog;
    prog << rotation_layers(rng, n, 3) << qft(n);
    for (uint64_t q = 0; q < 4; ++q)
        prog << QMeasure(q, q);
    // Exact probabilities of the four measured qubits from the plain road.
    const Vec plain = run_amplitudes<double>(prog, false);
    std::map<std::string, double> expected;
    for (Eigen::Index i = 0; i < plain.size(); ++i) {
        std::string key;
        // Key is written from qubit 3 down to 0, e.g. index 6 gives "0110"; other qubits are
        // summed over.
        for (int q = 3; q >= 0; --q)
            key += ((i >> q) & 1) ? '1' : '0';
        expected[key] += std::norm(plain[i]);
    }
    const uint64_t shots = 20000;
    CPUQVM<double> qvm;
    qvm.run(prog, shots);
    TestSupport::expect_frequencies(qvm.result().m_counts, shots, expected);
    // The sampling run's amplitudes must also equal the plain road's.
    EXPECT_LT(max_difference(as_vec(qvm.result().m_amplitudes), plain), 1e-10);
}

} // namespace
} // namespace Tavrin3
