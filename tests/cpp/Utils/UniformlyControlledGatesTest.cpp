// Uniformly controlled rotations and gates and diagonal gates against dense
// block-diagonal references: exactness, gate counts, edge cases, refusals.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Utils/UniformlyControlledGates.h"
#include "support/CircuitReference.h"
#include "support/ExpectFailure.h"
#include "support/SynthesisReference.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

// Decomposition functions take size_t qubit lists, while the references take uint64_t.
std::vector<size_t> as_size(const std::vector<uint64_t>& q) { return std::vector<size_t>(q.begin(), q.end()); }

// Angles are uniform in [-2pi, 2pi), one per control pattern when called with 2^k.
std::vector<double> angles(size_t count, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> a(-2 * M_PI, 2 * M_PI);
    std::vector<double> v;
    for (size_t i = 0; i < count; ++i)
        v.push_back(a(rng));
    return v;
}

// Target first, then the controls in a shuffled order of the other wires.
struct Placement {
    // Shuffled wires other than the target, k of them.
    std::vector<uint64_t> controls;
    uint64_t target;
};

// q[0] becomes the target and the next k wires the controls, so n must be at least k + 1.
Placement place(int k, int n, std::mt19937_64& rng)
{
    std::vector<uint64_t> q = shuffled_qubits(n, rng);
    return {std::vector<uint64_t>(q.begin() + 1, q.begin() + 1 + k), q[0]};
}

TEST(UniformlyControlledRotations, GrayCodeCircuitsAreExactWithTheirPhase)
{
    std::mt19937_64 rng(101);
    for (int k = 0; k <= 4; ++k) {
        for (GateType axis : {RY_GATE, RZ_GATE}) {
            SCOPED_TRACE("k=" + std::to_string(k) + (axis == RY_GATE ? " RY" : " RZ"));
            // Odd k adds one unused wire: k=3 gives 5 wires, checking that the circuit leaves it
            // alone.
            const int n = k + 1 + (k % 2);  // sometimes a spare wire
            const Placement p = place(k, n, rng);
            const std::vector<double> a = angles(size_t(1) << k, rng);
            const QCircuit c = axis == RY_GATE ? ucry_decomposition(as_size(p.controls), p.target, a)
                                               : ucrz_decomposition(as_size(p.controls), p.target, a);
            std::vector<Mat> us;
            for (double t : a)
                us.push_back(axis == RY_GATE ? ry(t) : rz(t));
            const Mat want = uniformly_controlled_reference(us, p.controls, p.target, n);
            EXPECT_LT((circuit_reference(c, n) - want).cwiseAbs().maxCoeff(), 1e-12);
            // k controls cost exactly 2^k CNOTs and none when k=0. Rotations may be fewer because
            // near-zero angles are dropped.
            EXPECT_EQ(count_gates(c, CNOT_GATE), k == 0 ? 0 : 1 << k);
            EXPECT_LE(count_gates(c, axis), 1 << k);
        }
    }
}

TEST(UniformlyControlledRotations, SmallAnglesAreLeftOutButCnotsStay)
{
    // No controls: one rotation, or nothing below the cut.
    EXPECT_EQ(ucry_decomposition({}, 2, {0.3}).gate_operations(false).size(), 1u);
    // 1e-11 falls below the cut, so no gate remains.
    EXPECT_TRUE(ucry_decomposition({}, 2, {1e-11}).gate_operations(false).empty());
    // Equal angles on one control: the second rotation vanishes, both CNOTs remain.
    const auto equal = ucry_decomposition({1}, 0, {0.4, 0.4}).gate_operations(false);
    ASSERT_EQ(equal.size(), 3u);
    EXPECT_EQ(equal[0].gate_type(), RY_GATE);
    EXPECT_NEAR(equal[0].parameters()[0], 0.4, 1e-15);
    EXPECT_EQ(equal[1].gate_type(), CNOT_GATE);
    EXPECT_EQ(equal[2].gate_type(), CNOT_GATE);
    // Opposite angles: the first rotation vanishes.
    const auto opposite = ucrz_decomposition({1}, 0, {0.7, -0.7}).gate_operations(false);
    ASSERT_EQ(opposite.size(), 3u);
    EXPECT_EQ(opposite[0].gate_type(), CNOT_GATE);
    EXPECT_EQ(opposite[1].gate_type(), RZ_GATE);
    EXPECT_NEAR(opposite[1].parameters()[0], 0.7, 1e-15);
    // All zero: only the 2^k CNOT gates, controls in Gray-code order.
    const auto zeros = ucry_decomposition({4, 5, 6}, 0, std::vector<double>(8, 0.0)).gate_operations(false);
    // Each CNOT's control is the bit that changes between consecutive Gray codes 0,1,3,2,6,7,5,4
    // and back to 0: bits 0,1,0,2,0,1,0,2 pick controls 4,5,4,6,4,5,4,6.
    const std::vector<uint64_t> order = {4, 5, 4, 6, 4, 5, 4, 6};
    ASSERT_EQ(zeros.size(), order.size());
    for (size_t i = 0; i < zeros.size(); ++i)
        EXPECT_EQ(zeros[i].target_qubits(), (Qubits{order[i], 0}));
}

TEST(UniformlyControlledRotations, GrayCodeAndTransformHelpers)
{
    EXPECT_EQ(_gray_code(0), std::vector<int>({0}));
    EXPECT_EQ(_gray_code(3), std::vector<int>({0, 1, 3, 2, 6, 7, 5, 4}));
    // The expected values fit the sign (-1)^popcount(b AND gray(j)): gray(2)=3, 1 AND 3 = 1 gives
    // -1, and 3 AND 3 has two bits, giving +1.
    EXPECT_EQ(_matrix_M_entry(1, 2), -1);
    EXPECT_EQ(_matrix_M_entry(3, 2), 1);
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(_matrix_M_entry(b, 0), 1);
    // theta = M^{-1} alpha: multiplying back by M gives alpha.
    std::mt19937_64 rng(5);
    const std::vector<double> alpha = angles(8, rng);
    const std::vector<double> theta = _compute_theta(alpha);
    for (int b = 0; b < 8; ++b) {
        double sum = 0;
        for (int j = 0; j < 8; ++j)
            sum += _matrix_M_entry(b, j) * theta[static_cast<size_t>(j)];
        EXPECT_NEAR(sum, alpha[static_cast<size_t>(b)], 1e-12);
    }
    // A length that is not a power of two divides by 2^floor(log2).
    const std::vector<double> three = _compute_theta({1.0, 2.0, 4.0});
    EXPECT_DOUBLE_EQ(three[0], (1.0 + 2.0 + 4.0) / 2);
}

TEST(UniformlyControlledRotations, MultiControlledFormFollowsQubitNumbers)
{
    std::mt19937_64 rng(17);
    const std::vector<double> a = angles(4, rng);
    const QCircuit c = ucry_circuit({2, 5}, 0, a);
    // Two controls give 12 top-level operations.
    EXPECT_EQ(c.m_operations.size(), 12u);
    // Bit t of the state is the t-th lowest-numbered control: as the Gray-code
    // builder with the list in ascending order, whatever order is given.
    const Mat want = circuit_reference(ucry_decomposition({2, 5}, 0, a), 6);
    EXPECT_LT((circuit_reference(c, 6) - want).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((circuit_reference(ucry_circuit({5, 2}, 0, a), 6) - want).cwiseAbs().maxCoeff(), 1e-12);
    // Without controls: empty flips around one plain RY.
    const QCircuit none = ucry_circuit({}, 1, {0.25});
    ASSERT_EQ(none.m_operations.size(), 3u);
    EXPECT_LT((circuit_reference(none, 2) - embed(ry(0.25), {1}, 2)).cwiseAbs().maxCoeff(), 1e-15);
}

TEST(UniformlyControlledGates, CircuitEqualsTheGateUpToPhase)
{
    std::mt19937_64 rng(202);
    for (int k = 0; k <= 4; ++k) {
        SCOPED_TRACE("k=" + std::to_string(k));
        const int n = k + 1;
        const Placement p = place(k, n, rng);
        std::vector<Mat> us;
        for (int i = 0; i < (1 << k); ++i)
            us.push_back(random_unitary(2, rng));
        const std::vector<Eigen::MatrixXcd> input(us.begin(), us.end());
        // false keeps the trailing diagonal, so the circuit matches the gate up to a global phase
        // only.
        const QCircuit c = uc_decomposition(as_size(p.controls), p.target, input, false);
        const Mat want = uniformly_controlled_reference(us, p.controls, p.target, n);
        EXPECT_LT(phase_free_distance(circuit_reference(c, n), want), 1e-9);
        EXPECT_EQ(count_gates(c, U4_GATE), 1 << k);
        if (k == 0) {
            // One U4 equal to the matrix, phase included; no diagonal.
            EXPECT_EQ(c.gate_operations(false).size(), 1u);
            EXPECT_LT((circuit_reference(c, n) - want).cwiseAbs().maxCoeff(), 1e-12);
        }
        // The CNOTs before the trailing diagonal: 2^k - 1 of them.
        QCircuit body = uc_decomposition(as_size(p.controls), p.target, input, true);
        EXPECT_EQ(count_gates(body, CNOT_GATE), (1 << k) - 1);
        EXPECT_EQ(count_gates(body, U4_GATE), 1 << k);
        // With the diagonal left out, body then the diagonal gives the gate.
        std::vector<Eigen::MatrixXcd> gates;
        Eigen::VectorXcd diagonal;
        // Fills the single-qubit gates and the diagonal that the true form leaves off.
        _dec_uc_sqg(input, gates, diagonal);
        // The diagonal's qubit order is the target first, then the controls in the given order.
        std::vector<uint64_t> dq{p.target};
        dq.insert(dq.end(), p.controls.begin(), p.controls.end());
        const std::vector<cd> d(diagonal.data(), diagonal.data() + diagonal.size());
        // The left factor acts last, so the diagonal follows the body.
        EXPECT_LT(phase_free_distance(diagonal_reference(d, dq, n) * circuit_reference(body, n), want), 1e-9);
    }
}

TEST(UniformlyControlledGates, CnotControlsRunInTrailingZeroOrder)
{
    std::mt19937_64 rng(3);
    std::vector<Eigen::MatrixXcd> us;
    for (int i = 0; i < 4; ++i)
        us.push_back(random_unitary(2, rng));
    const auto gates = uc_decomposition({3, 1}, 0, us, true).gate_operations(false);
    std::vector<uint64_t> cnot_controls;
    for (const auto& g : gates)
        if (g.gate_type() == CNOT_GATE)
            cnot_controls.push_back(g.target_qubits()[0]);
    // CNOT i uses the control at the trailing-zero count of i: i=1,2,3 give 0,1,0, so 3,1,3.
    EXPECT_EQ(cnot_controls, (std::vector<uint64_t>{3, 1, 3}));
}

TEST(DiagonalGates, CircuitEqualsTheDiagonalUpToPhase)
{
    std::mt19937_64 rng(303);
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const std::vector<uint64_t> q = shuffled_qubits(n, rng);
        const std::vector<cd> d = random_phases(size_t(1) << n, rng);
        const QCircuit c = diagonal_decomposition(as_size(q), d);
        EXPECT_LT(phase_free_distance(circuit_reference(c, n), diagonal_reference(d, q, n)), 1e-9);
        // n wires cost 2^n - 2 CNOTs in n top-level operations: n=1 gives 0 CNOTs, and n=3 gives
        // 6.
        EXPECT_EQ(count_gates(c, CNOT_GATE), (1 << n) - 2);
        EXPECT_EQ(c.m_operations.size(), static_cast<size_t>(n));
    }
}

TEST(DiagonalGates, SmallCases)
{
    // {1, -1}: one RZ(pi).
    const auto z = diagonal_decomposition({4}, {1.0, -1.0}).gate_operations(false);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].gate_type(), RZ_GATE);
    // RZ(pi) is diag(-i, i), which is -i times {1, -1}, so it matches up to phase.
    EXPECT_NEAR(z[0].parameters()[0], M_PI, 1e-15);
    // {w, w}: one empty nested circuit.
    const QCircuit same = diagonal_decomposition({0}, {std::polar(1.0, 0.3), std::polar(1.0, 0.3)});
    // Equal entries differ from the identity only by phase, leaving one nested circuit with no
    // gates.
    EXPECT_EQ(same.m_operations.size(), 1u);
    EXPECT_TRUE(same.gate_operations(false).empty());
    // CZ: RZ, CNOT, RZ, CNOT on q0 then RZ on q1; extra qubits unused.
    const auto cz = diagonal_decomposition({0, 1, 7}, {1.0, 1.0, 1.0, -1.0}).gate_operations(false);
    ASSERT_EQ(cz.size(), 5u);
    EXPECT_EQ(cz[1].target_qubits(), (Qubits{1, 0}));
    EXPECT_EQ(cz[4].target_qubits(), (Qubits{1}));
    // One entry, or none: empty.
    EXPECT_TRUE(diagonal_decomposition({0}, {std::polar(1.0, 2.0)}).m_operations.empty());
    EXPECT_TRUE(diagonal_decomposition({0}, {}).m_operations.empty());
    // A modulus within 1e-10 of one is accepted.
    EXPECT_NO_THROW(diagonal_decomposition({0}, {1.0 + 5e-11, 1.0}));
}

TEST(UniformlyControlledGates, RefusalsCarryTheirMessages)
{
    const Eigen::MatrixXcd id = Eigen::MatrixXcd::Identity(2, 2);
    Eigen::MatrixXcd not_unitary = Eigen::MatrixXcd::Identity(2, 2);
    not_unitary(1, 1) = 2;
    // Messages are compared whole, spacing included. Three matrices report the power-of-two text
    // even with no controls, while empty or mismatched lists report the control-size text.
    const struct {
        std::vector<size_t> controls;
        std::vector<Eigen::MatrixXcd> us;
        std::string message;
    } plain[] = {
        {{}, {}, "not correspond  ctrl qubits size"},
        {{1}, {}, "not correspond  ctrl qubits size"},
        {{1, 2}, {id, id, id}, "need power of 2"},
        {{}, {id, id, id}, "need power of 2"},
        {{1, 2}, {id, id}, "not correspond  ctrl qubits size"},
    };
    for (const auto& c : plain) {
        try {
            uc_decomposition(c.controls, 0, c.us, false);
            ADD_FAILURE() << "accepted; expected " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // `expect_failure` also checks the failure line's place, given as file, line and function.
    const std::string uc_place = "UniformlyControlledGates 227 uc_decomposition";
    // A matrix that is not unitary and a 4x4 matrix both give the same message.
    expect_failure([&] { uc_decomposition({1}, 0, {id, not_unitary}, false); }, "uc_circuit not valid matrix!", uc_place);
    expect_failure([&] { uc_decomposition({}, 0, {Eigen::MatrixXcd::Identity(4, 4)}, false); },
                   "uc_circuit not valid matrix!", uc_place);

    try {
        diagonal_decomposition({0, 1}, {1.0, 1.0, 1.0});
        ADD_FAILURE() << "three entries accepted";
    } catch (const std::runtime_error& e) {
        // A length that is not a power of two is a plain throw, with no place line checked.
        EXPECT_EQ(std::string(e.what()), "diag size must be 2^k");
    }
    expect_failure([] { diagonal_decomposition({0}, {1.0000001, 1.0}); }, "val error",
                   "UniformlyControlledGates 169 diagonal_decomposition");
}

} // namespace
