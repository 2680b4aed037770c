/*
 * Computes a Weyl decomposition of a 4x4 unitary: a global phase, coordinates a, b, c for a
 * two-qubit core, and four 2x2 local factors, k2 applied before the core and k1 after it. build
 * scales the determinant to 1, moves to the magic basis, diagonalises the symmetric matrix Up^T Up
 * with a randomised real eigensolver, reads chamber coordinates from the eigenvalues, and splits
 * the two resulting product matrices into one-qubit factors. It then folds the coordinates into
 * the Weyl chamber while the factors absorb each step. specialize snaps coordinates near a known
 * gate family onto it and rewrites the factors, and build corrects the phase for the snap. A
 * process-wide flag lets tests force the diagonalisation to fail.
 */
#include "QuantumInformation/TwoQubitWeylDecomposition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

// The product split is accepted when |tr((L (x) R)^dagger K)| is this close to 4.
constexpr double kProductDeviation = 1e-8;

using cd = std::complex<double>;
constexpr cd kI{0.0, 1.0};
using MathConstants::kPi;
constexpr double kPi2 = MathConstants::kHalfPi;
constexpr double kPi4 = MathConstants::kQuarterPi;
// Points within this fidelity of a special family are snapped onto it.
constexpr double kSpecialFidelity = 1.0 - 1.0e-9;
// Relative precision of the diagonalisation check.
constexpr double kDiagonalPrecision = 1.0e-13;
constexpr int kDiagonalAttempts = 100;

// Read on every diagonalisation attempt; being atomic lets another thread toggle it.
std::atomic<bool> g_forced_diagonalisation_failure{false};

// Converts a stored dynamic matrix to a fixed 2x2.
Eigen::Matrix2cd to2(const Eigen::MatrixXcd& m) { return Eigen::Matrix2cd(m); }

using GateUnitaryMatrixUtils::kron;

// Average gate fidelity (4+|tr|^2)/20 between the core and the core shifted by (da,db,dc); a zero
// shift gives tr = 4 and fidelity 1.
double fidelity_of_shift(double da, double db, double dc)
{
    const cd tr = 4.0 * cd(std::cos(da) * std::cos(db) * std::cos(dc), std::sin(da) * std::sin(db) * std::sin(dc));
    return (4.0 + std::norm(tr)) / 20.0;
}

} // namespace

namespace WeylDetail {

void set_forced_diagonalisation_failure(bool forced) noexcept { g_forced_diagonalisation_failure = forced; }

const Eigen::Matrix4cd& magic_basis()
{
    // Built once, on the first call.
    static const Eigen::Matrix4cd b = [] {
        Eigen::Matrix4cd m;
        m << 1, kI, 0, 0,
             0, 0, kI, 1,
             0, 0, kI, -1,
             1, -kI, 0, 0;
        return m;
    }();
    return b;
}

const Eigen::Matrix4cd& magic_basis_half_adjoint()
{
    // The magic basis's rows have squared norm 2 and are mutually orthogonal, so half its adjoint
    // is its inverse.
    static const Eigen::Matrix4cd b = Eigen::Matrix4cd(0.5 * magic_basis().adjoint());
    return b;
}

const Eigen::Matrix2cd& iX()
{
    // These are i times the Pauli matrices, e.g. iY = i·[[0,-i],[i,0]] = [[0,1],[-1,0]].
    static const Eigen::Matrix2cd m = (Eigen::Matrix2cd() << 0, kI, kI, 0).finished();
    return m;
}

const Eigen::Matrix2cd& iY()
{
    static const Eigen::Matrix2cd m = (Eigen::Matrix2cd() << 0, 1, -1, 0).finished();
    return m;
}

const Eigen::Matrix2cd& iZ()
{
    static const Eigen::Matrix2cd m = (Eigen::Matrix2cd() << kI, 0, 0, -kI).finished();
    return m;
}

EulerAngles zyz_angles(const Eigen::Matrix2cd& m)
{
    // The U4 parameters (alpha, beta, gamma, delta) are this decomposition.
    const std::vector<double> u4 = GateUnitaryMatrixUtils::u4_parameters(m);
    return {u4[2], u4[1], u4[3], u4[0]};
}

EulerAngles xyx_angles(const Eigen::Matrix2cd& m)
{
    // Conjugating by H turns X rotations into Z rotations.
    Eigen::Matrix2cd h;
    // Entries of H m H with H the normalised Hadamard; the two 1/sqrt(2) factors combine to 0.5.
    h << 0.5 * (m(0, 0) + m(0, 1) + m(1, 0) + m(1, 1)), 0.5 * (m(0, 0) - m(0, 1) + m(1, 0) - m(1, 1)),
         0.5 * (m(0, 0) + m(0, 1) - m(1, 0) - m(1, 1)), 0.5 * (m(0, 0) - m(0, 1) - m(1, 0) + m(1, 1));
    const EulerAngles z = zyz_angles(h);
    EulerAngles e = z;
    e.phi = std::fmod((z.phi + kPi) + kPi, 2 * kPi) - kPi;
    e.lambda = std::fmod((z.lambda + kPi) + kPi, 2 * kPi) - kPi;
    // The phase takes back half of the change made to phi plus lambda.
    e.phase = z.phase + (e.phi + e.lambda - z.phi - z.lambda) / 2;
    return e;
}

ChamberCoordinates chamber_coordinates(const Eigen::Vector4cd& D)
{
    ChamberCoordinates r{};
    // delta[k] = -arg(D[k])/2 for the first three eigenvalues; the fourth is set so all four sum
    // to zero, matching an eigenvalue product of 1 after the determinant was scaled to 1.
    for (int k = 0; k < 3; ++k)
        r.delta[k] = -0.5 * std::arg(D[k]);
    r.delta[3] = -r.delta[0] - r.delta[1] - r.delta[2];
    double cs[3], t[3];
    for (int k = 0; k < 3; ++k) {
        // cs[k] is wrapped into [0, 2pi); t[k] is its distance to the nearest multiple of pi/2.
        cs[k] = std::fmod((r.delta[k] + r.delta[3]) / 2, 2 * kPi);
        if (cs[k] < 0)
            cs[k] += 2 * kPi;
        t[k] = std::fmod(cs[k], kPi2);
        if (kPi2 - t[k] < t[k])
            t[k] = kPi2 - t[k];
    }
    int o[3] = {0, 1, 2};
    // Indices sorted by t, stably so ties keep index order; the coordinate nearest a multiple of
    // pi/2 moves last. Example: t = {0.3, 0.1, 0.5} sorts to {1,0,2}, so order = {0,2,1}.
    std::stable_sort(o, o + 3, [&](int x, int y) { return t[x] < t[y]; });
    r.order[0] = o[1];
    r.order[1] = o[2];
    r.order[2] = o[0];
    const double delta[3] = {r.delta[0], r.delta[1], r.delta[2]};
    // cs and the first three delta entries are permuted by order; delta[3] stays put, as does P's
    // column 3 in build.
    for (int k = 0; k < 3; ++k) {
        r.cs[k] = cs[r.order[k]];
        r.delta[k] = delta[r.order[k]];
    }
    return r;
}

// f may be null, as in weyl_coordinates; then only the coordinates change.
Eigen::Vector3d fold_into_chamber(double cs[3], WeylFactors* f)
{
    // Each step moves the coordinate by a multiple of pi/2 or reflects it;
    // the factors absorb the matching Pauli products and the phase their
    // signs, so the decomposition stays equal to the input.
    const auto outer = [f](const Eigen::Matrix2cd& p, double phase) {
        if (f) {
            f->k1_left = f->k1_left * p;
            f->k1_right = f->k1_right * p;
            f->phase += phase;
        }
    };
    const auto inner = [f](const Eigen::Matrix2cd& p, double phase) {
        if (f) {
            f->k1_left = f->k1_left * p;
            f->k2_right = p * f->k2_right;
            f->phase += phase;
        }
    };
    // A reflection that leaves exactly one conjugation takes pi off the phase.
    const auto one_conjugation = [f](int conjs) {
        if (f && conjs == 1)
            f->phase -= kPi;
    };
    // cs values are below 2pi, so subtracting 3pi/2 leaves them below pi/2.
    if (cs[0] > kPi2) {
        cs[0] -= 3 * kPi2;
        outer(iY(), kPi2);
    }
    if (cs[1] > kPi2) {
        cs[1] -= 3 * kPi2;
        outer(iX(), kPi2);
    }
    int conjs = 0;
    if (cs[0] > kPi4) {
        cs[0] = kPi2 - cs[0];
        inner(iY(), -kPi2);
        conjs += 1;
    }
    if (cs[1] > kPi4) {
        cs[1] = kPi2 - cs[1];
        conjs += 1;
        inner(iX(), kPi2);
        one_conjugation(conjs);
    }
    if (cs[2] > kPi2) {
        cs[2] -= 3 * kPi2;
        outer(iZ(), kPi2);
        one_conjugation(conjs);
    }
    if (conjs == 1) {
        cs[2] = kPi2 - cs[2];
        inner(iZ(), kPi2);
    }
    if (cs[2] > kPi4) {
        cs[2] -= kPi2;
        outer(iZ(), -kPi2);
    }
    // The first two coordinates swap on output, so a is the folded cs[1].
    return {cs[1], cs[0], cs[2]};
}

} // namespace WeylDetail

using namespace WeylDetail;

// Remainder in [0, m) for positive m, e.g. mod(-1, 3) = 2, where fmod alone gives -1.
double mod(double x, double m)
{
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

std::vector<double> modArray(const std::vector<double>& values, double m)
{
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values)
        out.push_back(v - std::floor(v / m) * m);
    return out;
}

// Splits K, a tensor product L ⊗ R up to phase, into L and R with determinant 1 and returns the
// phase taken out of L; throws when K is not close to such a product.
std::tuple<Eigen::Matrix2cd, Eigen::Matrix2cd, double> decompose_two_qubit_product_gate(const Eigen::Matrix4cd& K)
{
    // The top-left block of L ⊗ R is L(0,0)·R. L's first column has unit norm, so L(0,0) or L(1,0)
    // has squared modulus at least 1/2; the top-left or the (2,0) block then has |det| at least
    // 1/2 and clears the 0.1 bound.
    Eigen::Matrix2cd R = K.block<2, 2>(0, 0);
    cd detR = R(0, 0) * R(1, 1) - R(0, 1) * R(1, 0);
    if (std::abs(detR) < 0.1) {
        R = K.block<2, 2>(2, 0);
        detR = R(0, 0) * R(1, 1) - R(0, 1) * R(1, 0);
    }
    if (std::abs(detR) < 0.1)
        throw std::runtime_error("decompose_two_qubit_product_gate: unable to decompose: detR < 0.1");
    // Scaling by 1/sqrt(det) gives R determinant 1.
    R /= std::sqrt(detR);

    // Multiplying by I ⊗ R^dagger leaves L ⊗ I, whose entries at rows and columns 0 and 2 are L's.
    const Eigen::Matrix4cd T = K * kron(Eigen::Matrix2cd::Identity(), R.adjoint());
    Eigen::Matrix2cd L;
    L << T(0, 0), T(0, 2), T(2, 0), T(2, 2);
    const cd detL = L(0, 0) * L(1, 1) - L(0, 1) * L(1, 0);
    if (std::abs(detL) < 0.9)
        throw std::runtime_error("decompose_two_qubit_product_gate: unable to decompose: detL < 0.9");
    L /= std::sqrt(detL);
    // Half the argument of det L is the phase removed when L is normalised.
    const double phase = std::arg(detL) / 2;

    // For an exact product, |tr((L⊗R)^dagger K)| is 4.
    const double deviation = std::abs(std::abs((kron(L, R).adjoint() * K).trace()) - 4.0);
    if (deviation > kProductDeviation)
        throw std::runtime_error("decompose_two_qubit_product_gate: decomposition failed: deviation too large");
    return {L, R, phase};
}

TwoQubitWeylDecomposition::TwoQubitWeylDecomposition(const Eigen::MatrixXcd& matrix, double tolerance)
{
    build(matrix, tolerance);
}

void TwoQubitWeylDecomposition::decompose_matrix(const Eigen::Matrix4cd& M2, Eigen::Matrix4d& M2real,
                                                 Eigen::Matrix4cd& P, Eigen::Vector4cd& D)
{
    // Re M2 and Im M2 commute (M2 is the transpose-square of a unitary), so
    // almost every real combination of them shares their eigenvectors; a
    // random combination avoids degenerate choices.
    std::random_device device("/dev/urandom");
    std::mt19937 engine(static_cast<std::mt19937::result_type>(device()));
    std::normal_distribution<double> normal(0.0, 1.0);
    const double m2_norm2 = M2.squaredNorm();
    // Each attempt uses a new random combination; only a failing eigensolver throws at once, while
    // a poor reconstruction just retries.
    for (int attempt = 0; attempt < kDiagonalAttempts; ++attempt) {
        const double alpha = normal(engine);
        const double beta = normal(engine);
        M2real = alpha * M2.real() + beta * M2.imag();
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> solver(M2real, Eigen::ComputeEigenvectors);
        if (solver.info() != Eigen::Success)
            throw std::runtime_error("Eigen decomposition failed!");
        P = solver.eigenvectors().cast<cd>();
        // P is real orthogonal, so P^T is its inverse and P^T M2 P should be diagonal.
        D = (P.transpose() * M2 * P).diagonal();
        const Eigen::Matrix4cd rebuilt = P * D.asDiagonal() * P.transpose();
        // The squared error must stay below the precision squared times the smaller squared norm,
        // a relative Frobenius error of about 1e-13.
        const double limit = kDiagonalPrecision * kDiagonalPrecision * std::min(rebuilt.squaredNorm(), m2_norm2);
        // While the forced-failure flag is set, every attempt is rejected, so the loop reaches
        // TAVRIN_FAIL.
        if ((rebuilt - M2).squaredNorm() <= limit && !g_forced_diagonalisation_failure.load())
            return;
    }
    TAVRIN_FAIL("TwoQubitWeylDecomposition::decompose_matrix",
                failure_message("the diagonalisation did not converge in ", kDiagonalAttempts, " attempts."));
}

void TwoQubitWeylDecomposition::build(const Eigen::MatrixXcd& matrix, double)
{
    // Only the top-left 4x4 block is read.
    Eigen::Matrix4cd U = matrix.topLeftCorner(4, 4);
    const cd det = U.determinant();
    // Scales U to determinant 1 by det^{-1/4}; the removed phase arg(det)/4 becomes the starting
    // global phase.
    U *= std::exp(-0.25 * cd(std::log(std::abs(det)), std::arg(det)));
    global_phase = std::arg(det) / 4;

    const Eigen::Matrix4cd& B = magic_basis();
    const Eigen::Matrix4cd& Bh = magic_basis_half_adjoint();
    const Eigen::Matrix4cd Up = Bh * U * B;
    // M2 is symmetric, since (Up^T Up)^T = Up^T Up, which lets decompose_matrix rebuild it with
    // P^T.
    const Eigen::Matrix4cd M2 = Up.transpose() * Up;

    Eigen::Matrix4d M2real;
    Eigen::Matrix4cd P;
    Eigen::Vector4cd D;
    decompose_matrix(M2, M2real, P, D);

    const ChamberCoordinates ch = chamber_coordinates(D);
    double cs[3] = {ch.cs[0], ch.cs[1], ch.cs[2]};
    {
        // Copied first because columns are read from the old P while P is rewritten; column 3 is
        // not moved, matching delta[3].
        const Eigen::Matrix4cd old = P;
        for (int k = 0; k < 3; ++k)
            P.col(k) = old.col(ch.order[k]);
    }
    // P is real orthogonal, so its determinant is ±1; negating a column makes it +1, and K2 built
    // from such a rotation through the magic basis splits into one-qubit factors.
    if (P.determinant().real() < 0)
        P.col(3) = -P.col(3);

    Eigen::Vector4cd phases;
    for (int k = 0; k < 4; ++k)
        phases[k] = std::exp(kI * ch.delta[k]);
    // K1 and K2 are back in the standard basis; each is expected to be a tensor product, which the
    // calls below check.
    const Eigen::Matrix4cd K1 = B * Up * P * phases.asDiagonal() * Bh;
    const Eigen::Matrix4cd K2 = B * P.transpose() * Bh;

    auto [l1, r1, p1] = decompose_two_qubit_product_gate(K1);
    auto [l2, r2, p2] = decompose_two_qubit_product_gate(K2);
    // The phases removed while normalising each factor are added back.
    global_phase += p1 + p2;
    Eigen::Matrix2cd K1l = l1, K1r = r1, K2l = l2, K2r = r2;

    WeylFactors factors{K1l, K1r, K2l, K2r, global_phase};
    const Eigen::Vector3d folded = fold_into_chamber(cs, &factors);
    K1l = factors.k1_left;
    K1r = factors.k1_right;
    K2l = factors.k2_left;
    K2r = factors.k2_right;
    global_phase = factors.phase;
    a = folded[0];
    b = folded[1];
    c = folded[2];
    k1_left = K1l;
    k1_right = K1r;
    k2_left = K2l;
    k2_right = K2r;

    // The folded coordinates are kept so the shift made by specialize can be measured.
    const double a0 = a, b0 = b, c0 = c;
    specialize();

    double da, db, dc;
    // flipped, set by SWAPEquivSpecialize when c ≤ 0, measures the shift from the reflected point
    // (pi/2 - a0, b0, -c0).
    if (flipped) {
        da = (kPi2 - a0) - a;
        db = b0 - b;
        dc = -c0 - c;
    } else {
        da = a0 - a;
        db = b0 - b;
        dc = c0 - c;
    }
    // The argument of the shifted core's trace, the same trace as in fidelity_of_shift, is added
    // as the phase; a zero shift adds atan2(0,4) = 0.
    global_phase += std::atan2(4 * std::sin(da) * std::sin(db) * std::sin(dc),
                               4 * std::cos(da) * std::cos(db) * std::cos(dc));
}

void TwoQubitWeylDecomposition::specialize()
{
    // Families are tried in this order and the first match wins, so a point near (0,0,0) is
    // handled as the identity even though it also has a = b = c.
    if (_is_close(0, 0, 0) != 0.0) {
        IdEquivSpecialize();
        return;
    }
    if (_is_close(kPi4, kPi4, kPi4) != 0.0 || _is_close(kPi4, kPi4, -kPi4) != 0.0) {
        SWAPEquivSpecialize();
        return;
    }
    const double x = _closest_partial_swap(a, b, c);
    if (_is_close(x, x, x) != 0.0) {
        PartialSWAPEquivSpecialize();
        return;
    }
    const double y = _closest_partial_swap(a, b, -c);
    if (_is_close(y, y, -y) != 0.0) {
        PartialSWAPFlipEquivSpecialize();
        return;
    }
    if (_is_close(a, 0, 0) != 0.0) {
        ControlledEquivSpecialize();
        return;
    }
    if (_is_close(kPi4, kPi4, c) != 0.0) {
        MirrorControlledEquivSpecialize();
        return;
    }
    if (_is_close((a + b) / 2, (a + b) / 2, c) != 0.0) {
        fSimaabEquivSpecialize();
        return;
    }
    if (_is_close(a, (b + c) / 2, (b + c) / 2) != 0.0) {
        fSimabbEquivSpecialize();
        return;
    }
    if (_is_close(a, (b - c) / 2, (c - b) / 2) != 0.0) {
        fSimabmbEquivSpecialize();
        return;
    }
    GeneralSpecialize();
}

// Returns 1.0 when the shift (a-ap, b-bp, c-cp) keeps fidelity at least kSpecialFidelity, else
// 0.0; e.g. (1e-6,0,0) against (0,0,0) loses about 1e-12 fidelity and matches.
double TwoQubitWeylDecomposition::_is_close(double ap, double bp, double cp) const
{
    return fidelity_of_shift(a - ap, b - bp, c - cp) >= kSpecialFidelity ? 1.0 : 0.0;
}

// The parameters shadow the members. Returns the mean m plus a correction built from the product
// of deviations from it; when a = b = c that product is zero and the result is the common value.
double TwoQubitWeylDecomposition::_closest_partial_swap(double a, double b, double c)
{
    const double m = (a + b + c) / 3;
    const double am = a - m, bm = b - m, cm = c - m;
    const double ab = a - b, bc = b - c, ca = c - a;
    return m + am * bm * cm * (6 + ab * ab + bc * bc * ca * ca) / 18;
}

void TwoQubitWeylDecomposition::IdEquivSpecialize()
{
    // A zero core is the identity, so each k2 merges into its k1 and k2 becomes the identity.
    a = b = c = 0;
    k1_left = to2(k1_left) * to2(k2_left);
    k1_right = to2(k1_right) * to2(k2_right);
    k2_left = Eigen::Matrix2cd::Identity();
    k2_right = Eigen::Matrix2cd::Identity();
}

void TwoQubitWeylDecomposition::SWAPEquivSpecialize()
{
    // Ud(pi/4, pi/4, pi/4) is SWAP up to phase, so the inner factors swap sides.
    if (c > 0) {
        k1_left = to2(k1_left) * to2(k2_right);
        k1_right = to2(k1_right) * to2(k2_left);
    } else {
        // For c ≤ 0 the iZ insertions and the pi/2 phase take up the sign; flipped tells build to
        // measure the shift from the reflected point.
        flipped = true;
        k1_left = to2(k1_left) * iZ() * to2(k2_right);
        k1_right = to2(k1_right) * iZ() * to2(k2_left);
        global_phase += kPi2;
    }
    a = b = c = kPi4;
    k2_left = Eigen::Matrix2cd::Identity();
    k2_right = Eigen::Matrix2cd::Identity();
}

void TwoQubitWeylDecomposition::PartialSWAPEquivSpecialize()
{
    const double x = _closest_partial_swap(a, b, c);
    a = b = c = x;
    // The core with a = b = c commutes with V ⊗ V, so k2_left moves through it onto both k1
    // factors and is undone at the front of k2_right.
    const Eigen::Matrix2cd k2l = k2_left;
    k1_left = to2(k1_left) * k2l;
    k1_right = to2(k1_right) * k2l;
    k2_right = k2l.adjoint() * to2(k2_right);
    k2_left = Eigen::Matrix2cd::Identity();
}

void TwoQubitWeylDecomposition::PartialSWAPFlipEquivSpecialize()
{
    const double y = _closest_partial_swap(a, b, -c);
    a = b = y;
    c = -y;
    const Eigen::Matrix2cd k2l = k2_left;
    k1_left = to2(k1_left) * k2l;
    // The same move as the partial-swap case, with the right side conjugated by iZ to match c =
    // -y.
    k1_right = to2(k1_right) * iZ() * k2l * iZ();
    k2_right = iZ() * k2l.adjoint() * iZ() * to2(k2_right);
    k2_left = Eigen::Matrix2cd::Identity();
}

void TwoQubitWeylDecomposition::ControlledEquivSpecialize()
{
    namespace G = GateUnitaryMatrix;
    b = c = 0;
    // The core with b = c = 0 commutes with X rotations on either qubit, so the first RX of each
    // k2's X-Y-X form moves into its k1.
    const EulerAngles l = xyx_angles(to2(k2_left));
    const EulerAngles r = xyx_angles(to2(k2_right));
    global_phase += l.phase + r.phase;
    k1_left = to2(k1_left) * G::RX(l.phi);
    k1_right = to2(k1_right) * G::RX(r.phi);
    k2_left = G::RY(l.theta) * G::RX(l.lambda);
    k2_right = G::RY(r.theta) * G::RX(r.lambda);
}

void TwoQubitWeylDecomposition::MirrorControlledEquivSpecialize()
{
    namespace G = GateUnitaryMatrix;
    a = b = kPi4;
    const EulerAngles l = zyz_angles(to2(k2_left));
    const EulerAngles r = zyz_angles(to2(k2_right));
    global_phase += l.phase + r.phase;
    // The RZ taken from k2_left lands on k1_right, and the one from k2_right lands on k1_left.
    k1_right = to2(k1_right) * G::RZ(l.phi);
    k1_left = to2(k1_left) * G::RZ(r.phi);
    k2_left = G::RY(l.theta) * G::RZ(l.lambda);
    k2_right = G::RY(r.theta) * G::RZ(r.lambda);
}

void TwoQubitWeylDecomposition::fSimaabEquivSpecialize()
{
    namespace G = GateUnitaryMatrix;
    a = b = (a + b) / 2;
    const EulerAngles l = zyz_angles(to2(k2_left));
    global_phase += l.phase;
    // The core with a = b commutes with equal RZ on both qubits, so RZ(phi) from k2_left moves
    // into both k1 factors and RZ(-phi) goes in front of k2_right to balance it.
    k1_right = to2(k1_right) * G::RZ(l.phi);
    k1_left = to2(k1_left) * G::RZ(l.phi);
    k2_left = G::RY(l.theta) * G::RZ(l.lambda);
    k2_right = G::RZ(-l.phi) * to2(k2_right);
}

void TwoQubitWeylDecomposition::fSimabbEquivSpecialize()
{
    namespace G = GateUnitaryMatrix;
    b = c = (b + c) / 2;
    const EulerAngles l = xyx_angles(to2(k2_left));
    global_phase += l.phase;
    // The same move with X rotations for the b = c family.
    k1_right = to2(k1_right) * G::RX(l.phi);
    k1_left = to2(k1_left) * G::RX(l.phi);
    k2_left = G::RY(l.theta) * G::RX(l.lambda);
    k2_right = G::RX(-l.phi) * to2(k2_right);
}

void TwoQubitWeylDecomposition::fSimabmbEquivSpecialize()
{
    namespace G = GateUnitaryMatrix;
    const double h = (b - c) / 2;
    b = h;
    c = -h;
    const EulerAngles l = xyx_angles(to2(k2_left));
    global_phase += l.phase;
    // As in fSimabbEquivSpecialize, with the right side conjugated by iZ for c = -b.
    k1_right = to2(k1_right) * iZ() * G::RX(l.phi) * iZ();
    k1_left = to2(k1_left) * G::RX(l.phi);
    k2_left = G::RY(l.theta) * G::RX(l.lambda);
    k2_right = iZ() * G::RX(-l.phi) * iZ() * to2(k2_right);
}

void TwoQubitWeylDecomposition::reorder_to_weyl_chamber(Eigen::Vector3d& cs, Eigen::Vector4d&, Eigen::Matrix4cd&)
{
    // Reflects each coordinate whose remainder mod pi/2 exceeds pi/4, e.g. 1.0 becomes pi/2 - 1.0
    // ≈ 0.571; the other two arguments are not read.
    for (int i = 0; i < 3; ++i)
        if (std::fmod(cs[i], kPi2) > kPi4)
            cs[i] = kPi2 - cs[i];
}

} // namespace Tavrin3
