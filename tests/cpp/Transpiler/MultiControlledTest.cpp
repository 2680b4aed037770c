// Multi-controlled X networks and the multi-controlled rotation, phase, X and
// general one-target decompositions: every result equals the controlled gate
// of the dense reference exactly (no global phase), on seeded qubit orders.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/MultiControlled.h"
#include "Transpiler/TranspilerTestSupport.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
// Shared tolerance for the exact comparisons; the general one-qubit test uses a looser 1e-7.
constexpr double kTol = 1e-9;

/// n distinct qubits 0 .. n-1 in a seeded random order.
Qubits shuffled(int n, std::mt19937_64& rng)
{
    // iota fills 0 .. n-1 before the shuffle, so the qubits stay distinct; n = 3 might give {2, 0,
    // 1}.
    Qubits q(static_cast<size_t>(n));
    std::iota(q.begin(), q.end(), 0);
    std::shuffle(q.begin(), q.end(), rng);
    return q;
}

/// The CNOT count of the networks: 1, 6, 14, then 8k - 6.
size_t network_cnots(size_t k) { return k == 1 ? 1 : k == 2 ? 6 : k == 3 ? 14 : 8 * k - 6; }

TEST(MultiControlledXTest, ToffoliAndThreeControlNetworksAreExact)
{
    std::mt19937_64 rng(31);
    for (int trial = 0; trial < 6; ++trial) {
        // Five qubits, although Toffoli uses three and C3X four; embedding the reference on all
        // five checks that the unused qubits see identity.
        const Qubits q = shuffled(5, rng);  // one spare qubit stays untouched
        const std::vector<QGate> toffoli = toffoli_network(q[0], q[1], q[2]);
        // The Toffoli network is 15 gates, 6 of them CNOTs; below, the three-control circuit is 31
        // gates with 14 CNOTs.
        EXPECT_EQ(toffoli.size(), 15u);
        EXPECT_EQ(count_kind(toffoli, CNOT_GATE), 6u);
        EXPECT_LT(max_diff(reference_unitary(toffoli, 5), embed_controlled(pauli_x(), {q[2]}, {q[0], q[1]}, 5)),
                  kTol);

        const std::vector<QGate> c3x = c3x_circuit({q[0], q[1], q[2], q[3]}).gate_operations(false);
        EXPECT_EQ(c3x.size(), 31u);
        EXPECT_EQ(count_kind(c3x, CNOT_GATE), 14u);
        EXPECT_LT(max_diff(reference_unitary(c3x, 5),
                           embed_controlled(pauli_x(), {q[3]}, {q[0], q[1], q[2]}, 5)),
                  kTol);
    }
}

TEST(MultiControlledXTest, DirtyAncillaChainsAreExactForEveryAncillaState)
{
    // For every basis state of the borrowed ancillas, a random state of
    // controls and target comes out as under the controlled X, with the
    // ancillas unchanged; small chains are also compared as whole unitaries.
    std::mt19937_64 rng(47);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        // One borrowed ancilla per control beyond two: k = 1 or 2 takes none, k = 6 takes 4,
        // giving n = 6 + 1 + 4 = 11 qubits.
        const int borrowed = std::max(0, k - 2);
        const int n = k + 1 + borrowed;
        const Qubits q = shuffled(n, rng);
        const Qubits controls(q.begin(), q.begin() + k);
        const uint64_t target = q[size_t(k)];
        const Qubits ancillas(q.begin() + k + 1, q.end());
        const std::vector<QGate> gates =
            mcx_dirty_ancilla_circuit(k, controls, ancillas, target).gate_operations(false);
        // Past three controls the count is 20k - 12, e.g. 68 gates for k = 4 and 108 for k = 6.
        const size_t expected_gates = k == 1 ? 1 : k == 2 ? 15 : k == 3 ? 31 : size_t(20 * k - 12);
        EXPECT_EQ(gates.size(), expected_gates);
        EXPECT_EQ(count_kind(gates, CNOT_GATE), network_cnots(size_t(k)));
        expect_small_gates(gates);
        const QGate mcx = X(target).control(controls);
        // Dense unitaries double in size with each qubit, so the whole-matrix check stops at n =
        // 7, the k = 4 case.
        if (n <= 7) {
            EXPECT_LT(max_diff(reference_unitary(gates, n), reference_unitary({mcx}, n)), kTol);
        }

        Qubits working = controls;
        working.push_back(target);
        // Each of the 2^borrowed ancilla basis states is tried; a dirty-ancilla chain must work
        // whatever the ancillas hold.
        for (uint64_t a = 0; a < (uint64_t{1} << borrowed); ++a) {
            const Vec phi = random_state(k + 1, rng);
            Mat psi = Mat::Zero(Eigen::Index(1) << n, 1);
            // Scatters the working-qubit amplitudes into the full register: bit j of i goes to
            // qubit working[j] and bit j of a to ancillas[j], e.g. working = {2, 0} and i = 1 set
            // bit 2.
            for (Eigen::Index i = 0; i < phi.size(); ++i) {
                uint64_t index = 0;
                for (size_t j = 0; j < working.size(); ++j)
                    index |= ((uint64_t(i) >> j) & 1U) << working[j];
                for (size_t j = 0; j < ancillas.size(); ++j)
                    index |= ((a >> j) & 1U) << ancillas[j];
                psi(Eigen::Index(index), 0) = phi[i];
            }
            // The reference applies only the controlled X, so equality also shows the ancillas end
            // in the basis state a they began in.
            Mat expected = psi;
            apply_reference(mcx, expected);
            for (const auto& g : gates)
                apply_reference(g, psi);
            EXPECT_LT(max_diff(psi, expected), kTol) << "ancilla state " << a;
        }
    }
}

TEST(MultiControlledXTest, RefusesMismatchedCountsAndMissingAncillas)
{
    // The count 4 does not match the five controls given, and zero controls is refused; both give
    // the generic message.
    expect_failure([] { mcx_dirty_ancilla_circuit(4, {0, 1, 2, 3, 4}, {5, 6}, 7); }, "Decompose error!!!!!!!!");
    expect_failure([] { mcx_dirty_ancilla_circuit(0, {}, {}, 7); }, "Decompose error!!!!!!!!");
    // Five controls need 5 - 2 = 3 borrowed ancillas, so a list of two is refused with a message
    // naming both counts.
    expect_failure([] { mcx_dirty_ancilla_circuit(5, {0, 1, 2, 3, 4}, {5, 6}, 7); },
                   "X with 5 controls borrows 3 ancillas, got 2.");
    // Three controls ignore any ancilla list.
    EXPECT_EQ(mcx_dirty_ancilla_circuit(3, {0, 1, 2}, {4, 5, 6}, 3).gate_operations(false).size(), 31u);
}

// Pairs a rotation kind with the dense function that gives its 2x2 matrix for an angle.
struct RotationCase {
    GateType kind;
    Mat (*reference)(double);
};

TEST(MultiControlledSu2Test, RotationsUnderTwoToSevenControls)
{
    // Gate and CNOT counts of the four-network construction, two more gates with the frame.
    const std::vector<size_t> gates_for = {0, 0, 8, 36, 64, 96, 128, 202};
    const std::vector<size_t> cnots_for = {0, 0, 4, 14, 24, 40, 56, 80};
    const std::vector<RotationCase> kinds = {{RX_GATE, rx}, {RY_GATE, ry}, {RZ_GATE, rz}};
    std::mt19937_64 rng(53);
    std::uniform_real_distribution<double> angle(-2 * M_PI, 2 * M_PI);
    for (int n = 2; n <= 7; ++n)
        for (const auto& [kind, reference] : kinds) {
            SCOPED_TRACE(std::to_string(n) + " controls, kind " + std::to_string(kind));
            const Qubits q = shuffled(n + 1, rng);
            const Qubits controls(q.begin(), q.begin() + n);
            const uint64_t t = q[size_t(n)];
            const double theta = angle(rng);
            const QGate g(kind, Qubits{t}, GateParams{theta});
            // The decomposition is given the gate without controls, plus the control count, the
            // control list and the target.
            const std::vector<QGate> out = decompose_multi_controlled_su2(g, n, controls, t);
            EXPECT_EQ(out.size(), gates_for[size_t(n)] + (kind == RX_GATE ? 2 : 0));
            EXPECT_EQ(count_kind(out, CNOT_GATE), cnots_for[size_t(n)]);
            expect_small_gates(out);
            EXPECT_LT(max_diff(reference_unitary(out, n + 1), embed_controlled(reference(theta), {t}, controls, n + 1)),
                      kTol);
        }
}

TEST(MultiControlledSu2Test, OneControlOrNoneReturnsTheGateItself)
{
    // The adjoint flag is set on the controlled gate, so the pass-through must keep the control,
    // the flag and the angle.
    const QGate g = RZ(2, 0.3).control(Qubits{5}).dagger();
    // Zero or a negative count is treated like one control: the gate comes back untouched.
    for (int n : {1, 0, -2}) {
        const std::vector<QGate> out = decompose_multi_controlled_su2(g, n, {5}, 2);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].control_qubits(), Qubits({5}));
        EXPECT_TRUE(out[0].is_dagger());
        EXPECT_EQ(out[0].parameters(), GateParams({0.3}));
    }
}

// Normalising (a_re, a_im, b) to unit length gives [[a, -b], [b, conj a]] with b real and
// determinant |a|^2 + b^2 = 1.
Mat su2_with_real_secondary(double a_re, double a_im, double b)
{
    const double norm = std::sqrt(a_re * a_re + a_im * a_im + b * b);
    const cd a(a_re / norm, a_im / norm);
    const double bb = b / norm;
    return mat2(a, -bb, bb, std::conj(a));
}

// Here the main diagonal is real and b complex: [[a, -conj b], [b, a]] with determinant a^2 +
// |b|^2 = 1 after normalising.
Mat su2_with_real_main(double a, double b_re, double b_im)
{
    const double norm = std::sqrt(a * a + b_re * b_re + b_im * b_im);
    const cd b(b_re / norm, b_im / norm);
    return mat2(a / norm, -std::conj(b), b, a / norm);
}

TEST(MultiControlledSu2Test, MatrixRouteForSpecialUnitariesWithARealDiagonal)
{
    std::mt19937_64 rng(59);
    std::normal_distribution<double> g;
    // Fixed cases first: -I, I, a Y rotation and RX(pi), whose main diagonal is zero; four random
    // matrices of each shape follow.
    std::vector<Mat> matrices = {-Mat::Identity(2, 2), Mat::Identity(2, 2), pauli_rotation(pauli_y(), 1.1),
                                 mat2(0, -kI1, -kI1, 0) /* RX(pi), neither diagonal zero-free */};
    for (int i = 0; i < 4; ++i) {
        matrices.push_back(su2_with_real_secondary(g(rng), g(rng), g(rng)));
        matrices.push_back(su2_with_real_main(g(rng), g(rng), g(rng)));
    }
    for (size_t i = 0; i < matrices.size(); ++i)
        for (int n : {2, 3, 5}) {
            SCOPED_TRACE(std::to_string(i) + " with " + std::to_string(n) + " controls");
            const Qubits q = shuffled(n + 1, rng);
            const Qubits controls(q.begin(), q.begin() + n);
            const uint64_t t = q[size_t(n)];
            const std::vector<QGate> out =
                decompose_multi_controlled_su2(QOracle({t}, matrices[i]), n, controls, t);
            expect_small_gates(out);
            EXPECT_LT(max_diff(reference_unitary(out, n + 1), embed_controlled(matrices[i], {t}, controls, n + 1)),
                      kTol);
        }
}

TEST(MultiControlledSu2Test, MatrixRouteRefusals)
{
    // Z and diag(i, 1) fail the determinant test; the third matrix passes it but has complex
    // entries on both diagonals.
    const std::vector<std::pair<Mat, std::string>> refused = {
        {pauli_z(), "Unitary must have determinant 1."},
        {mat2(kI1, 0, 0, 1), "Unitary must have determinant 1."},
        // det 1, but neither diagonal real: e^{i/3} RZ-like times a complex off-diagonal.
        {mat2(std::polar(0.6, 0.4), -std::conj(std::polar(0.8, 0.9)), std::polar(0.8, 0.9),
              std::conj(std::polar(0.6, 0.4))),
         "Matrix must have one real diagonal."},
    };
    for (const auto& [m, message] : refused)
        expect_failure([&] { decompose_multi_controlled_su2(QOracle({2}, m), 2, {0, 1}, 2); }, message);
}

TEST(MultiControlledPhaseTest, CascadeIsExactWithAndWithoutAdjoint)
{
    // Gate counts by control count: 1 gate with none, 2 with one, rising to 206 with five.
    const std::vector<size_t> gates_for = {1, 2, 10, 46, 110, 206};
    std::mt19937_64 rng(61);
    std::uniform_real_distribution<double> angle(-2 * M_PI, 2 * M_PI);
    for (int m = 0; m <= 5; ++m)
        for (bool dagger : {false, true}) {
            SCOPED_TRACE(std::to_string(m) + (dagger ? " controls, adjoint" : " controls"));
            const Qubits q = shuffled(m + 1, rng);
            const Qubits controls(q.begin(), q.begin() + m);
            const uint64_t t = q[size_t(m)];
            const double lambda = angle(rng);
            QGate g = P(t, lambda);
            g.set_dagger(dagger);
            const std::vector<QGate> out = decompose_multi_controlled_phase(g, controls, t);
            EXPECT_EQ(out.size(), gates_for[size_t(m)]);
            expect_small_gates(out);
            // The adjoint of the phase gate is compared with the phase gate at -lambda.
            EXPECT_LT(max_diff(reference_unitary(out, m + 1),
                               embed_controlled(ref_phase(dagger ? -lambda : lambda), {t}, controls, m + 1)),
                      kTol);
        }
}

TEST(MultiControlledXDecompositionTest, AnyControlCountWithAndWithoutAdjoint)
{
    // No entry exists for six controls, so for m = 6 the guard below skips the count and only the
    // matrix is checked.
    const std::vector<size_t> gates_for = {3, 4, 15, 31, 112, 208};
    std::mt19937_64 rng(67);
    for (int m = 0; m <= 6; ++m)
        for (bool dagger : {false, true}) {
            SCOPED_TRACE(std::to_string(m) + (dagger ? " controls, adjoint" : " controls"));
            const Qubits q = shuffled(m + 1, rng);
            const Qubits controls(q.begin(), q.begin() + m);
            const uint64_t t = q[size_t(m)];
            QGate g = X(t);
            g.set_dagger(dagger);
            const std::vector<QGate> out = decompose_multi_controlled_x(g, controls, t);
            if (size_t(m) < gates_for.size()) {
                EXPECT_EQ(out.size(), gates_for[size_t(m)]);
            }
            expect_small_gates(out);
            EXPECT_LT(max_diff(reference_unitary(out, m + 1), embed_controlled(pauli_x(), {t}, controls, m + 1)),
                      kTol);
            // With two controls the adjoint must be the Toffoli network read backwards, same kind
            // at each position and the opposite adjoint flag.
            if (dagger && m == 2) {
                // The adjoint form is the network reversed with every mark toggled.
                const std::vector<QGate> plain = toffoli_network(controls[0], controls[1], t);
                for (size_t i = 0; i < plain.size(); ++i) {
                    EXPECT_EQ(out[i].gate_type(), plain[plain.size() - 1 - i].gate_type());
                    EXPECT_NE(out[i].is_dagger(), plain[plain.size() - 1 - i].is_dagger());
                }
            }
        }
}

TEST(MultiControlledU2Test, AnyOneQubitUnitaryUnderControls)
{
    std::mt19937_64 rng(71);
    for (int m = 0; m <= 5; ++m)
        for (int trial = 0; trial < 3; ++trial)
            for (bool dagger : {false, true}) {
                SCOPED_TRACE(std::to_string(m) + " controls, trial " + std::to_string(trial));
                const Qubits q = shuffled(m + 1, rng);
                const Qubits controls(q.begin(), q.begin() + m);
                const uint64_t t = q[size_t(m)];
                // A general unitary, a diagonal one and an anti-diagonal one.
                Mat u = trial == 0   ? random_unitary(2, rng)
                        : trial == 1 ? mat2(std::polar(1.0, 0.7), 0, 0, std::polar(1.0, -2.1))
                                     : mat2(0, std::polar(1.0, 1.3), std::polar(1.0, 0.2), 0);
                QGate g = QOracle({t}, u);
                g.set_dagger(dagger);
                const std::vector<QGate> out = decompose_multi_controlled_u2(g, controls, t);
                expect_small_gates(out);
                // With the adjoint flag set, the reference is the conjugate transpose of u.
                const Mat expected = dagger ? Mat(u.adjoint()) : u;
                EXPECT_LT(max_diff(reference_unitary(out, m + 1), embed_controlled(expected, {t}, controls, m + 1)),
                          1e-7);
            }
}

TEST(MultiControlledU2Test, IdentityLeavesNothing)
{
    EXPECT_TRUE(decompose_multi_controlled_u2(I(3).control(Qubits{0, 1}), {0, 1}, 3).empty());
    EXPECT_TRUE(decompose_multi_controlled_u2(RZ(3, 0.0), {0, 1, 2}, 3).empty());
}

} // namespace
} // namespace Tavrin3
