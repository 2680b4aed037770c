// Passes that replace gates by an equivalent up to a global phase record the
// phase they leave out: the DAG's gates times e^{i global_phase} equal the
// gates it started with, exactly (textbook unitaries, no "up to phase").

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "Transpiler/DagTestSupport.h"
#include "Transpiler/InitPass.h"
#include "Transpiler/OptimizationPass.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Largest entrywise absolute difference; no phase is factored out, so comparisons using it are
// exact.
double max_diff(const Mat& a, const Mat& b) { return (a - b).cwiseAbs().maxCoeff(); }

/// |e^{i phase} U(after) - U(before)|, entrywise.
double phased_error(const DAGQCircuit& dag, const std::vector<QGate>& before, int n)
{
    // Multiplies the DAG's remaining gates by e^{i global_phase}. The error is near zero only if
    // the passes recorded exactly the phase they dropped.
    return max_diff(std::exp(kI1 * dag.global_phase) * reference_unitary(dag.gate_list(), n),
                    reference_unitary(before, n));
}

TEST(GlobalPhase, BlockSynthesisRecordsTheFactorsItLeavesOut)
{
    const double phi = 1.234;
    // Each case gives its gates, the phase the block equals when it collapses entirely, and how
    // many gates remain afterwards.
    struct Case {
        const char* what;
        std::vector<QGate> gates;
        double phase;       ///< the phase the block carries (checked when nothing is left)
        size_t gates_left;
    };
    const std::vector<Case> cases = {
        {"U1 RZ between CZs is e^{i phi/2}", {CZ(0, 1), U1(0, phi), RZ(0, -phi), CZ(0, 1)}, phi / 2, 0},
        {"X Y Z between CNOTs is -i", {CNOT(0, 1), X(0), Y(0), Z(0), CNOT(0, 1)}, -M_PI / 2, 0},
        {"RZ(2 pi) on the target is -1", {CNOT(1, 0), RZ(0, 2 * M_PI), CNOT(1, 0)}, M_PI, 0},
        {"one factor left, one phase", {CZ(0, 1), X(1), Y(1), Z(1), T(0), CZ(0, 1)}, -M_PI / 2, 1},
        {"nothing left out", {CNOT(0, 1), T(0), CNOT(0, 1)}, 0, 1},
    };
    // At level 2 the pass resynthesises two-qubit blocks. A block equal to the identity times a
    // phase disappears, and that phase must go into global_phase.
    const OptimizationPass pass("post", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAGQCircuit dag = built(c.gates);
        pass.operate(dag, optimization_level(2));
        EXPECT_EQ(dag.get_num_gates(), c.gates_left);
        // A factor that stays keeps a share of the phase in its U4 angles.
        if (c.gates_left == 0) {
            // remainder by 2π treats, for example, -π/2 and 3π/2 as equal.
            EXPECT_NEAR(std::remainder(dag.global_phase - c.phase, 2 * M_PI), 0.0, 1e-12);
        }
        // The exact product check applies to every case, including those that leave a gate.
        EXPECT_LT(phased_error(dag, c.gates, 2), 1e-12);
    }
}

TEST(GlobalPhase, LevelsOneAndTwoOnRandomCircuitsAreExact)
{
    for (uint64_t seed = 0; seed < 30; ++seed) {
        RandomCircuitSpec spec;
        // Seeds cycle through 2 to 5 qubits. Every third seed uses Clifford+T gates and every
        // second seed adjacent repeats.
        spec.qubits = 2 + static_cast<int>(seed % 4);
        spec.gates = 60;
        spec.two_qubit_share = 0.4;
        spec.clifford_t = seed % 3 == 0;
        spec.adjacent_repeats = seed % 2 == 0;
        std::mt19937_64 rng(3333 + seed);
        const std::vector<QGate> gates = random_gates(spec, rng);
        for (const int level : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << level);
            DAGQCircuit dag = built(gates, false);
            // Starting at 0.25 and subtracting it afterwards checks that the passes add to the
            // phase rather than overwrite it.
            dag.global_phase = 0.25; // a phase carried in adds to what the passes record
            OptimizationPass("post", 1).operate(dag, optimization_level(level));
            dag.global_phase -= 0.25;
            EXPECT_LT(phased_error(dag, gates, spec.qubits), 1e-10);
        }
    }
}

TEST(GlobalPhase, SmallRotationsInAProductBlockAreKept)
{
    // The trace test alone counts RZ(1e-7) as the identity; dropping it would
    // change amplitudes by 5e-8.
    for (const double eps : {1e-7, 1e-9, 3e-6}) {
        SCOPED_TRACE(eps);
        // RZ(eps) between CNOTs must not be dropped. The 1e-14 bound is far below the 5e-8 change
        // that dropping it would cause.
        const std::vector<QGate> gates = {CNOT(0, 1), RZ(0, eps), CNOT(0, 1)};
        DAGQCircuit dag = built(gates);
        OptimizationPass("post", 1).operate(dag, optimization_level(2));
        EXPECT_LT(phased_error(dag, gates, 2), 1e-14);
        // RX(eps) followed by H, H must merge into one gate, not vanish.
        DAGQCircuit merged = built({RX(1, eps), H(1), H(1)}, false);
        OptimizationPass("post", 1).merge_q1_gate(merged);
        EXPECT_EQ(merged.get_num_gates(), 1u);
    }
    // A phased identity passes is_identity_up_to_phase, but RZ(1e-7) does not.
    EXPECT_TRUE(is_identity_up_to_phase(std::exp(kI1 * 0.3) * Mat::Identity(2, 2)));
    EXPECT_FALSE(is_identity_up_to_phase(rz(1e-7)));
}

TEST(GlobalPhase, OneQubitMergeRecordsVanishingStretches)
{
    // X Y Z on qubit 0 and RZ(2π) on qubit 1 each reduce to a phase and vanish, while H S merges
    // into one U4. The expected phase is -π/2 + π.
    const std::vector<QGate> gates = {X(0), Y(0), Z(0), CNOT(0, 1), RZ(1, 2 * M_PI), H(0), S(0)};
    DAGQCircuit dag = built(gates, false);
    OptimizationPass("post", 1).merge_q1_gate(dag);
    EXPECT_EQ(names(dag), (std::vector<std::string>{"CNOT", "U4"}));
    EXPECT_NEAR(std::remainder(dag.global_phase - (-M_PI / 2 + M_PI), 2 * M_PI), 0.0, 1e-12);
    EXPECT_LT(phased_error(dag, gates, 2), 1e-12);
}

TEST(GlobalPhase, OracleDecompositionAndTheCzDecomposerReportTheirPhase)
{
    std::mt19937_64 rng(4242);
    const TwoQubitBasisDecomposer& decomposer = TwoQubitBasisDecomposer::getInstance();
    // A phased identity, a phased product of one-qubit gates and a phased X times CZ, followed by
    // 20 Haar unitaries.
    std::vector<Mat> targets = {std::exp(kI1 * 0.77) * Mat::Identity(4, 4),
                                std::exp(kI1 * -2.1) * kron(rz(0.3), hadamard()),
                                std::exp(kI1 * 1.3) * embed(pauli_x(), {1}, 2) * gate_reference(CZ(0, 1), 2)};
    for (int k = 0; k < 20; ++k)
        targets.push_back(random_unitary(4, rng));
    for (size_t k = 0; k < targets.size(); ++k) {
        SCOPED_TRACE(k);
        // Preset to 99 so the check fails unless decompose writes the phase.
        double phase = 99;
        const QCircuit c = decomposer.decompose(targets[k], {0, 1}, phase);
        EXPECT_LT(max_diff(std::exp(kI1 * phase) * reference_unitary(c.gate_operations(false), 2), targets[k]),
                  1e-10);

        // The oracle appears in both qubit orders, one daggered. decompose_oracle must record the
        // phase of both.
        const std::vector<QGate> gates = {H(0), QOracle({0, 1}, targets[k]), QOracle({1, 0}, targets[k]).dagger()};
        DAGQCircuit dag = built(gates, false);
        OptimizationPass("post", 1).decompose_oracle(dag);
        EXPECT_LT(phased_error(dag, gates, 2), 1e-10);
    }
}

TEST(GlobalPhase, InitPassRecordsTheSynthesisPhaseOfUncontrolledOracles)
{
    std::mt19937_64 rng(5151);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const std::vector<QGate> gates = {H(1), QOracle({2, 0, 1}, random_unitary(8, rng)),
                                          QOracle({3, 1, 0, 2}, random_unitary(16, rng)).dagger(),
                                          RY(3, 0.4).control({0, 2})};
        DAGQCircuit dag = built(gates, false);
        // Unrolls the three- and four-qubit oracles and the doubly controlled RY into gates of at
        // most two qubits, recording their phase on the DAG.
        unroll_quantum_circuit(dag);
        for (const QGate& g : dag.gate_list())
            EXPECT_LE(g.qubits_num(), 2u);
        EXPECT_LT(phased_error(dag, gates, 4), 1e-9);
        double phase = 0;
        // unroll_gate hands back its phase through the out parameter instead.
        const std::vector<QGate> parts = unroll_gate(gates[1], phase);
        EXPECT_LT(max_diff(std::exp(kI1 * phase) * reference_unitary(parts, 3), reference_unitary({gates[1]}, 3)),
                  1e-9);
    }
}

TEST(GlobalPhase, CopiesAndMovesCarryThePhase)
{
    DAGQCircuit dag = built({H(0), CNOT(0, 1)});
    dag.global_phase = 0.5;
    // Copy construction, move construction and move assignment each keep the phase.
    const DAGQCircuit copy(dag);
    EXPECT_EQ(copy.global_phase, 0.5);
    DAGQCircuit moved(std::move(dag));
    EXPECT_EQ(moved.global_phase, 0.5);
    DAGQCircuit assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.global_phase, 0.5);
    // clear keeps global_phase, while from_qprog resets it to 0.
    assigned.clear();
    EXPECT_EQ(assigned.global_phase, 0.5);
    assigned.from_qprog(QProg() << H(0), false, false);
    EXPECT_EQ(assigned.global_phase, 0.0);
}

} // namespace
} // namespace Tavrin3
