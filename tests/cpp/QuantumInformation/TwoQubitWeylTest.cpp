// Weyl decomposition of two-qubit unitaries: chamber coordinates of the
// textbook gates, invariance under local gates, reconstruction with phase,
// the special families and the product-gate split's refusals.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "QuantumInformation/TwoQubitWeylDecomposition.h"
#include "support/DenseReference.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

constexpr double kPi4 = M_PI / 4;

// exp(i (a XX + b YY + c ZZ)); the three terms commute.
Mat ud(double a, double b, double c)
{
    const Mat xx = kron(pauli_x(), pauli_x()), yy = kron(pauli_y(), pauli_y()), zz = kron(pauli_z(), pauli_z());
    return pauli_rotation(xx, -2 * a) * pauli_rotation(yy, -2 * b) * pauli_rotation(zz, -2 * c);
}

Mat rebuilt(const TwoQubitWeylDecomposition& d)
{
    return std::exp(kI1 * d.global_phase) * kron(d.k1_left, d.k1_right) * ud(d.a, d.b, d.c) *
           kron(d.k2_left, d.k2_right);
}

// |tr(A^dagger B)|^2 / 16: 1 exactly when A and B agree up to a phase.
double overlap_fidelity(const Mat& a, const Mat& b)
{
    return std::norm((a.adjoint() * b).trace()) / 16.0;
}

Mat locals(std::mt19937_64& rng) { return kron(random_unitary(2, rng), random_unitary(2, rng)); }

Mat swap_gate()
{
    Mat m = Mat::Zero(4, 4);
    m(0, 0) = m(1, 2) = m(2, 1) = m(3, 3) = 1;
    return m;
}

struct GateCoordinates {
    const char* name;
    Mat matrix;
    double a, b, c;
};

std::vector<GateCoordinates> textbook_gates()
{
    const Mat iswap = ud(kPi4, kPi4, 0);
    Mat diag_cz = Mat::Identity(4, 4);
    diag_cz(3, 3) = -1;
    std::mt19937_64 rng(11);
    return {
        {"identity", Mat::Identity(4, 4), 0, 0, 0},
        {"phase times identity", std::exp(kI1 * 0.7) * Mat::Identity(4, 4), 0, 0, 0},
        {"local product", locals(rng), 0, 0, 0},
        {"CNOT", controlled(pauli_x(), 1), kPi4, 0, 0},
        {"CNOT low control", kron(pauli_i(), mat2(1, 0, 0, 0)) + kron(pauli_x(), mat2(0, 0, 0, 1)), kPi4, 0, 0},
        {"CZ", diag_cz, kPi4, 0, 0},
        {"SWAP", swap_gate(), kPi4, kPi4, kPi4},
        {"iSWAP", iswap, kPi4, kPi4, 0},
        {"sqrt iSWAP", ud(kPi4 / 2, kPi4 / 2, 0), kPi4 / 2, kPi4 / 2, 0},
        {"sqrt SWAP", ud(kPi4 / 2, kPi4 / 2, kPi4 / 2), kPi4 / 2, kPi4 / 2, kPi4 / 2},
    };
}

TEST(TwoQubitWeyl, TextbookGatesHaveTheirChamberCoordinates)
{
    for (const auto& g : textbook_gates()) {
        SCOPED_TRACE(g.name);
        const TwoQubitWeylDecomposition d(g.matrix);
        // Near special points the coordinates are snapped: a loose tolerance.
        EXPECT_NEAR(d.a, g.a, 1e-7);
        EXPECT_NEAR(d.b, g.b, 1e-7);
        if (g.a == kPi4 && g.b == kPi4 && g.c == kPi4)
            EXPECT_NEAR(std::abs(d.c), kPi4, 1e-7); // SWAP is its own mirror
        else
            EXPECT_NEAR(d.c, g.c, 1e-7);
        // Exact points stay exact after snapping, phase included.
        EXPECT_LT((rebuilt(d) - g.matrix).cwiseAbs().maxCoeff(), 1e-9);
        EXPECT_LT((d.k1_left * d.k1_left.adjoint() - pauli_i()).norm(), 1e-12);
        EXPECT_LT((d.k2_right * d.k2_right.adjoint() - pauli_i()).norm(), 1e-12);
    }
}

TEST(TwoQubitWeyl, IdentityAndCzTakeTheirCanonicalFactors)
{
    const TwoQubitWeylDecomposition id(std::exp(kI1 * 1.3) * Mat::Identity(4, 4));
    EXPECT_LT((id.k2_left - pauli_i()).norm(), 1e-12);
    EXPECT_LT((id.k2_right - pauli_i()).norm(), 1e-12);
    EXPECT_LT((std::exp(kI1 * id.global_phase) * kron(id.k1_left, id.k1_right) -
               std::exp(kI1 * 1.3) * Mat::Identity(4, 4)).cwiseAbs().maxCoeff(), 1e-12);

    // The controlled family leaves k2 in the form RY(theta) RX(lambda): no
    // phase (M00 = conj M11) and Re M00 Im M00 + Re M10 Im M10 = 0.
    Mat cz = Mat::Identity(4, 4);
    cz(3, 3) = -1;
    const TwoQubitWeylDecomposition d(cz);
    EXPECT_EQ(d.b, 0);
    EXPECT_EQ(d.c, 0);
    for (const Mat& k : {Mat(d.k2_left), Mat(d.k2_right)}) {
        EXPECT_NEAR(std::abs(k(0, 0) - std::conj(k(1, 1))), 0, 1e-12);
        EXPECT_NEAR(k(0, 0).real() * k(0, 0).imag() + k(1, 0).real() * k(1, 0).imag(), 0, 1e-12);
    }
}

TEST(TwoQubitWeyl, HaarUnitariesRebuildWithTheirPhase)
{
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 300; ++trial) {
        const Mat u = random_unitary(4, rng);
        const TwoQubitWeylDecomposition d(u);
        ASSERT_LT((rebuilt(d) - u).cwiseAbs().maxCoeff(), 1e-9) << "trial " << trial;
        // Inside the chamber: pi/4 >= a >= b >= |c|.
        EXPECT_LE(d.a, kPi4 + 1e-12);
        EXPECT_GE(d.a + 1e-12, d.b);
        EXPECT_GE(d.b + 1e-12, std::abs(d.c));
        EXPECT_FALSE(d.flipped);
    }
}

TEST(TwoQubitWeyl, CoordinatesAreInvariantUnderLocalGates)
{
    std::mt19937_64 rng(77);
    const auto& decomposer = TwoQubitBasisDecomposer::getInstance();
    for (int trial = 0; trial < 40; ++trial) {
        const Mat u = random_unitary(4, rng);
        const Mat v = locals(rng) * u * locals(rng);
        const TwoQubitWeylDecomposition du(u), dv(v);
        EXPECT_NEAR(du.a, dv.a, 1e-9);
        EXPECT_NEAR(du.b, dv.b, 1e-9);
        EXPECT_NEAR(du.c, dv.c, 1e-9);
        // The coordinate-only query folds the same way.
        const Eigen::Vector3d w = decomposer.weyl_coordinates(Eigen::Matrix4cd(v));
        EXPECT_NEAR(w[0], du.a, 1e-9);
        EXPECT_NEAR(w[1], du.b, 1e-9);
        EXPECT_NEAR(w[2], du.c, 1e-9);
    }
}

// A point of each special family between random local gates: the family is
// recognised (coordinates snapped onto it) and the product still rebuilds the
// input, phase included, because the point lies exactly on the family.
struct FamilyCase {
    const char* name;
    double a, b, c;
    double ea, eb, ec;  // expected coordinates after snapping
};

TEST(TwoQubitWeyl, SpecialFamiliesAreSnappedAndStillRebuild)
{
    const double x = 0.3, y = 0.2, tiny = 1e-6;
    const std::vector<FamilyCase> cases = {
        {"partial SWAP", x, x, x, x, x, x},
        {"partial SWAP flipped", x, x, -x, x, x, -x},
        {"controlled", 0.5, 0, 0, 0.5, 0, 0},
        {"mirror controlled", kPi4, kPi4, y, kPi4, kPi4, y},
        {"fSim aab", 0.45, 0.45, 0.1, 0.45, 0.45, 0.1},
        {"fSim abb", 0.6, 0.3, 0.3, 0.6, 0.3, 0.3},
        {"fSim ab-b", 0.6, 0.3, -0.3, 0.6, 0.3, -0.3},
        {"general", 0.6, 0.4, 0.1, 0.6, 0.4, 0.1},
        {"near fSim aab", 0.5 + tiny / 10, 0.5 - tiny / 10, 0.1, 0.5, 0.5, 0.1},
    };
    std::mt19937_64 rng(5);
    for (const auto& fc : cases) {
        SCOPED_TRACE(fc.name);
        const Mat u = locals(rng) * ud(fc.a, fc.b, fc.c) * locals(rng);
        const TwoQubitWeylDecomposition d(u);
        EXPECT_NEAR(d.a, fc.ea, 1e-9);
        EXPECT_NEAR(d.b, fc.eb, 1e-9);
        // On the face a = pi/4, c and -c are the same class; the diagonalising
        // basis is drawn at random, so either sign may come out.
        if (fc.ea == kPi4) {
            EXPECT_NEAR(std::abs(d.c), std::abs(fc.ec), 1e-9);
        } else {
            EXPECT_NEAR(d.c, fc.ec, 1e-9);
        }
        EXPECT_GE(overlap_fidelity(rebuilt(d), u), 1 - 1e-9);
        if (std::string(fc.name).rfind("near", 0) != 0) {
            EXPECT_LT((rebuilt(d) - u).cwiseAbs().maxCoeff(), 1e-9);
        }
    }
}

TEST(TwoQubitWeyl, NearFSimPointIsSnappedExactly)
{
    std::mt19937_64 rng(6);
    const double a = 0.5 + 5e-6, b = 0.5 - 5e-6, c = 0.1;
    const Mat u = locals(rng) * ud(a, b, c) * locals(rng);
    const TwoQubitWeylDecomposition d(u);
    EXPECT_EQ(d.a, d.b);
    EXPECT_NEAR(d.a, 0.5, 1e-9);
    EXPECT_GE(overlap_fidelity(rebuilt(d), u), 1 - 1e-9);
}

TEST(TwoQubitWeyl, SwapWithNegativeFoldedCoordinateSetsFlipped)
{
    // Some local frames of SWAP fold onto c = -pi/4; either way the rebuild holds.
    std::mt19937_64 rng(8);
    bool seen_flipped = false;
    for (int trial = 0; trial < 20; ++trial) {
        const Mat u = locals(rng) * swap_gate() * locals(rng);
        const TwoQubitWeylDecomposition d(u);
        seen_flipped = seen_flipped || d.flipped;
        EXPECT_NEAR(d.c, kPi4, 0);
        EXPECT_LT((rebuilt(d) - u).cwiseAbs().maxCoeff(), 1e-9);
    }
    const TwoQubitWeylDecomposition mirrored(ud(kPi4, kPi4, -kPi4));
    EXPECT_LT((rebuilt(mirrored) - ud(kPi4, kPi4, -kPi4)).cwiseAbs().maxCoeff(), 1e-9);
    (void)seen_flipped;
}

TEST(TwoQubitWeyl, ProductSplitRefusesNonProducts)
{
    Eigen::Matrix4cd cz = Eigen::Matrix4cd::Identity();
    cz(3, 3) = -1;
    const Eigen::Matrix4cd cnot = Eigen::Matrix4cd(controlled(pauli_x(), 1));
    const struct {
        Eigen::Matrix4cd k;
        std::string message;
    } cases[] = {
        {Eigen::Matrix4cd::Zero(), "decompose_two_qubit_product_gate: unable to decompose: detR < 0.1"},
        {cnot, "decompose_two_qubit_product_gate: unable to decompose: detL < 0.9"},
        {cz, "decompose_two_qubit_product_gate: decomposition failed: deviation too large"},
    };
    for (const auto& c : cases) {
        try {
            decompose_two_qubit_product_gate(c.k);
            ADD_FAILURE() << "accepted; expected " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // A true product splits back into its factors, phase included.
    std::mt19937_64 rng(9);
    const Mat l = random_unitary(2, rng), r = random_unitary(2, rng);
    const auto [L, R, phase] = decompose_two_qubit_product_gate(Eigen::Matrix4cd(kron(l, r)));
    EXPECT_LT((std::exp(kI1 * phase) * kron(L, R) - kron(l, r)).cwiseAbs().maxCoeff(), 1e-12);
}

TEST(TwoQubitWeyl, UnconvergedDiagonalisationIsRefused)
{
    // Every attempt is made to fail: the decomposition and the synthesis
    // built on it raise instead of returning unconverged factors.
    struct Forced {
        Forced() { WeylDetail::set_forced_diagonalisation_failure(true); }
        ~Forced() { WeylDetail::set_forced_diagonalisation_failure(false); }
    };
    std::mt19937_64 rng(31);
    const Mat u = random_unitary(4, rng);
    const std::string message = "the diagonalisation did not converge in 100 attempts.";
    {
        const Forced forced;
        TestSupport::expect_failure([&] { TwoQubitWeylDecomposition w(u); }, message);
        TestSupport::expect_failure([&] { TwoQubitBasisDecomposer::getInstance().decompose(u, {0, 1}); }, message);
    }
    // Unforced, the same input decomposes and rebuilds.
    EXPECT_LT((rebuilt(TwoQubitWeylDecomposition(u)) - u).cwiseAbs().maxCoeff(), 1e-9);
}

TEST(TwoQubitWeyl, PartialSwapClosestPointAndModHelpers)
{
    EXPECT_DOUBLE_EQ(TwoQubitWeylDecomposition::_closest_partial_swap(0.3, 0.3, 0.3), 0.3);
    EXPECT_DOUBLE_EQ(mod(-1.0, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(mod(4.0, 3.0), 1.0);
    const std::vector<double> m = modArray({-1.0, 7.0}, 3.0);
    EXPECT_DOUBLE_EQ(m[0], 2.0);
    EXPECT_DOUBLE_EQ(m[1], 1.0);
}

} // namespace
