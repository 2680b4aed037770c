/*
 * Checks gate matrices against a reference built from test support alone. matrix(false) and
 * matrix_not_expanded give the natural matrix on the targets, ignoring controls and the adjoint
 * flag. matrix(true) gives the full unitary over controls and targets, with the adjoint applied.
 * The second half tests power, which turns a one-target gate into a U4 gate holding the requested
 * power and drops controls and the adjoint flag. Gates with other target counts come back from
 * power unchanged.
 */
#include <random>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

// Tolerance for direct matrix comparisons; some power checks loosen it to 1e-9.
constexpr double kTol = 1e-12;

double distance(const Mat& a, const Mat& b)
{
    // Differing shapes return a huge distance, so every EXPECT_LT against a tolerance fails
    // instead of Eigen rejecting the subtraction.
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return 1e300;
    return (a - b).cwiseAbs().maxCoeff();
}

// The complete unitary of a gate from the reference alone: natural-order
// matrix on its targets, controlled by its controls, over the gate's qubits
// renumbered by rank, adjoint taken when flagged.
Mat full_reference(const Mat& natural, GateType type, const Qubits& targets, const Qubits& controls,
                   bool dagger)
{
    // Controls first, then targets, form the set whose ranks give each qubit its compact position.
    Qubits all = controls;
    all.insert(all.end(), targets.begin(), targets.end());
    // natural_bits gives the bit each target k occupies in the natural matrix; the loop inverts
    // that into the target held by each bit.
    const auto bits = natural_bits(type, targets.size());
    std::vector<uint64_t> target_of_bit(targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k)
        target_of_bit[static_cast<std::size_t>(bits[k])] = targets[k];
    Mat m = embed_controlled(natural, ranks(target_of_bit, all), ranks(controls, all),
                             static_cast<int>(all.size()));
    // The adjoint is taken after embedding. For a controlled unitary this equals controlling the
    // adjoint, so the order does not change the result.
    return dagger ? Mat(m.adjoint()) : m;
}

} // namespace

TEST(QGateMatrix, EveryKindWithControlsAndAdjoint)
{
    // A fixed seed keeps the angles and qubits the same on every run.
    std::mt19937_64 rng(4242);
    for (const auto& kind : matrix_kinds()) {
        for (int trial = 0; trial < 4; ++trial) {
            const auto params = random_angles(kind.params, rng);
            // Trials use 0, 1, 2 and 0 controls and set the adjoint flag on trials 1 and 3. Each
            // kind is thus seen plain, controlled, with two controls and as an adjoint.
            const std::size_t controls = static_cast<std::size_t>(trial % 3);
            const auto qubits = random_qubits(static_cast<std::size_t>(kind.targets) + controls, 8, rng);
            // Targets and controls are cut from one draw, targets first.
            const Qubits targets(qubits.begin(), qubits.begin() + kind.targets);
            const Qubits ctrl(qubits.begin() + kind.targets, qubits.end());
            QGate gate(kind.type, targets, ctrl, params);
            gate.set_dagger(trial % 2 == 1);

            const Mat natural = natural_reference(kind.type, params);
            // The unexpanded forms ignore both the controls and the adjoint flag.
            EXPECT_LT(distance(gate.matrix(false), natural), kTol) << gate_type_name(kind.type);
            EXPECT_LT(distance(gate.matrix_not_expanded(), natural), kTol);
            EXPECT_LT(distance(gate.matrix(true),
                               full_reference(natural, kind.type, targets, ctrl, gate.is_dagger())),
                      kTol)
                << gate_type_name(kind.type) << " trial " << trial;
        }
    }
}

TEST(QGateMatrix, OracleWithControls)
{
    std::mt19937_64 rng(8);
    const Mat u = random_unitary(8, rng);
    // Unsorted targets and controls check that expansion follows each qubit's rank, not its place
    // in the list.
    QGate gate = QOracle({4, 0, 2}, u).control(Qubits{3, 1});
    gate.set_dagger(true);
    EXPECT_LT(distance(gate.matrix(true), full_reference(u, ORACLE_GATE, {4, 0, 2}, {3, 1}, true)),
              kTol);
}

TEST(QGateMatrix, FactoryGatesInLibraryOrder)
{
    // TOFFOLI from the factory is an X with two controls.
    Mat flip = Mat::Identity(8, 8);
    // Qubit k is bit k of the basis index. Controls 0 and 1 are both set in index 3 (011) and
    // index 7 (111), and target 2 flips between them, so rows 3 and 7 swap.
    flip.row(3).swap(flip.row(7));
    EXPECT_EQ(TOFFOLI(0, 1, 2).matrix(true), flip);
    EXPECT_EQ(X(2).control(Qubits{0, 1}).matrix(true), flip);
    Mat flip_low = Mat::Identity(8, 8);
    // For X on qubit 0 controlled by 1 and 2, those bits are set in index 6 (110) and index 7
    // (111), which differ only in bit 0.
    flip_low.row(6).swap(flip_low.row(7));
    EXPECT_EQ(X(0).control(Qubits{1, 2}).matrix(true), flip_low);

    // RZX on [1, 0]: natural matrix unexpanded, qubits exchanged expanded.
    const QGate rzx = RZX(1, 0, 0.4);
    EXPECT_LT(distance(rzx.matrix(false), natural_reference(RZX_GATE, {0.4})), kTol);
    // When expanded, the target order [1, 0] exchanges the two qubits of the natural matrix.
    EXPECT_LT(distance(rzx.matrix(true), embed(natural_reference(RZX_GATE, {0.4}), {1, 0}, 2)), kTol);

    // S with the adjoint flag: the flag applies only to the complete unitary.
    const QGate sdg = S(0).dagger();
    // mat2 lists entries row by row, so this is diag(1, i); the adjoint flag turns it into diag(1,
    // -i) only in the expanded form.
    EXPECT_EQ(sdg.matrix(false), mat2(1, 0, 0, kI1));
    EXPECT_EQ(sdg.matrix(true), mat2(1, 0, 0, -kI1));
}

TEST(QGateMatrix, RefusedKindsAndMalformedGates)
{
    const QGate barrier = BARRIER({0, 1});
    // The two matrix paths refuse with different messages and locations; the unexpanded one names
    // the gate's numeric kind.
    expect_failure([&] { barrier.matrix(false); }, "QGate::matrix() error gate identifier : 55",
                   "QGate.cpp 193 matrix_not_expanded");
    expect_failure([&] { barrier.matrix(true); }, "QGate::matrix() error gate identifier.",
                   "QGate.cpp 267 matrix_expanded");
    QGate odd(X_GATE, {0}, {});
    for (auto kind : {GATE_NOP, GATE_UNDEFINED, UNNAMED_GATE_14, CRX_GATE, IDLE_GATE}) {
        // m_gate_type is public, so a built gate can be switched to kinds that have no matrix;
        // both paths must refuse each one.
        odd.m_gate_type = kind;
        expect_failure([&] { odd.matrix_not_expanded(); },
                       "QGate::matrix() error gate identifier : " +
                           std::to_string(static_cast<int>(kind)));
        expect_failure([&] { odd.matrix_expanded(); }, "QGate::matrix() error gate identifier.");
    }

    // Too few parameters, a control on a target, and a target list that does not fit.
    expect_failure([] { QGate(U3_GATE, {0}, {0.1}).matrix(false); },
                   "gate U3 needs 3 parameter(s), got 1.");
    // These gates are built without complaint. The overlap of control 1 and target 1, like the
    // short U3 parameter list above, is refused only when a matrix is asked for.
    expect_failure([] { QGate(X_GATE, {1}, {1}, {}).matrix(true); },
                   "qubit 1 appears more than once among the controls and targets.");
    // CZ takes exactly two targets, so a third is refused rather than ignored.
    expect_failure([] { QGate(CZ_GATE, {1, 2, 3}, {}).matrix(true); },
                   "gate CZ needs 2 target qubit(s), got 3.");
}

TEST(QGatePower, SquareRootSquaredGivesTheGateBack)
{
    std::mt19937_64 rng(31);
    for (const auto& kind : matrix_kinds()) {
        // Only one-target kinds are powered into U4. P0 and P1 are skipped, since their matrices
        // are not unitary.
        if (kind.targets != 1 || kind.type == P0_GATE || kind.type == P1_GATE)
            continue;
        for (int trial = 0; trial < 5; ++trial) {
            const auto params = random_angles(kind.params, rng);
            const QGate gate(kind.type, {3}, params);
            const QGate root = gate.power(0.5);
            ASSERT_EQ(root.gate_type(), U4_GATE);
            EXPECT_EQ(root.target_qubits(), Qubits({3}));
            // The root squared must rebuild the gate and must itself be unitary; 1e-9 allows for
            // rounding in the power.
            const Mat r = root.matrix(false);
            EXPECT_LT(distance(r * r, natural_reference(kind.type, params)), 1e-9)
                << gate_type_name(kind.type) << " trial " << trial;
            EXPECT_LT(distance(r.adjoint() * r, Mat::Identity(2, 2)), 1e-9);
        }
    }
}

TEST(QGatePower, KnownPowers)
{
    const QGate root_x = X(0).power(0.5);
    const GateParams p = root_x.parameters();
    ASSERT_EQ(p.size(), 4u);
    // For X the four U4 parameters come out as pi/4, -pi/2, pi/2 and pi/2. The matrix is [[a, b],
    // [b, a]] with a = (1+i)/2 and b = (1-i)/2. Its square has a² + b² = 0 on the diagonal and 2ab
    // = 1 off it, which is X.
    EXPECT_NEAR(p[0], M_PI / 4, 1e-12);
    EXPECT_NEAR(p[1], -M_PI / 2, 1e-12);
    EXPECT_NEAR(p[2], M_PI / 2, 1e-12);
    EXPECT_NEAR(p[3], M_PI / 2, 1e-12);
    const cd a(0.5, 0.5), b(0.5, -0.5);
    EXPECT_LT(distance(root_x.matrix(false), mat2(a, b, b, a)), 1e-12);

    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> theta(-3.0, 3.0), expo(-2.0, 2.0);
    for (int i = 0; i < 10; ++i) {
        const double th = theta(rng), e = expo(rng);
        // With θ within ±3, the eigenphases ±θ/2 of RY(θ) lie well inside (-π, π), and the power
        // is expected to equal RY(e·θ).
        EXPECT_LT(distance(RY(0, th).power(e).matrix(false), ry(e * th)), 1e-9) << th << " " << e;
    }
    EXPECT_LT(distance(Y(0).power(1.0).matrix(false), pauli_y()), 1e-12);
}

TEST(QGatePower, DropsControlsAndAdjointAndCopiesOtherGates)
{
    const QGate controlled = RX(2, 0.8).control(Qubits{0, 1}).dagger();
    // The result keeps neither the two controls nor the adjoint flag.
    const QGate powered = controlled.power(2.0);
    EXPECT_TRUE(powered.control_qubits().empty());
    EXPECT_FALSE(powered.is_dagger());
    EXPECT_EQ(powered.target_qubits(), Qubits({2}));
    // The adjoint flag is not applied before powering: RX(0.8)^2, not RX(-0.8)^2.
    EXPECT_LT(distance(powered.matrix(true), rx(1.6)), 1e-12);

    const QGate cnot = CNOT(0, 1).dagger();
    // A two-target gate is returned unchanged, adjoint flag included, for any exponent.
    const QGate same = cnot.power(0.5);
    EXPECT_EQ(same.gate_type(), CNOT_GATE);
    EXPECT_EQ(same.target_qubits(), cnot.target_qubits());
    EXPECT_TRUE(same.is_dagger());

    // A non-unitary one-target oracle (QOracle refuses one; the matrix
    // constructor only checks the size) is powered without any check; the U4
    // read back is unitary whatever came in.
    Mat m(2, 2);
    // Upper-triangular with diagonal entries 2 and 0.5, so far from unitary; the powered result
    // must still be a finite unitary U4.
    m << 2, 1, 0, 0.5;
    const QGate o = QGate(m, Qubits{0}).power(2.0);
    EXPECT_EQ(o.gate_type(), U4_GATE);
    const Mat om = o.matrix(false);
    EXPECT_TRUE(om.allFinite());
    EXPECT_LT(distance(om.adjoint() * om, Mat::Identity(2, 2)), 1e-12);
}

// Gates whose matrix is (numerically) a multiple of the identity have
// coinciding eigenvalues; their power must still rebuild the matrix.
TEST(QGatePower, PowersAddUpOnNearlyDegenerateGates)
{
    // Multiples of the identity, such as RX(2pi) = -I and RY(4pi) = I, and near-identity rotations
    // sit beside ordinary gates. Each is checked for power 1, the square root, power 0 and
    // additivity of exponents.
    const std::vector<std::pair<const char*, QGate>> cases = {
        {"RX(2pi)", RX(0, 2 * M_PI)},
        {"RY(4pi)", RY(0, 4 * M_PI)},
        {"RPHI(-2pi, 0.3)", RPHI(0, -2 * M_PI, 0.3)},
        {"RX(1e-16)", RX(0, 1e-16)},
        {"RZ(1e-9)", RZ(0, 1e-9)},
        {"U3(1e-12, 0.2, -0.2)", U3(0, 1e-12, 0.2, -0.2)},
        {"I", I(0)},
        {"Z", Z(0)},
        {"H", H(0)},
        {"RY(1.3)", RY(0, 1.3)},
        {"U4", U4(0, 0.4, -1.1, 2.2, 0.7)},
    };
    std::mt19937_64 rng(77);
    // Exponents within ±1.5 keep a + b within ±3.
    std::uniform_real_distribution<double> expo(-1.5, 1.5);
    for (const auto& [label, gate] : cases) {
        const Mat m = gate.matrix(false);
        EXPECT_LT(distance(gate.power(1.0).matrix(false), m), 1e-12) << label;
        const Mat root = gate.power(0.5).matrix(false);
        EXPECT_LT(distance(root * root, m), 1e-12) << label;
        EXPECT_LT(distance(gate.power(0.0).matrix(false), Mat::Identity(2, 2)), 1e-12) << label;
        for (int trial = 0; trial < 4; ++trial) {
            const double a = expo(rng), b = expo(rng);
            const Mat product = gate.power(a).matrix(false) * gate.power(b).matrix(false);
            EXPECT_LT(distance(product, gate.power(a + b).matrix(false)), 1e-12)
                << label << " a=" << a << " b=" << b;
        }
    }
}
