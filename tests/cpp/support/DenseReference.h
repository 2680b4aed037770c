#pragma once
// Independent dense reference for tests: textbook matrices, Kronecker
// products, and the full 2^n operator of a matrix acting on chosen qubits.
//
// Convention checked everywhere: amplitude index bit k is qubit k. A k-qubit
// matrix given with a qubit list `qubits` acts so that bit j of its row and
// column index is qubit qubits[j].

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "Utils/EigenDecompositions.h"

namespace Tavrin3::TestSupport {

using cd = std::complex<double>;
using Mat = Eigen::MatrixXcd;
using Vec = Eigen::VectorXcd;

inline const cd kI1{0.0, 1.0};

inline Mat mat2(cd a, cd b, cd c, cd d)
{
    Mat m(2, 2);
    m << a, b, c, d;
    return m;
}

inline Mat pauli_i() { return Mat::Identity(2, 2); }
inline Mat pauli_x() { return mat2(0, 1, 1, 0); }
inline Mat pauli_y() { return mat2(0, -kI1, kI1, 0); }
inline Mat pauli_z() { return mat2(1, 0, 0, -1); }
inline Mat hadamard() { return mat2(1, 1, 1, -1) / std::sqrt(2.0); }
inline Mat phase_s() { return mat2(1, 0, 0, kI1); }
inline Mat phase_t() { return mat2(1, 0, 0, std::exp(kI1 * (M_PI / 4))); }

/// exp(-i theta/2 P) for a Pauli matrix P (P^2 = I).
inline Mat pauli_rotation(const Mat& pauli, double theta)
{
    return std::cos(theta / 2) * Mat::Identity(pauli.rows(), pauli.cols()) -
           kI1 * std::sin(theta / 2) * pauli;
}
inline Mat rx(double t) { return pauli_rotation(pauli_x(), t); }
inline Mat ry(double t) { return pauli_rotation(pauli_y(), t); }
inline Mat rz(double t) { return pauli_rotation(pauli_z(), t); }

/// Kronecker product a (x) b: b's index is the low part of the result's index.
inline Mat kron(const Mat& a, const Mat& b)
{
    Mat r(a.rows() * b.rows(), a.cols() * b.cols());
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j)
            r.block(i * b.rows(), j * b.cols(), b.rows(), b.cols()) = a(i, j) * b;
    return r;
}

/// Block-diagonal controlled form: identity except the last block, which is m
/// (the controls are the high bits of the result's index).
inline Mat controlled(const Mat& m, int controls)
{
    const Eigen::Index dim = m.rows() << controls;
    Mat r = Mat::Identity(dim, dim);
    r.bottomRightCorner(m.rows(), m.cols()) = m;
    return r;
}

/// The 2^n x 2^n operator of matrix m acting on `qubits` (bit j of m's index
/// is qubit qubits[j]), identity elsewhere. Built entry by entry from the
/// definition, independent of any library code.
inline Mat embed(const Mat& m, const std::vector<uint64_t>& qubits, int n)
{
    const uint64_t dim = uint64_t{1} << n;
    uint64_t mask = 0;
    for (auto q : qubits)
        mask |= uint64_t{1} << q;
    auto sub_index = [&](uint64_t full) {
        uint64_t s = 0;
        for (size_t j = 0; j < qubits.size(); ++j)
            s |= ((full >> qubits[j]) & 1U) << j;
        return s;
    };
    Mat r = Mat::Zero(dim, dim);
    for (uint64_t col = 0; col < dim; ++col)
        for (uint64_t row = 0; row < dim; ++row)
            if ((row & ~mask) == (col & ~mask))
                r(row, col) = m(sub_index(row), sub_index(col));
    return r;
}

/// Operator of m on `targets`, applied only where every control qubit is 1.
inline Mat embed_controlled(const Mat& m, const std::vector<uint64_t>& targets,
                            const std::vector<uint64_t>& controls, int n)
{
    // Controls as the high bits of a larger local matrix.
    std::vector<uint64_t> all = targets;
    all.insert(all.end(), controls.begin(), controls.end());
    return embed(controlled(m, static_cast<int>(controls.size())), all, n);
}

/// Normalised random state with a seeded engine.
inline Vec random_state(int n, std::mt19937_64& rng)
{
    std::normal_distribution<double> g;
    Vec v(Eigen::Index(1) << n);
    for (Eigen::Index i = 0; i < v.size(); ++i)
        v[i] = cd(g(rng), g(rng));
    return v / v.norm();
}

/// Haar-like random unitary (QR of a Gaussian matrix) with a seeded engine.
inline Mat random_unitary(int dim, std::mt19937_64& rng)
{
    std::normal_distribution<double> g;
    Mat a(dim, dim);
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
            a(i, j) = cd(g(rng), g(rng));
    Eigen::HouseholderQR<Mat> qr(a);
    Mat q = qr.householderQ();
    Mat r = qr.matrixQR().triangularView<Eigen::Upper>();
    for (int i = 0; i < dim; ++i)
        q.col(i) *= std::polar(1.0, std::arg(r(i, i)));
    return q;
}

/// True when a equals b up to a global phase, entry by entry within tol.
inline bool equal_up_to_phase(const Mat& a, const Mat& b, double tol = 1e-9)
{
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return false;
    Eigen::Index bi = 0, bj = 0;
    b.cwiseAbs().maxCoeff(&bi, &bj);
    if (std::abs(b(bi, bj)) < tol)
        return a.cwiseAbs().maxCoeff() < tol;
    const cd phase = a(bi, bj) / b(bi, bj);
    if (std::abs(std::abs(phase) - 1.0) > tol)
        return false;
    return (a - phase * b).cwiseAbs().maxCoeff() < tol;
}

} // namespace Tavrin3::TestSupport
