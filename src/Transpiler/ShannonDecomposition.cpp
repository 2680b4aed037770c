/*
 * Builds a circuit from a 2^n by 2^n unitary by recursive Shannon decomposition.
 * synthesize_qcircuit checks the input, stores mode and keep_order, and hands the matrix to
 * _decompose. _decompose returns nothing for the identity, uses the two-qubit basis decomposer at
 * 4 x 4 and a single U4 at 2 x 2, and demultiplexes a block-diagonal matrix directly. Any other
 * matrix goes through a cosine-sine split into a right multiplexor, a uniformly controlled RY on
 * the last qubit and a left multiplexor. _demultiplex reads the stored mode: qsd splits a block
 * pair into V, a diagonal D and W, and recurses on V and W; csd runs the cosine-sine split again
 * on every block.
 */
#include "Transpiler/Decomposition.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <set>
#include <stdexcept>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "QuantumInformation/Unitary.h"
#include "Utils/EigenDecompositions.h"
#include "Utils/Failure.h"
#include "Utils/Tolerances.h"
#include "Utils/UniformlyControlledGates.h"

namespace Tavrin3 {

namespace {

// An entry whose squared modulus is at most this counts as zero in a block test.
constexpr double kZeroEntryNorm = 1e-16;
// A matrix this close to the identity needs no gates.
constexpr double kIdentityTolerance = 1e-7;
// Sines whose imaginary parts all stay below this are taken as real already.
constexpr double kRealSines = 1e-12;
// A sine of smaller modulus has no phase worth moving into the left factor.
constexpr double kSinePhaseModulus = 1e-11;

using cd = std::complex<double>;


/// Entry-wise absolute closeness; false for non-finite entries or different shapes.
bool matrices_close(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol)
{
    // Non-finite entries are rejected first, so a NaN can never pass as close.
    if (!a.allFinite() || !b.allFinite())
        return false;
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return false;
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j) {
            const cd d = a(i, j) - b(i, j);
            // hypot gives the modulus of the difference; for example, d = 3e-8 + 4e-8i has modulus
            // 5e-8, which passes a tolerance of 1e-7.
            if (std::hypot(d.real(), d.imag()) > tol)
                return false;
        }
    return true;
}

// The test is on the squared modulus, so 1e-16 here means a modulus of at most 1e-8.
bool is_zero_entry(const cd& z) { return std::norm(z) <= kZeroEntryNorm; }

bool block_is_zero(const Eigen::MatrixXcd& block)
{
    for (Eigen::Index j = 0; j < block.cols(); ++j)
        for (Eigen::Index i = 0; i < block.rows(); ++i)
            if (!is_zero_entry(block(i, j)))
                return false;
    return true;
}

/// log2(n) in double precision, truncated; n > 0.
size_t truncated_log2(size_t n) { return static_cast<size_t>(std::log2(static_cast<double>(n))); }

// Needs q to be non-empty; the result holds every qubit but the last, which are the controls
// whenever the last qubit is the target.
std::vector<size_t> without_last(const std::vector<size_t>& q) { return std::vector<size_t>(q.begin(), q.end() - 1); }

// Reverses the column order, for example columns [a b c] become [c b a]; applied to the SVD
// factors, this makes the singular values ascend.
Eigen::MatrixXcd reversed_columns(const Eigen::MatrixXcd& m) { return m.rowwise().reverse(); }

} // namespace

QCircuit QSDecomposition::synthesize_qcircuit(const Eigen::MatrixXcd& matrix, const std::vector<size_t>& qubits,
                                              DecompositionMode mode_, bool keep_order_)
{
    if (mode_ != qsd && mode_ != csd)
        throw std::runtime_error("supports qsd or csd");
    // A duplicate shrinks the set, so the sizes differ.
    if (std::set<size_t>(qubits.begin(), qubits.end()).size() != qubits.size())
        throw std::runtime_error("input repeated qubits, need check");
    // A matrix without rows has no qubit count at all.
    const size_t rows = static_cast<size_t>(matrix.rows());
    // truncated_log2 also accepts sizes that are not powers of two. For example, 6 rows with 2
    // qubits passes this check but fails the next one, because 1 << 2 = 4.
    if (rows == 0 || qubits.size() != truncated_log2(rows))
        throw std::runtime_error("matrix dim not matching qubits size");
    if (rows != (size_t(1) << qubits.size()))
        throw std::runtime_error("matrix dim need 2**qnum");
    if (matrix.rows() != matrix.cols() || !matrix.isUnitary(Tolerances::kUnitarity))
        throw std::runtime_error("is not a unitary matrix");

    // Unless keep_order_ is set, the list is reversed, so the qubit given first becomes
    // qubits.back(), the target of the top-level split.
    std::vector<size_t> order = qubits;
    if (!keep_order_)
        std::reverse(order.begin(), order.end());
    // Both members are stored before recursion starts, because _demultiplex reads mode at every
    // level.
    mode = mode_;
    keep_order = keep_order_;
    return _decompose(matrix, order);
}

QCircuit QSDecomposition::_decompose(const Eigen::MatrixXcd& U, const std::vector<size_t>& qubits)
{
    const size_t N = static_cast<size_t>(U.rows());
    // A 1 x 1 unitary is a global phase, which circuits do not carry.
    if (N <= 1)
        return QCircuit();
    const size_t n = truncated_log2(N);
    QCircuit result(n);
    if (matrices_close(U, Eigen::MatrixXcd::Identity(U.rows(), U.cols()), kIdentityTolerance))
        return result;
    if (N == 4) {
        // Uses the member decomposer when one is set, and the shared instance otherwise.
        const TwoQubitBasisDecomposer& two = decomposer ? *decomposer : TwoQubitBasisDecomposer::getInstance();
        result << two.decompose(U, std::vector<uint64_t>(qubits.begin(), qubits.end()));
        return result;
    }
    if (N == 2) {
        result << matrix_to_u4(qubits[0], U);
        return result;
    }
    const Eigen::Index m = static_cast<Eigen::Index>(N / 2);
    // With both off-diagonal blocks zero, U is diag(A, B), which is already a multiplexor, so the
    // cosine-sine step is skipped.
    if (block_is_zero(U.bottomLeftCorner(m, m)) && block_is_zero(U.topRightCorner(m, m))) {
        result = _demultiplex({U.topLeftCorner(m, m), U.bottomRightCorner(m, m)}, qubits);
        return result;
    }
    Eigen::MatrixXcd l0, l1, r0, r1;
    std::vector<double> theta;
    // Gives U = diag(l0, l1) · [[C, -S], [S, C]] · diag(r0, r1), with C and S diagonal.
    _cosine_sine_decomposition(U, l0, l1, theta, r0, r1);
    const QCircuit c1 = _demultiplex({r0, r1}, qubits);
    std::vector<double> angles;
    angles.reserve(theta.size());
    // RY(a) has entries cos(a/2) and sin(a/2), so each angle is doubled to give cos θ and sin θ.
    for (double t : theta)
        angles.push_back(2 * t);
    const QCircuit c2 = ucry_decomposition(without_last(qubits), qubits.back(), angles);
    const QCircuit c3 = _demultiplex({l0, l1}, qubits);
    // The right factor diag(r0, r1) acts first, so its gates come first in the circuit.
    result << c1 << c2 << c3;
    return result;
}

void QSDecomposition::_cosine_sine_decomposition(const Eigen::MatrixXcd& U, Eigen::MatrixXcd& l0,
                                                 Eigen::MatrixXcd& l1, std::vector<double>& theta,
                                                 Eigen::MatrixXcd& r0, Eigen::MatrixXcd& r1)
{
    const Eigen::Index m = static_cast<Eigen::Index>(static_cast<uint32_t>(U.rows() / 2));
    const Eigen::MatrixXcd U00 = U.topLeftCorner(m, m), U01 = U.topRightCorner(m, m);
    const Eigen::MatrixXcd U10 = U.bottomLeftCorner(m, m), U11 = U.bottomRightCorner(m, m);

    // U00 = X Σ Y†, with both full factors computed.
    Eigen::JacobiSVD<Eigen::MatrixXcd> svd(U00, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // Reversing the columns gives ascending cosines. For example, m = 2 with σ = (0.9, 0.3) yields
    // C = diag(0.3, 0.9); with R the reversed Y and r0 = R†, U00 = l0 C r0.
    l0 = reversed_columns(svd.matrixU());
    const Eigen::MatrixXcd R = reversed_columns(svd.matrixV());
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(m, m);
    for (Eigen::Index i = 0; i < m; ++i)
        C(i, i) = svd.singularValues()[m - 1 - i];
    r0 = R.adjoint();

    // The QR factorization gives U10 R = l1 S with S upper triangular; only the diagonal of S is
    // read afterwards, as the sines.
    Eigen::HouseholderQR<Eigen::MatrixXcd> qr(U10 * R);
    l1 = qr.householderQ();
    Eigen::MatrixXcd S = qr.matrixQR().triangularView<Eigen::Upper>();
    // Move the phases of the sines into l1, so that S becomes real.
    if ((S.imag().array().abs() > kRealSines).any()) {
        for (Eigen::Index j = 0; j < m; ++j) {
            const cd p = S(j, j);
            // Entries of tiny modulus are skipped, so the code never divides by a near-zero |p|.
            if (std::abs(p) > kSinePhaseModulus) {
                S(j, j) *= std::conj(p) / std::abs(p);
                l1.col(j) *= p / std::abs(p);
            }
        }
    }
    // A negative sine is made positive and the matching column of l1 is negated, so every sine
    // ends at zero or above.
    Eigen::MatrixXd Sr = S.real();
    for (Eigen::Index i = 0; i < m; ++i)
        if (Sr(i, i) < 0) {
            Sr(i, i) = -Sr(i, i);
            l1.col(i) = -l1.col(i);
        }

    r1 = Eigen::MatrixXcd::Zero(m, m);
    // From U01 = -l0 S r1 and U11 = l1 C r1, row i of r1 can be read from either block. The larger
    // of s and c is used as the divisor; for example, s = 0.95 and c = 0.31 takes the top block
    // divided by 0.95.
    const Eigen::MatrixXcd top = l0.adjoint() * U01, bottom = l1.adjoint() * U11;
    for (Eigen::Index i = 0; i < m; ++i) {
        const double s = Sr(i, i), c = C(i, i);
        if (s > c)
            r1.row(i) = -top.row(i) / s;
        else
            r1.row(i) = bottom.row(i) / c;
    }
    // Both the cosines and the sines are at least zero, so atan2 puts every θ in [0, π/2].
    for (Eigen::Index i = 0; i < m; ++i)
        theta.push_back(std::atan2(Sr(i, i), C(i, i)));

    const Eigen::MatrixXcd Cc = C.cast<cd>(), Sc = Sr.cast<cd>();
    Eigen::MatrixXcd rebuilt(2 * m, 2 * m);
    // Rebuilds U from the four blocks and reports a failure if any entry is off by more than 0.01.
    rebuilt << l0 * Cc * r0, -l0 * Sc * r1, l1 * Sc * r0, l1 * Cc * r1;
    if (!matrices_close(rebuilt, U, 0.01))
        report_failure(FailurePlaces::kCosineSineFail, "csd fail!");
}

QCircuit QSDecomposition::_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits)
{
    switch (mode) {
    case qsd:
        return _qs_demultiplex(blocks, qubits);
    case csd:
        // In csd mode, 2 x 2 blocks go to uc_decomposition, with qubits[0] as target and the
        // remaining qubits as controls.
        if (!blocks.empty() && blocks[0].rows() == 2)
            return uc_decomposition(std::vector<size_t>(qubits.begin() + 1, qubits.end()), qubits[0], blocks, false);
        return _cs_demultiplex(blocks, qubits);
    default:
        report_failure(FailurePlaces::kDemultiplexMode, "QSDecomposition DecompositionMode error.");
    }
}

QCircuit QSDecomposition::_qs_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits)
{
    // Exactly two blocks are accepted.
    if (blocks.size() != 2)
        throw std::runtime_error("um_vec size != 2 ");
    const Eigen::MatrixXcd& U1 = blocks[0];
    const Eigen::MatrixXcd& U2 = blocks[1];
    // If U1 = V D W and U2 = V D* W with |D| = 1, then G = V D² V†. So V holds the eigenvectors of
    // G and D the square roots of its eigenvalues.
    const Eigen::MatrixXcd G = U1 * U2.adjoint();

    Eigen::MatrixXcd V;
    Eigen::VectorXcd D(G.rows());
    // An exactly Hermitian G has real eigenvalues, and sqrt of (λ, 0) maps λ = -1 to i.
    if (G == G.adjoint()) {
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver(G, Eigen::ComputeEigenvectors);
        V = solver.eigenvectors();
        for (Eigen::Index i = 0; i < G.rows(); ++i)
            D[i] = std::sqrt(cd(solver.eigenvalues()[i], 0.0));
    } else {
        // For a normal G, such as this unitary product, the Schur form T is diagonal, so its
        // diagonal holds the eigenvalues.
        Eigen::ComplexSchur<Eigen::MatrixXcd> schur(G, true);
        V = schur.matrixU();
        for (Eigen::Index i = 0; i < G.rows(); ++i)
            D[i] = std::sqrt(schur.matrixT()(i, i));
    }
    // X Y† from the SVD replaces V with the nearest unitary.
    if (V.rows() != V.cols() || !V.isUnitary(Tolerances::kUnitarity)) {
        std::cout << "need closest unitary" << std::endl;
        // The closest unitary X Y^dagger is the same whichever SVD gives X and
        // Y; the divide-and-conquer one hands matrices below 16 columns to
        // this one anyway, and its own code alone doubled the build time.
        Eigen::JacobiSVD<Eigen::MatrixXcd> svd(V, Eigen::ComputeThinU | Eigen::ComputeThinV);
        V = svd.matrixU() * svd.matrixV().adjoint();
    }
    // With this W, V D W = G U2 = U1, and V D* W = U2 because D* D = I.
    const Eigen::MatrixXcd W = D.asDiagonal() * V.adjoint() * U2;

    const bool ok = V.rows() == V.cols() && V.isUnitary(Tolerances::kUnitarity) && W.rows() == W.cols() &&
                    W.isUnitary(Tolerances::kUnitarity) &&
                    matrices_close(U1, V * D.asDiagonal() * W, 0.01) &&
                    matrices_close(U2, V * D.conjugate().asDiagonal() * W, 0.01);
    if (!ok)
        report_failure(FailurePlaces::kDemultiplexFail, "Demultiplexing of unitary not correct!");

    const std::vector<size_t> sub = without_last(qubits);
    const QCircuit cW = _decompose(W, sub);
    std::vector<double> angles;
    angles.reserve(static_cast<size_t>(D.size()));
    for (Eigen::Index i = 0; i < D.size(); ++i)
        angles.push_back(-2 * std::arg(D[i]));
    const QCircuit cZ = ucrz_decomposition(sub, qubits.back(), angles);
    const QCircuit cV = _decompose(V, sub);
    QCircuit result;
    // The order follows diag(V, V) · diag(D, D*) · diag(W, W), read right to left.
    result << cW << cZ << cV;
    return result;
}

QCircuit QSDecomposition::_cs_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits)
{
    std::vector<Eigen::MatrixXcd> right, left;
    std::vector<double> angles;
    // Each block contributes two right factors, two left factors and its own angles, so k blocks
    // become 2k blocks.
    for (const auto& block : blocks) {
        Eigen::MatrixXcd l0, l1, r0, r1;
        std::vector<double> theta;
        _cosine_sine_decomposition(block, l0, l1, theta, r0, r1);
        right.push_back(r0);
        right.push_back(r1);
        left.push_back(l0);
        left.push_back(l1);
        for (double t : theta)
            angles.push_back(2 * t);
    }
    const QCircuit c1 = _demultiplex(right, qubits);
    // log2 of the new block count picks the target. For example, 3 qubits and 2 blocks give 4
    // right factors, log2(4) = 2, and the target is qubits[1].
    const size_t target = qubits[qubits.size() - truncated_log2(right.size())];
    std::vector<size_t> controls = qubits;
    // The controls are every qubit other than the target.
    controls.erase(std::find(controls.begin(), controls.end(), target));
    const QCircuit c2 = ucry_decomposition(controls, target, angles);
    const QCircuit c3 = _demultiplex(left, qubits);
    QCircuit result;
    result << c1 << c2 << c3;
    return result;
}

} // namespace Tavrin3
