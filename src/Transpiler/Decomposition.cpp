/*
 * Synthesizes circuits from unitary matrices and isometries. QSDecomposition checks a unitary once
 * in synthesize_qcircuit, then _decompose recurses: an identity yields nothing, a 4 x 4 goes to
 * the two-qubit decomposer, a 2 x 2 becomes one u4 gate, a block-diagonal matrix is demultiplexed
 * directly, and any other matrix is split by a cosine-sine decomposition into two multiplexed
 * halves around a uniformly controlled RY. The mode and keep_order members set by
 * synthesize_qcircuit steer _demultiplex between Shannon and cosine-sine demultiplexing for the
 * whole recursion. IsometryDecomposition either completes an isometry to a unitary and hands it to
 * the Shannon synthesis, or reduces it column by column with uniformly and multi-controlled gates
 * while tracking the reduced matrix W, and then returns the inverse of the collected circuit.
 */
#include "Transpiler/Decomposition.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "QuantumInformation/Unitary.h"
#include "Utils/Failure.h"
#include "Utils/UniformlyControlledGates.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;


/// Entry-wise absolute closeness; false for non-finite entries or different shapes.
bool matrices_close(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b, double tol)
{
    // Non-finite entries fail early because a NaN difference would never compare greater than tol
    // and would otherwise pass.
    if (!a.allFinite() || !b.allFinite())
        return false;
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return false;
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j) {
            const cd d = a(i, j) - b(i, j);
            // hypot gives the modulus of the complex difference, so tol bounds each entry's
            // distance.
            if (std::hypot(d.real(), d.imag()) > tol)
                return false;
        }
    return true;
}

// std::norm is the squared modulus, so this bound means |z| <= 1e-8.
bool is_zero_entry(const cd& z) { return std::norm(z) <= 1e-16; }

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

// Needs a non-empty q.
std::vector<size_t> without_last(const std::vector<size_t>& q) { return std::vector<size_t>(q.begin(), q.end() - 1); }

// Reversing each row reverses the column order: columns 0 .. m-1 become m-1 .. 0.
Eigen::MatrixXcd reversed_columns(const Eigen::MatrixXcd& m) { return m.rowwise().reverse(); }

} // namespace

// ---------------------------------------------------------------------------
// Shannon and cosine-sine decomposition

QCircuit QSDecomposition::synthesize_qcircuit(const Eigen::MatrixXcd& matrix, const std::vector<size_t>& qubits,
                                              DecompositionMode mode_, bool keep_order_)
{
    // Validates once for the whole recursion: mode, distinct qubits, a row count of 2^qubits,
    // squareness and unitarity within 1e-6; for example, 8 rows need exactly 3 qubits.
    if (mode_ != qsd && mode_ != csd)
        throw std::runtime_error("supports qsd or csd");
    if (std::set<size_t>(qubits.begin(), qubits.end()).size() != qubits.size())
        throw std::runtime_error("input repeated qubits, need check");
    // A matrix without rows has no qubit count at all.
    const size_t rows = static_cast<size_t>(matrix.rows());
    // The truncated logarithm alone would accept 6 rows for 2 qubits; the next check refuses that
    // case because 1 << 2 is 4, not 6.
    if (rows == 0 || qubits.size() != truncated_log2(rows))
        throw std::runtime_error("matrix dim not matching qubits size");
    if (rows != (size_t(1) << qubits.size()))
        throw std::runtime_error("matrix dim need 2**qnum");
    if (matrix.rows() != matrix.cols() || !matrix.isUnitary(1e-6))
        throw std::runtime_error("is not a unitary matrix");

    // Unless keep_order is set, the list is reversed; the recursion always splits on the last
    // qubit in the list and passes all the others down.
    std::vector<size_t> order = qubits;
    if (!keep_order_)
        std::reverse(order.begin(), order.end());
    // Stored on the object because _demultiplex and the deeper calls read mode from the object
    // rather than taking it as an argument.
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
    // An identity within 1e-7 per entry yields an empty circuit on n qubits, which also ends the
    // recursion on identity blocks.
    if (matrices_close(U, Eigen::MatrixXcd::Identity(U.rows(), U.cols()), 1e-7))
        return result;
    if (N == 4) {
        // A decomposer set by the caller is used if there is one, otherwise the shared instance.
        const TwoQubitBasisDecomposer& two = decomposer ? *decomposer : TwoQubitBasisDecomposer::getInstance();
        result << two.decompose(U, std::vector<uint64_t>(qubits.begin(), qubits.end()));
        return result;
    }
    if (N == 2) {
        result << matrix_to_u4(qubits[0], U);
        return result;
    }
    // m is half the dimension; when both off-diagonal blocks are zero, the matrix already
    // multiplexes its two diagonal blocks, so the cosine-sine step is skipped.
    const Eigen::Index m = static_cast<Eigen::Index>(N / 2);
    if (block_is_zero(U.bottomLeftCorner(m, m)) && block_is_zero(U.topRightCorner(m, m))) {
        result = _demultiplex({U.topLeftCorner(m, m), U.bottomRightCorner(m, m)}, qubits);
        return result;
    }
    Eigen::MatrixXcd l0, l1, r0, r1;
    std::vector<double> theta;
    // U = (l0 ⊕ l1)(C, -S; S, C)(r0 ⊕ r1). The rightmost factor acts first, so the right factors
    // become c1, the rotation c2 and the left factors c3, appended in that order.
    _cosine_sine_decomposition(U, l0, l1, theta, r0, r1);
    const QCircuit c1 = _demultiplex({r0, r1}, qubits);
    std::vector<double> angles;
    angles.reserve(theta.size());
    // RY(φ) has cos(φ/2) and sin(φ/2) as its entries, so each cosine-sine angle is doubled to give
    // RY the same C and S.
    for (double t : theta)
        angles.push_back(2 * t);
    // The rotation targets the last qubit, with every other qubit as a control.
    const QCircuit c2 = ucry_decomposition(without_last(qubits), qubits.back(), angles);
    const QCircuit c3 = _demultiplex({l0, l1}, qubits);
    result << c1 << c2 << c3;
    return result;
}

void QSDecomposition::_cosine_sine_decomposition(const Eigen::MatrixXcd& U, Eigen::MatrixXcd& l0,
                                                 Eigen::MatrixXcd& l1, std::vector<double>& theta,
                                                 Eigen::MatrixXcd& r0, Eigen::MatrixXcd& r1)
{
    // m is half the row count; U is read as four m x m quadrants.
    const Eigen::Index m = static_cast<Eigen::Index>(static_cast<uint32_t>(U.rows() / 2));
    const Eigen::MatrixXcd U00 = U.topLeftCorner(m, m), U01 = U.topRightCorner(m, m);
    const Eigen::MatrixXcd U10 = U.bottomLeftCorner(m, m), U11 = U.bottomRightCorner(m, m);

    // U00 = l0 C r0 from the SVD. Eigen returns singular values in decreasing order, and reversing
    // the columns of both singular-vector matrices puts them in increasing order on C's diagonal.
    Eigen::JacobiSVD<Eigen::MatrixXcd> svd(U00, Eigen::ComputeFullU | Eigen::ComputeFullV);
    l0 = reversed_columns(svd.matrixU());
    const Eigen::MatrixXcd R = reversed_columns(svd.matrixV());
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(m, m);
    for (Eigen::Index i = 0; i < m; ++i)
        C(i, i) = svd.singularValues()[m - 1 - i];
    r0 = R.adjoint();

    // U10 R = l1 S from the QR step. For a unitary U the columns of U10 R are orthogonal, so S is
    // diagonal up to rounding and its diagonal holds the sines.
    Eigen::HouseholderQR<Eigen::MatrixXcd> qr(U10 * R);
    l1 = qr.householderQ();
    Eigen::MatrixXcd S = qr.matrixQR().triangularView<Eigen::Upper>();
    // Move the phases of the sines into l1, so that S becomes real.
    if ((S.imag().array().abs() > 1e-12).any()) {
        // For a diagonal S, moving the phase p/|p| from S(j, j) into column j of l1 leaves l1 S
        // unchanged; entries with |p| <= 1e-11 keep their phase.
        for (Eigen::Index j = 0; j < m; ++j) {
            const cd p = S(j, j);
            if (std::abs(p) > 1e-11) {
                S(j, j) *= std::conj(p) / std::abs(p);
                l1.col(j) *= p / std::abs(p);
            }
        }
    }
    Eigen::MatrixXd Sr = S.real();
    // A negative sine is flipped together with its l1 column, which keeps l1 S the same; with
    // non-negative sines and cosines, every theta lies in [0, π/2].
    for (Eigen::Index i = 0; i < m; ++i)
        if (Sr(i, i) < 0) {
            Sr(i, i) = -Sr(i, i);
            l1.col(i) = -l1.col(i);
        }

    // Each row of r1 is solved either from U01 = -l0 S r1 or from U11 = l1 C r1, dividing by the
    // larger of sine and cosine so the divisor is never tiny; for example, s = 0.9 and c = 0.44
    // use the top block.
    r1 = Eigen::MatrixXcd::Zero(m, m);
    const Eigen::MatrixXcd top = l0.adjoint() * U01, bottom = l1.adjoint() * U11;
    for (Eigen::Index i = 0; i < m; ++i) {
        const double s = Sr(i, i), c = C(i, i);
        if (s > c)
            r1.row(i) = -top.row(i) / s;
        else
            r1.row(i) = bottom.row(i) / c;
    }
    for (Eigen::Index i = 0; i < m; ++i)
        theta.push_back(std::atan2(Sr(i, i), C(i, i)));

    const Eigen::MatrixXcd Cc = C.cast<cd>(), Sc = Sr.cast<cd>();
    Eigen::MatrixXcd rebuilt(2 * m, 2 * m);
    // Rebuilds U from the factors; any entry off by more than 0.01 is reported as a failure.
    rebuilt << l0 * Cc * r0, -l0 * Sc * r1, l1 * Sc * r0, l1 * Cc * r1;
    if (!matrices_close(rebuilt, U, 0.01))
        report_failure(FailurePlaces::kCosineSineFail, "csd fail!");
}

QCircuit QSDecomposition::_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits)
{
    // qsd always demultiplexes by the Shannon method. csd handles 2 x 2 blocks with one uniformly
    // controlled gate targeting qubits[0], with the remaining qubits as controls, and splits
    // larger blocks by a further cosine-sine step.
    switch (mode) {
    case qsd:
        return _qs_demultiplex(blocks, qubits);
    case csd:
        if (!blocks.empty() && blocks[0].rows() == 2)
            return uc_decomposition(std::vector<size_t>(qubits.begin() + 1, qubits.end()), qubits[0], blocks, false);
        return _cs_demultiplex(blocks, qubits);
    default:
        report_failure(FailurePlaces::kDemultiplexMode, "QSDecomposition DecompositionMode error.");
    }
}

// Writes U1 = V D W and U2 = V D* W, where G = U1 U2† = V D² V†, so V holds G's eigenvectors and D
// the square roots of its eigenvalues; the circuit applies W, then a uniformly controlled RZ, then
// V.
QCircuit QSDecomposition::_qs_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits)
{
    if (blocks.size() != 2)
        throw std::runtime_error("um_vec size != 2 ");
    const Eigen::MatrixXcd& U1 = blocks[0];
    const Eigen::MatrixXcd& U2 = blocks[1];
    const Eigen::MatrixXcd G = U1 * U2.adjoint();

    Eigen::MatrixXcd V;
    Eigen::VectorXcd D(G.rows());
    // Exact equality with the adjoint selects the Hermitian solver. Otherwise the complex Schur
    // form is used: G is unitary and therefore normal, so T is diagonal and its diagonal holds the
    // eigenvalues.
    if (G == G.adjoint()) {
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver(G, Eigen::ComputeEigenvectors);
        V = solver.eigenvectors();
        for (Eigen::Index i = 0; i < G.rows(); ++i)
            D[i] = std::sqrt(cd(solver.eigenvalues()[i], 0.0));
    } else {
        Eigen::ComplexSchur<Eigen::MatrixXcd> schur(G, true);
        V = schur.matrixU();
        for (Eigen::Index i = 0; i < G.rows(); ++i)
            D[i] = std::sqrt(schur.matrixT()(i, i));
    }
    // A V that has drifted from unitary is replaced by the product of its SVD's two
    // singular-vector factors, the nearest unitary to it.
    if (V.rows() != V.cols() || !V.isUnitary(1e-6)) {
        std::cout << "need closest unitary" << std::endl;
        Eigen::BDCSVD<Eigen::MatrixXcd> svd(V, Eigen::ComputeThinU | Eigen::ComputeThinV);
        V = svd.matrixU() * svd.matrixV().adjoint();
    }
    // W = D V† U2 follows from U2 = V D* W, because D has unit-modulus entries and so the inverse
    // of D* is D.
    const Eigen::MatrixXcd W = D.asDiagonal() * V.adjoint() * U2;

    const bool ok = V.rows() == V.cols() && V.isUnitary(1e-6) && W.rows() == W.cols() && W.isUnitary(1e-6) &&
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
    result << cW << cZ << cV;
    return result;
}

// Splits every block by its own cosine-sine decomposition, so at each level the blocks double in
// count and halve in size; right factors are collected as r0, r1 per block, and all angles go into
// one uniformly controlled RY.
QCircuit QSDecomposition::_cs_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits)
{
    std::vector<Eigen::MatrixXcd> right, left;
    std::vector<double> angles;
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
    // The target is the qubit this split acts on. With 4 right blocks the logarithm is 2, so the
    // target is qubits[size - 2]; every other qubit becomes a control.
    const size_t target = qubits[qubits.size() - truncated_log2(right.size())];
    std::vector<size_t> controls = qubits;
    controls.erase(std::find(controls.begin(), controls.end(), target));
    const QCircuit c2 = ucry_decomposition(controls, target, angles);
    const QCircuit c3 = _demultiplex(left, qubits);
    QCircuit result;
    result << c1 << c2 << c3;
    return result;
}

// ---------------------------------------------------------------------------
// Isometries

QCircuit isometry_decomposition(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, IsoScheme scheme)
{
    return IsometryDecomposition::decompose(V, qubits, scheme);
}

QCircuit IsometryDecomposition::decompose(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits,
                                          IsoScheme scheme)
{
    // The knill scheme relies on the checks in synthesize_qcircuit after completion; the ccd
    // scheme checks the matrix here itself.
    switch (scheme) {
    case knill:
        return _knill(V, qubits, static_cast<size_t>(V.rows()), static_cast<size_t>(V.cols()));
    case ccd: {
        // The column scheme needs 2^n x 2^m with m <= n and one qubit per row bit;
        // the messages are those of the Shannon synthesis's own checks.
        const size_t rows = static_cast<size_t>(V.rows()), cols = static_cast<size_t>(V.cols());
        if (rows == 0 || cols == 0 || qubits.size() != truncated_log2(rows))
            throw std::runtime_error("matrix dim not matching qubits size");
        // For example, 8 x 2 gives n = 3 and m = 1, while 8 x 16 is refused because m > n.
        const size_t n = truncated_log2(rows), m = truncated_log2(cols);
        if (rows != (size_t(1) << n) || cols != (size_t(1) << m) || m > n)
            throw std::runtime_error("matrix dim need 2**qnum");
        if (std::set<size_t>(qubits.begin(), qubits.end()).size() != qubits.size())
            throw std::runtime_error("input repeated qubits, need check");
        return _ccd(V, qubits, n, m);
    }
    default:
        report_failure(FailurePlaces::kIsometryScheme, "\"type error!\"");
    }
}

QCircuit IsometryDecomposition::_knill(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, size_t rows,
                                       size_t cols)
{
    // Completes V to a square unitary, then runs the Shannon synthesis with keep_order true and
    // the shared two-qubit decomposer.
    const Eigen::MatrixXcd U = _extend_to_unitary(V, rows, cols);
    QSDecomposition synthesis;
    synthesis.decomposer = &TwoQubitBasisDecomposer::getInstance();
    return synthesis.synthesize_qcircuit(U, qubits, qsd, true);
}

Eigen::MatrixXcd IsometryDecomposition::_extend_to_unitary(const Eigen::MatrixXcd& V, size_t rows, size_t cols)
{
    // More columns than rows cannot be completed; the synthesis then refuses
    // the matrix as not unitary.
    if (rows <= cols)
        return V;
    const Eigen::MatrixXcd A = V.adjoint();
    // With A P = Q T Z, the last R - r columns of P Z† span the kernel of A = V†, that is, the
    // orthogonal complement of V's columns; they are orthonormal because P and Z are unitary.
    Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXcd> cod(A);
    const Eigen::Index r = cod.rank();
    const Eigen::Index R = static_cast<Eigen::Index>(rows);
    const Eigen::MatrixXcd P = cod.colsPermutation().toDenseMatrix().cast<cd>();
    const Eigen::MatrixXcd Z = cod.matrixZ();
    const Eigen::MatrixXcd N = P * Z.adjoint().rightCols(R - r);
    Eigen::MatrixXcd U(R, R);
    const Eigen::Index C = static_cast<Eigen::Index>(cols);
    U.leftCols(C) = V;
    U.rightCols(R - C) = N.leftCols(R - C);
    return U;
}

QCircuit IsometryDecomposition::_ccd(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, size_t n, size_t m)
{
    // The steps work on internal qubits 0 .. n-1, where row bit s is qubit s
    // in both the isometry and the circuit unitaries; the finished circuit is
    // then moved onto the given qubits.
    Eigen::MatrixXcd W = V;
    std::vector<size_t> internal(n);
    for (size_t i = 0; i < n; ++i)
        internal[i] = i;
    // qs is the internal list reversed, so qs[j] is qubit n-1-j.
    const std::vector<size_t> qs(internal.rbegin(), internal.rend());

    QCircuit collected;
    // Columns are reduced one at a time, and W is updated in place by each step, so each later
    // column sees the gates of all earlier ones.
    for (size_t k = 0; k < (size_t(1) << m); ++k)
        collected << _decompose_column(qs, n, k, W);
    if (m > 0) {
        std::vector<cd> d;
        // d holds e^{-i arg W(j, j)} for the first 2^m columns, and the diagonal gate removes
        // those phases; for example, W(0, 0) = i gives d = -i.
        for (Eigen::Index j = 0; j < (Eigen::Index(1) << m); ++j)
            d.push_back(std::exp(cd(0, -std::atan2(W(j, j).imag(), W(j, j).real()))));
        collected << diagonal_decomposition(internal, d);
    }
    // The collected circuit acts on V to produce W, so its inverse is what is returned, after
    // remap moves internal qubit i onto qubits[i].
    QCircuit result = collected.dagger();
    std::map<uint64_t, uint64_t> relabel;
    for (size_t i = 0; i < n; ++i)
        relabel[i] = qubits[i];
    result.remap(relabel);
    return result;
}

QCircuit IsometryDecomposition::_decompose_column(const std::vector<size_t>& qs, size_t n, size_t k,
                                                  Eigen::MatrixXcd& W)
{
    // bits holds k in n binary digits, most significant first, so bits[j] is bit n-1-j of k; for
    // example, n = 3 and k = 6 give "110".
    std::string bits(n, '0');
    for (size_t j = 0; j < n; ++j)
        bits[j] = ((k >> (n - 1 - j)) & 1U) ? '1' : '0';
    // qs is the reversed list: qubits[s] is qs[n - 1 - s].
    const auto qubit_at = [&](size_t s) { return qs[n - 1 - s]; };

    QCircuit result;
    for (size_t s = 0; s < n; ++s) {
        const size_t t = n - 1 - s;
        // Runs only when bit s of k is 0 and some lower bit is set; for example, k = 5 (101) and s
        // = 1 pass, because bit 1 is 0 and 5 mod 4 = 1.
        if (((k >> s) & 1U) == 0 && k % (size_t(1) << (s + 1)) != 0) {
            const Eigen::MatrixXcd M = _mc_unitary(W, k, s);
            // t is the index of qubit s within qs, so the positions are every other index in qs.
            std::vector<size_t> positions;
            for (size_t j = 0; j < n; ++j)
                if (j != t)
                    positions.push_back(j);
            const QCircuit C = _mc_gate(M, qs, positions, t, bits);
            // W is updated after each gate, so the next step reads the already reduced column.
            _update_isometry(C, qs, W);
            result << C;
        }
        // Then a uniformly controlled gate targets qubit s, with qubits s+1 .. n-1 as controls.
        const std::vector<Eigen::MatrixXcd> E = _uc_unitaries(W, n, k, s);
        std::vector<size_t> controls;
        for (size_t j = s + 1; j < n; ++j)
            controls.push_back(qubit_at(j));
        const QCircuit C = uc_decomposition(controls, qubit_at(s), E, true);
        _update_isometry(C, qs, W);
        result << C;
    }
    return result;
}

Eigen::MatrixXcd IsometryDecomposition::_mc_unitary(const Eigen::MatrixXcd& W, size_t k, size_t s)
{
    // Picks the two rows of column k that differ only in bit s and agree with k below it: a counts
    // whole 2^(s+1) blocks and b is the offset. For example, k = 5 and s = 1 give a = 1, b = 1, so
    // rows 5 and 7.
    const size_t a = k / (size_t(1) << (s + 1));
    const size_t b = k % (size_t(1) << (s + 1));
    const Eigen::Index i1 = static_cast<Eigen::Index>(2 * a * (size_t(1) << s) + b);
    const Eigen::Index i2 = static_cast<Eigen::Index>((2 * a + 1) * (size_t(1) << s) + b);
    const Eigen::Index col = static_cast<Eigen::Index>(k);
    Eigen::MatrixXcd xy(2, 1);
    xy << W(i1, col), W(i2, col);
    return _unitary(xy, 0);
}

QCircuit IsometryDecomposition::_mc_gate(const Eigen::MatrixXcd& M, const std::vector<size_t>& qs,
                                         const std::vector<size_t>& positions, const size_t& target,
                                         const std::string& bits)
{
    // The controls are the qubits at positions whose digit in bits is 1, taken in reverse; the
    // last entry of the list is M, and every other pattern gets the identity.
    std::vector<size_t> controls;
    for (size_t j : positions)
        if (bits[j] == '1')
            controls.push_back(qs[j]);
    std::reverse(controls.begin(), controls.end());
    std::vector<Eigen::MatrixXcd> list(size_t(1) << controls.size(), Eigen::MatrixXcd::Identity(2, 2));
    list.back() = M;
    return uc_decomposition(controls, qs[target], list, true);
}

std::vector<Eigen::MatrixXcd> IsometryDecomposition::_uc_unitaries(const Eigen::MatrixXcd& W, size_t n, size_t k,
                                                                   size_t s)
{
    // Gives one 2 x 2 per pattern of the n-s-1 controls: patterns below start get the identity,
    // and the rest rotate rows 2i·2^s + h and (2i+1)·2^s + h. For example, n = 3, k = 2, s = 1
    // give start 1, h = 0, a = 1 and count 2, so pattern 1 uses rows 4 and 6.
    const size_t step = size_t(1) << (s + 1);
    const size_t start = k / step + (k % step != 0 ? 1 : 0);
    const size_t h = k % (size_t(1) << s);
    const int a = static_cast<int>((k >> s) & 1U);
    const size_t count = size_t(1) << (n - s - 1);
    const Eigen::Index col = static_cast<Eigen::Index>(k);
    std::vector<Eigen::MatrixXcd> list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i < start) {
            list.push_back(Eigen::MatrixXcd::Identity(2, 2));
            continue;
        }
        Eigen::MatrixXcd xy(2, 1);
        xy << W(static_cast<Eigen::Index>(2 * i * (size_t(1) << s) + h), col),
            W(static_cast<Eigen::Index>((2 * i + 1) * (size_t(1) << s) + h), col);
        list.push_back(_unitary(xy, a));
    }
    return list;
}

Eigen::MatrixXcd IsometryDecomposition::_unitary(const Eigen::MatrixXcd& xy, int a)
{
    // For (x, y) of norm r, row a is the conjugate of (x, y)/r and row 1-a is (-y, x)/r, so M
    // sends (x, y) to r in component a and 0 in the other; a norm below 1e-6 gets the identity.
    const cd x = xy(0, 0), y = xy(1, 0);
    const double r = std::sqrt(std::norm(x) + std::norm(y));
    if (r < 1e-6)
        return Eigen::MatrixXcd::Identity(2, 2);
    Eigen::MatrixXcd M(2, 2);
    M.row(a) << std::conj(x) / r, std::conj(y) / r;
    M.row(1 - a) << -y / r, x / r;
    return M;
}

void IsometryDecomposition::_update_isometry(const QCircuit& circuit, const std::vector<size_t>& qubits,
                                             Eigen::MatrixXcd& W)
{
    // An identity on each listed qubit makes the unitary span all of them even where the circuit
    // touches fewer; W is then multiplied by it on the left.
    QCircuit spanned;
    for (size_t q : qubits)
        spanned << QGateImplementation::getInstance().implement(I_GATE, {q}, {}, {});
    spanned << circuit;
    const Eigen::MatrixXcd U = QuantumInformation::Unitary(spanned, QuantumInformation::State::QUBIT).to_eigen();
    W = U * W;
}

} // namespace Tavrin3
