// Two-qubit synthesis over CZ: the circuit's unitary against the target
// (dense reference of its gates), the CZ count of each Weyl class, the shape
// of the circuits and the refusals.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "support/CircuitReference.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

constexpr double kPi4 = M_PI / 4;
constexpr int kWires = 4;

Mat ud(double a, double b, double c)
{
    const Mat xx = kron(pauli_x(), pauli_x()), yy = kron(pauli_y(), pauli_y()), zz = kron(pauli_z(), pauli_z());
    return pauli_rotation(xx, -2 * a) * pauli_rotation(yy, -2 * b) * pauli_rotation(zz, -2 * c);
}

Mat locals(std::mt19937_64& rng) { return kron(random_unitary(2, rng), random_unitary(2, rng)); }

int count_kind(const QCircuit& c, GateType kind)
{
    int n = 0;
    for (const auto& g : c.gate_operations(false))
        n += g.gate_type() == kind ? 1 : 0;
    return n;
}

// Checks the circuit against the target on qubits (low, high) of kWires wires:
// only U4 and CZ gates on those qubits, the count of CZ gates, at most
// 2n + 2 U4 gates, and the unitary equal up to one global phase.
void expect_synthesis(const Mat& target, const std::vector<uint64_t>& qubits, int expected_cz)
{
    const QCircuit c = TwoQubitBasisDecomposer::getInstance().decompose(target, qubits);
    for (const auto& g : c.gate_operations(false)) {
        ASSERT_TRUE(g.gate_type() == U4_GATE || g.gate_type() == CZ_GATE) << g.name();
        EXPECT_TRUE(g.control_qubits().empty());
        for (auto q : g.target_qubits())
            EXPECT_TRUE(q == qubits[0] || q == qubits[1]);
    }
    const int cz = count_kind(c, CZ_GATE);
    if (expected_cz >= 0) {
        EXPECT_EQ(cz, expected_cz);
    }
    EXPECT_LE(count_kind(c, U4_GATE), 2 * cz + 2);
    const Mat want = embed(target, {qubits[0], qubits[1]}, kWires);
    EXPECT_LT(phase_free_distance(circuit_reference(c, kWires), want), 1e-9);
}

struct ClassCase {
    const char* name;
    Mat core;
    int cz;
};

TEST(TwoQubitBasisDecomposer, CzCountFollowsTheWeylClass)
{
    Mat cz = Mat::Identity(4, 4);
    cz(3, 3) = -1;
    Mat swap = Mat::Zero(4, 4);
    swap(0, 0) = swap(1, 2) = swap(2, 1) = swap(3, 3) = 1;
    std::mt19937_64 rng(31);
    const std::vector<ClassCase> cases = {
        {"identity", Mat::Identity(4, 4), 0},
        {"CZ", cz, 1},
        {"CNOT", controlled(pauli_x(), 1), 1},
        {"Ud(0.5, 0.3, 0)", ud(0.5, 0.3, 0), 2},
        {"iSWAP", ud(kPi4, kPi4, 0), 2},
        {"SWAP", swap, 3},
        {"sqrt SWAP", ud(kPi4 / 2, kPi4 / 2, kPi4 / 2), 3},
        {"Haar", random_unitary(4, rng), 3},
    };
    const std::vector<std::vector<uint64_t>> lists = {{0, 1}, {1, 0}, {3, 1}, {0, 2}};
    for (const auto& cc : cases) {
        for (const auto& qubits : lists) {
            SCOPED_TRACE(std::string(cc.name) + " on " + std::to_string(qubits[0]) + "," + std::to_string(qubits[1]));
            expect_synthesis(locals(rng) * cc.core * locals(rng), qubits, cc.cz);
            EXPECT_EQ(TwoQubitBasisDecomposer::getInstance().num_basis_gates(
                          Eigen::Matrix4cd(locals(rng) * cc.core * locals(rng))),
                      static_cast<size_t>(cc.cz));
        }
    }
}

TEST(TwoQubitBasisDecomposer, HaarTargetsAreExactIncludingPhase)
{
    std::mt19937_64 rng(4242);
    const auto& decomposer = TwoQubitBasisDecomposer::getInstance();
    for (int trial = 0; trial < 300; ++trial) {
        const Mat u = random_unitary(4, rng);
        const QCircuit c = decomposer.decompose(u, {2, 0});
        ASSERT_EQ(count_kind(c, CZ_GATE), 3);
        ASSERT_EQ(count_kind(c, U4_GATE), 8);
        // No factor is left out for a generic target, so the phase is kept.
        ASSERT_LT((circuit_reference(c, 3) - embed(u, {2, 0}, 3)).cwiseAbs().maxCoeff(), 1e-9) << trial;
    }
}

TEST(TwoQubitBasisDecomposer, GenericCircuitInterleavesLowThenHighBeforeEachCz)
{
    std::mt19937_64 rng(3);
    const QCircuit c = TwoQubitBasisDecomposer::getInstance().decompose(random_unitary(4, rng), {5, 2});
    const std::vector<QGate> gates = c.gate_operations(false);
    ASSERT_EQ(gates.size(), 11u);
    const std::vector<uint64_t> one_qubit_targets = {5, 2, 5, 2, 5, 2, 5, 2};
    size_t u4 = 0;
    for (size_t i = 0; i < gates.size(); ++i) {
        if (i % 3 == 2) {
            EXPECT_EQ(gates[i].gate_type(), CZ_GATE);
        } else {
            EXPECT_EQ(gates[i].gate_type(), U4_GATE);
            EXPECT_EQ(gates[i].target_qubits()[0], one_qubit_targets[u4++]);
        }
    }
}

TEST(TwoQubitBasisDecomposer, LocalTargetsNeedNoCz)
{
    std::mt19937_64 rng(12);
    const auto& decomposer = TwoQubitBasisDecomposer::getInstance();
    // A multiple of the identity leaves an empty circuit (its phase is not represented).
    EXPECT_TRUE(decomposer.decompose(std::exp(kI1 * 0.4) * Mat::Identity(4, 4), {0, 1}).gate_operations(false).empty());
    // A product of two non-trivial factors gives one U4 on each qubit.
    const Mat l = random_unitary(2, rng), r = random_unitary(2, rng);
    const QCircuit c = decomposer.decompose(kron(l, r), {0, 1});
    EXPECT_EQ(count_kind(c, U4_GATE), 2);
    EXPECT_EQ(count_kind(c, CZ_GATE), 0);
    EXPECT_LT((circuit_reference(c, 2) - kron(l, r)).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(TwoQubitBasisDecomposer, RefusesBadTargetsAndQubitLists)
{
    const auto& decomposer = TwoQubitBasisDecomposer::getInstance();
    const Mat u = Mat::Identity(4, 4);
    const struct {
        Mat target;
        std::vector<uint64_t> qubits;
        std::string message;
    } cases[] = {
        {Mat::Identity(3, 3), {0, 1}, "Expected a 4x4 matrix for target."},
        {Mat::Identity(4, 2), {0, 1}, "Expected a 4x4 matrix for target."},
        {Mat(), {0, 1}, "Expected a 4x4 matrix for target."},
        {2.0 * u, {0, 1}, "Expected a unitary matrix for target."},
        {Mat::Zero(4, 4), {0, 1}, "Expected a unitary matrix for target."},
        {Mat::Ones(4, 4) / 2.0, {0, 1}, "Expected a unitary matrix for target."},
        {u, {}, "Expected two distinct qubits for the two-qubit decomposition."},
        {u, {3}, "Expected two distinct qubits for the two-qubit decomposition."},
        {u, {2, 2}, "Expected two distinct qubits for the two-qubit decomposition."},
    };
    for (const auto& c : cases) {
        try {
            decomposer.decompose(c.target, c.qubits);
            ADD_FAILURE() << "accepted; expected " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

TEST(TwoQubitBasisDecomposer, ThreadsDecomposeAtOnce)
{
    // The shared instance is read-only after its first use; four threads
    // decompose their own targets together.
    std::vector<Mat> targets;
    std::mt19937_64 rng(99);
    for (int i = 0; i < 8; ++i)
        targets.push_back(random_unitary(4, rng));
    std::vector<QCircuit> results(targets.size());
    // An exception on a thread is kept and reported here, so it fails this
    // test rather than ending the test binary.
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            try {
                for (size_t i = static_cast<size_t>(t); i < targets.size(); i += 4)
                    results[i] = TwoQubitBasisDecomposer::getInstance().decompose(targets[i], {0, 1});
            } catch (const std::exception& e) {
                errors[static_cast<size_t>(t)] = e.what();
            }
        });
    for (auto& th : threads)
        th.join();
    for (const std::string& e : errors)
        ASSERT_TRUE(e.empty()) << e;
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_LT(phase_free_distance(circuit_reference(results[i], 2), targets[i]), 1e-9);
}

} // namespace
