/*
 * Checks the library's gate matrices against the independent textbook reference in GateReference.
 * Each fixed-matrix kind is tested in natural order and again on shuffled targets in library
 * order; oracles, target-order examples, identities between kinds and exact floating-point
 * constants are tested too. Further tests cover the permutation tables, concurrent use, refusal
 * messages, and the bit-for-bit agreement of the fixed-size one- and two-qubit routes with
 * QGate::matrix(true). Random draws use seeded mt19937_64 generators, so every failure repeats.
 * Tolerance checks apply where two matrices come from different product orders, and exact checks
 * where the bits themselves matter.
 */
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

// Bound on the largest absolute entry of a difference matrix. Products taken in a different order
// round differently, so the reference and the library agree only to within this.
constexpr double kTol = 1e-12;

bool is_projector(GateType t)
{
    return t == P0_GATE || t == P1_GATE || t == P00_GATE || t == P11_GATE;
}

// Copies the double's object representation into an integer, so a comparison sees the exact bit
// pattern; 0.0 and -0.0 differ here, though they compare equal as doubles.
uint64_t bits_of(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace

// Four random parameter sets per kind. The row counts are asserted first because subtracting
// matrices of different sizes is not valid in Eigen.
TEST(GateUnitaryMatrix, EveryKindInNaturalOrderMatchesTextbook)
{
    std::mt19937_64 rng(20240601);
    for (const auto& kind : matrix_kinds()) {
        for (int trial = 0; trial < 4; ++trial) {
            const auto params = random_angles(kind.params, rng);
            const Mat got = get_unitary_matrix(kind.type, params);
            const Mat want = natural_reference(kind.type, params);
            ASSERT_EQ(got.rows(), want.rows()) << gate_type_name(kind.type);
            EXPECT_LT((got - want).cwiseAbs().maxCoeff(), kTol) << gate_type_name(kind.type);
            if (!is_projector(kind.type)) {
                const Mat id = Mat::Identity(got.rows(), got.cols());
                EXPECT_LT((got.adjoint() * got - id).cwiseAbs().maxCoeff(), kTol)
                    << gate_type_name(kind.type);
            }
        }
    }
}

// Targets are drawn from qubits 0..6 in random order, so ascending, descending and mixed orders
// all occur. matrix_expanded must match the same library-order reference.
TEST(GateUnitaryMatrix, EveryKindInLibraryOrderOnUnsortedTargets)
{
    std::mt19937_64 rng(77);
    for (const auto& kind : matrix_kinds()) {
        for (int trial = 0; trial < 6; ++trial) {
            const auto params = random_angles(kind.params, rng);
            const auto targets = random_qubits(static_cast<std::size_t>(kind.targets), 7, rng);
            const QGate gate(kind.type, targets, Qubits{}, params);
            const Mat want = library_reference(natural_reference(kind.type, params),
                                               natural_bits(kind.type, targets.size()), targets);
            const Mat got = get_unitary_matrix_order(gate, params);
            EXPECT_LT((got - want).cwiseAbs().maxCoeff(), kTol)
                << gate_type_name(kind.type) << " trial " << trial;
            EXPECT_LT((gate.matrix_expanded() - want).cwiseAbs().maxCoeff(), kTol);
        }
    }
}

// One to four targets drawn from nine qubits. matrix_not_expanded must return the stored matrix
// exactly, with no reordering.
TEST(GateUnitaryMatrix, OraclesInLibraryOrderOnUnsortedTargets)
{
    std::mt19937_64 rng(5);
    for (std::size_t n = 1; n <= 4; ++n) {
        for (int trial = 0; trial < 4; ++trial) {
            const Mat u = random_unitary(1 << n, rng);
            const auto targets = random_qubits(n, 9, rng);
            const QGate gate(u, targets);
            const Mat want = library_reference(u, natural_bits(ORACLE_GATE, n), targets);
            EXPECT_LT((get_unitary_matrix_order(gate, {}) - want).cwiseAbs().maxCoeff(), kTol)
                << n << " targets";
            EXPECT_LT((gate.matrix_expanded() - want).cwiseAbs().maxCoeff(), kTol);
            EXPECT_EQ(gate.matrix_not_expanded(), u);
        }
    }
}

// The T entry is compared bit by bit, so a value off in its last place fails. s and sp differ in
// their last digit, and each expected entry names which of the two it must be.
TEST(GateUnitaryMatrix, ExactConstants)
{
    const double s = 0.7071067811865476, sp = 0.7071067811865475;
    const Mat t = get_unitary_matrix(T_GATE, {});
    EXPECT_EQ(bits_of(t(1, 1).real()), 0x3FE6A09E667F3BCDull);
    EXPECT_EQ(bits_of(t(1, 1).imag()), 0x3FE6A09E667F3BCCull);
    EXPECT_EQ(t(0, 0), cd(1, 0));
    EXPECT_EQ(get_unitary_matrix(S_GATE, {})(1, 1), cd(0, 1));
    EXPECT_EQ(GateUnitaryMatrix::T_DAGGER()(1, 1), cd(s, -sp));
    EXPECT_EQ(GateUnitaryMatrix::S_DAGGER()(1, 1), cd(0, -1));
    EXPECT_EQ(get_unitary_matrix(P00_GATE, {}), diag4(1, 1, 1, 0));
    EXPECT_EQ(get_unitary_matrix(P11_GATE, {}), diag4(0, 0, 0, 1));

    const Mat u2 = get_unitary_matrix(U2_GATE, {0.0, 0.0});
    EXPECT_EQ(u2(0, 0), cd(s, 0));
    EXPECT_EQ(u2(1, 1), cd(s, 0));
    // The complex == compares doubles with ==, under which -0.0 equals 0.0, so the sign of zero is
    // not checked here.
    EXPECT_EQ(u2(0, 1), cd(-sp, -0.0));
    EXPECT_EQ(u2(1, 0), cd(sp, 0));
    EXPECT_EQ(get_unitary_matrix(H_GATE, {})(1, 1), cd(-s, 0));
    EXPECT_EQ(get_unitary_matrix(SQISWAP_GATE, {})(1, 2), cd(0, s));
}

// Both helpers must match embed_controlled, one with the control on qubit 1 and target on qubit 0,
// the other with the two swapped.
TEST(GateUnitaryMatrix, ControlledFormsOfTwoQubits)
{
    std::mt19937_64 rng(3);
    const Mat u = random_unitary(2, rng);
    const Eigen::Matrix2cd u2 = u;
    // Control on the high bit, and on the low bit.
    EXPECT_LT((Mat(GateUnitaryMatrixUtils::get_controlled_unitary(u2)) - embed_controlled(u, {0}, {1}, 2))
                  .cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((Mat(GateUnitaryMatrixUtils::get_inverse_controlled_unitary(u2)) -
               embed_controlled(u, {1}, {0}, 2)).cwiseAbs().maxCoeff(), kTol);
}

TEST(GateUnitaryMatrix, TargetOrderExamples)
{
    // The first target acts as the control. With {2, 0} the control is the higher qubit, matching
    // the library CNOT. With {0, 2} bit 1 flips when bit 0 is set, so states 1 and 3 trade places.
    const Mat cnot_high = get_unitary_matrix_order(QGate(CNOT_GATE, {2, 0}, {}), {});
    EXPECT_EQ(cnot_high, Mat(GateUnitaryMatrix::CNOT()));
    Mat cnot_low = Mat::Zero(4, 4);
    cnot_low(0, 0) = cnot_low(1, 3) = cnot_low(2, 2) = cnot_low(3, 1) = 1;
    EXPECT_EQ(get_unitary_matrix_order(QGate(CNOT_GATE, {0, 2}, {}), {}), cnot_low);

    const GateParams cu = {0, M_PI, 0, 0};  // U4 = diag(-i, i)
    // With control 1 above target 0, U acts on the low bit when the high bit is set, giving
    // diag(1, 1, -i, i). With {0, 1} the control is the low bit, so states 1 and 3 take -i and i.
    EXPECT_LT((get_unitary_matrix_order(QGate(CU_GATE, {1, 0}, cu), cu) - diag4(1, 1, -kI1, kI1))
                  .cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((get_unitary_matrix_order(QGate(CU_GATE, {0, 1}, cu), cu) - diag4(1, -kI1, 1, kI1))
                  .cwiseAbs().maxCoeff(), kTol);

    const double th = 0.7;
    EXPECT_EQ(get_unitary_matrix_order(QGate(RZX_GATE, {0, 1}, {th}), {th}),
              Mat(GateUnitaryMatrix::RZX(th)));
    const cd ch = std::cos(th / 2), ish = kI1 * std::sin(th / 2);
    // With targets {1, 0}, Z sits on the high bit. The matrix is block-diagonal: RX(th) on the low
    // bit when the high bit is 0, and RX(-th) when it is 1.
    Mat swapped(4, 4);
    swapped << ch, -ish, 0, 0, -ish, ch, 0, 0, 0, 0, ch, ish, 0, 0, ish, ch;
    EXPECT_LT((get_unitary_matrix_order(QGate(RZX_GATE, {1, 0}, {th}), {th}) - swapped)
                  .cwiseAbs().maxCoeff(), kTol);

    // Oracle on descending targets: rows and columns 1 and 2 exchanged.
    Mat stored(4, 4);
    // Numbers the entries 0..15 column by column, so every entry differs and any row or column
    // move shows. Ascending targets {0, 1} must return the matrix unchanged.
    for (int k = 0; k < 16; ++k)
        stored(k % 4, k / 4) = k;
    const Mat back = get_unitary_matrix_order(QGate(stored, {1, 0}), {});
    const int perm[4] = {0, 2, 1, 3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(back(r, c), stored(perm[r], perm[c]));
    EXPECT_EQ(get_unitary_matrix_order(QGate(stored, {0, 1}), {}), stored);

    // A TOFFOLI whose target is the lowest qubit flips bit 0 when bits 1 and 2 are set.
    Mat toffoli_low = Mat::Identity(8, 8);
    toffoli_low.row(6).swap(toffoli_low.row(7));
    EXPECT_EQ(get_unitary_matrix_order(QGate(TOFFOLI_GATE, {5, 3, 1}, {}), {}), toffoli_low);
    // Controls 0 and 1 rank as bits 0 and 1, and target 4 ranks as bit 2, so states 3 and 7 trade
    // places.
    Mat toffoli_high = Mat::Identity(8, 8);
    toffoli_high.row(3).swap(toffoli_high.row(7));
    EXPECT_EQ(get_unitary_matrix_order(QGate(TOFFOLI_GATE, {0, 1, 4}, {}), {}), toffoli_high);
}

TEST(GateUnitaryMatrix, SymmetricKindsIgnoreTargetOrder)
{
    // Each kind gets the single parameter 0.37. The two target orders are compared exactly, so
    // they must give identical bits, not just close values.
    for (GateType t : {RXX_GATE, RYY_GATE, RZZ_GATE, CP_GATE, SWAP_GATE, ISWAP_GATE, SQISWAP_GATE,
                       MS_GATE, CZ_GATE, P00_GATE, P11_GATE}) {
        const GateParams p = {0.37};
        EXPECT_EQ(get_unitary_matrix_order(QGate(t, {0, 1}, p), p),
                  get_unitary_matrix_order(QGate(t, {1, 0}, p), p))
            << gate_type_name(t);
    }
}

TEST(GateUnitaryMatrix, Identities)
{
    const double a = 0.3, b = -1.1, c = 2.4, d = 0.9;
    auto m = [](GateType t, GateParams p = {}) { return get_unitary_matrix(t, p); };
    const Mat id2 = Mat::Identity(2, 2);
    EXPECT_LT((m(H_GATE) * m(H_GATE) - id2).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(S_GATE) * m(S_GATE) - m(Z_GATE)).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(T_GATE) * m(T_GATE) - m(S_GATE)).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(SQISWAP_GATE) * m(SQISWAP_GATE) - m(ISWAP_GATE)).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(X1_GATE) - m(RX_GATE, {M_PI / 2})).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(Y1_GATE) - m(RY_GATE, {M_PI / 2})).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(Z1_GATE) - m(RZ_GATE, {M_PI / 2})).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(U4_GATE, {a, b, c, d}) -
               std::exp(kI1 * a) * m(RZ_GATE, {b}) * m(RY_GATE, {c}) * m(RZ_GATE, {d}))
                  .cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(U2_GATE, {b, d}) - m(U3_GATE, {M_PI / 2, b, d})).cwiseAbs().maxCoeff(), kTol);
    // U1 and P must give bit-identical matrices; every other identity is checked within kTol.
    EXPECT_EQ(m(U1_GATE, {c}), m(P_GATE, {c}));
    EXPECT_LT((m(CP_GATE, {c}) - controlled(m(P_GATE, {c}), 1)).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(MS_GATE) - m(RXX_GATE, {M_PI / 2})).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(RPHI_GATE, {c, 0.0}) - m(RX_GATE, {c})).cwiseAbs().maxCoeff(), kTol);
    EXPECT_LT((m(RPHI_GATE, {c, M_PI / 2}) - m(RY_GATE, {c})).cwiseAbs().maxCoeff(), kTol);
}

TEST(GateUnitaryMatrix, PermutationTables)
{
    const auto& p = SingletonPermutation::get_instance();
    EXPECT_EQ(&p, &SingletonPermutation::get_instance());
    // Each three-qubit table moves the bits as its name says.
    auto moved = [](int index, int to0, int to1, int to2) {
        return (((index >> 0) & 1) << to0) | (((index >> 1) & 1) << to1) | (((index >> 2) & 1) << to2);
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p.exchange_bits_0_1[i], moved(i, 1, 0, 2));
        EXPECT_EQ(p.exchange_bits_1_2[i], moved(i, 0, 2, 1));
        // The two rotation tables are only checked to undo each other, not against a formula.
        EXPECT_EQ(p.rotate_bits_0_to_1_to_2[p.rotate_bits_0_to_2_to_1[i]], i);
        EXPECT_EQ(p.exchange_bits_0_2[i], moved(i, 2, 1, 0));
    }
    EXPECT_EQ(p.two_qubit_exchange, (std::array<int32_t, 4>{{0, 2, 1, 3}}));
}

TEST(GateUnitaryMatrix, ConcurrentFirstUse)
{
    // Eight threads each build the same TOFFOLI matrix. Both vectors are sized before any thread
    // starts and are never resized, so each thread writes only its own slot; all threads are
    // joined before anything is read.
    std::vector<std::thread> threads;
    std::vector<Mat> results(8);
    // An exception on a thread is reported here instead of ending the binary.
    std::vector<std::string> errors(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, &errors, i] {
            try {
                results[static_cast<std::size_t>(i)] =
                    get_unitary_matrix_order(QGate(TOFFOLI_GATE, {2, 0, 1}, {}), {});
            } catch (const std::exception& e) {
                errors[static_cast<std::size_t>(i)] = e.what();
            }
        });
    for (auto& t : threads)
        t.join();
    for (const std::string& e : errors)
        ASSERT_TRUE(e.empty()) << e;
    for (const auto& r : results)
        EXPECT_EQ(r, results[0]);
}

TEST(GateUnitaryMatrix, RefusedKinds)
{
    const std::string place = "GateUnitaryMatrix.cpp 491 get_unitary_matrix";
    // Each listed value, cast to GateType, must fail with a message carrying that same number and
    // with the given place string.
    for (int kind : {0, 1, 14, 38, 40, 48, 55, 56, 57, 58, -1})
        expect_failure([&] { get_unitary_matrix(static_cast<GateType>(kind), {}); },
                       "invalid gate type : " + std::to_string(kind), place);

    QGate barrier(BARRIER_GATE, {0}, {});
    expect_failure([&] { get_unitary_matrix_order(barrier, {}); }, "invalid gate type : 55",
                   "GateUnitaryMatrix.cpp 406 get_unitary_matrix_order");
    // Overwriting m_gate_type reuses the barrier object to send a second refused kind through
    // get_unitary_matrix_order.
    barrier.m_gate_type = UNNAMED_GATE_14;
    expect_failure([&] { get_unitary_matrix_order(barrier, {}); }, "invalid gate type : 14",
                   "GateUnitaryMatrix.cpp 406 get_unitary_matrix_order");
}

TEST(GateUnitaryMatrix, RefusesTooFewParametersAndMisfitTargets)
{
    for (const auto& kind : matrix_kinds()) {
        if (kind.params == 0)
            continue;
        // One parameter fewer than the kind takes must be refused with the same message by both
        // get_unitary_matrix and get_unitary_matrix_order. Targets 0..k-1 are valid, so only the
        // parameter count is wrong.
        const GateParams few(static_cast<std::size_t>(kind.params - 1), 0.5);
        const std::string msg = "gate " + gate_type_name(kind.type) + " needs " +
                                std::to_string(kind.params) + " parameter(s), got " +
                                std::to_string(few.size()) + ".";
        expect_failure([&] { get_unitary_matrix(kind.type, few); }, msg);
        Qubits targets(static_cast<std::size_t>(kind.targets));
        std::iota(targets.begin(), targets.end(), 0);
        expect_failure([&] { get_unitary_matrix_order(QGate(kind.type, targets, few), few); }, msg);
    }
    // Wrong target counts are refused with a message giving both the needed and the given counts.
    expect_failure([] { get_unitary_matrix_order(QGate(CNOT_GATE, {0}, {}), {}); },
                   "gate CNOT needs 2 target qubit(s), got 1.");
    expect_failure([] { get_unitary_matrix_order(QGate(TOFFOLI_GATE, {0, 1}, {}), {}); },
                   "gate TOFFOLI needs 3 target qubit(s), got 2.");
    expect_failure([] { get_unitary_matrix_order(QGate(H_GATE, {0, 1}, {}), {}); },
                   "gate H needs 1 target qubit(s), got 2.");
    // An oracle whose matrix is not 2 x 2 is refused by its constructor
    // already, before any matrix is asked of it.
    expect_failure([] { get_unitary_matrix_order(QGate(Mat::Identity(3, 3), {0}), {}); },
                   "Oracle gate arg error. Gate ORACLE on 1 target(s) takes a 2^n x 2^n unitary for n targets: expected 2 x 2, got 3 x 3.");
}

// The fixed-size matrices feed products whose zero signs reach the
// transpiler's output, so they must repeat QGate::matrix(true) bit for bit:
// every kind of one or two qubits, adjoint or not, a one-target kind under a
// control on either side, targets in either order, at angles that make exact
// and signed zeros as well as random ones.
TEST(GateUnitaryMatrix, FixedSizeUnitariesRepeatTheGeneralOneBitForBit)
{
    std::mt19937_64 rng(4242);
    // Exact and signed zeros, plus multiples of pi, are where differences in sign or rounding
    // would show up.
    const double special[] = {0.0, -0.0, M_PI, -M_PI, M_PI / 2, 2 * M_PI};
    // memcmp over the raw storage tells apart 0.0 and -0.0, and any difference in the last bit.
    const auto same_bits = [](const Mat& general, const auto& fixed) {
        return general.rows() == fixed.rows() && general.cols() == fixed.cols() &&
               std::memcmp(general.data(), fixed.data(), sizeof(cd) * std::size_t(fixed.size())) == 0;
    };
    int checked = 0;
    for (const auto& kind : matrix_kinds()) {
        if (kind.targets > 2)
            continue;
        for (int trial = 0; trial < 12; ++trial) {
            GateParams params = random_angles(kind.params, rng);
            // In the first six trials parameter i takes special[(trial + i) % 6], so parameters in
            // one trial get different values. For example, trial 0 of U3 gives {0.0, -0.0, pi}.
            if (trial < 6)
                for (double& p : params)
                    p = special[(std::size_t(trial) + std::size_t(&p - params.data())) % 6];
            for (const bool dagger : {false, true}) {
                std::vector<QGate> gates;
                // A one-target kind is tried alone, with a control at 5 above target 3, and with a
                // control at 3 below target 5. A two-target kind is tried in both target orders.
                if (kind.targets == 1) {
                    gates.emplace_back(kind.type, Qubits{3}, Qubits{}, params);
                    gates.emplace_back(kind.type, Qubits{3}, Qubits{5}, params);
                    gates.emplace_back(kind.type, Qubits{5}, Qubits{3}, params);
                } else {
                    gates.emplace_back(kind.type, Qubits{3, 5}, Qubits{}, params);
                    gates.emplace_back(kind.type, Qubits{5, 3}, Qubits{}, params);
                }
                for (QGate& gate : gates) {
                    gate.set_dagger(dagger);
                    const Mat general = gate.matrix(true);
                    const bool same = gate.qubits_num() == 1 ? same_bits(general, one_qubit_unitary(gate))
                                                             : same_bits(general, two_qubit_unitary(gate));
                    EXPECT_TRUE(same) << gate_type_name(kind.type) << " controls " << gate.m_controls.size()
                                      << " targets " << gate.m_targets[0] << " dagger " << dagger
                                      << " trial " << trial;
                    ++checked;
                }
            }
        }
    }
    // Each one-target kind adds 12 * 2 * 3 = 72 checks and each two-target kind 48. The lower
    // bound guards against the loops quietly running over few kinds.
    EXPECT_GT(checked, 1000);
}

// What the general route refuses, the fixed-size one refuses with the same words.
TEST(GateUnitaryMatrix, FixedSizeUnitariesRefuseWhatTheGeneralOneRefuses)
{
    // The list holds a repeated CNOT qubit, a control equal to its target, RZ without a parameter,
    // CU with two parameters, and a barrier.
    const std::vector<QGate> refused = {
        QGate(CNOT_GATE, {2, 2}, {}),        QGate(H_GATE, {2}, {2}, {}), QGate(RZ_GATE, {1}, {}),
        QGate(CU_GATE, {0, 1}, {0.1, 0.2}), QGate(BARRIER_GATE, {0, 1}, {}),
    };
    for (const QGate& gate : refused) {
        std::string general;
        // Only runtime_error is caught. Any other exception escapes and fails the test, and
        // ASSERT_FALSE fails it if nothing was thrown.
        try {
            gate.matrix(true);
        } catch (const std::runtime_error& e) {
            general = e.what();
        }
        ASSERT_FALSE(general.empty()) << gate_type_name(gate.gate_type());
        if (gate.qubits_num() == 1)
            expect_failure([&] { one_qubit_unitary(gate); }, general);
        else
            expect_failure([&] { two_qubit_unitary(gate); }, general);
    }
}
