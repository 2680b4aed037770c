// Bodies of the dense reference, compiled once for every test that uses them.

#include "support/DenseReference.h"

#include <cmath>

#include "Utils/EigenDecompositions.h"

namespace Tavrin3::TestSupport {

Mat pauli_rotation(const Mat& pauli, double theta)
{
    return std::cos(theta / 2) * Mat::Identity(pauli.rows(), pauli.cols()) -
           kI1 * std::sin(theta / 2) * pauli;
}

// Block (i, j) of the result, shaped like b, is a(i, j) times b, so result index = (a's index)
// times b.rows() plus b's index.
Mat kron(const Mat& a, const Mat& b)
{
    Mat r(a.rows() * b.rows(), a.cols() * b.cols());
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j)
            r.block(i * b.rows(), j * b.cols(), b.rows(), b.cols()) = a(i, j) * b;
    return r;
}

Mat controlled(const Mat& m, int controls)
{
    // Each control doubles the size: a 2x2 m with two controls gives 8x8, with m in rows and
    // columns 6..7, where both high bits are 1.
    const Eigen::Index dim = m.rows() << controls;
    Mat r = Mat::Identity(dim, dim);
    r.bottomRightCorner(m.rows(), m.cols()) = m;
    return r;
}

Mat embed(const Mat& m, const std::vector<uint64_t>& qubits, int n)
{
    const uint64_t dim = uint64_t{1} << n;
    uint64_t mask = 0;
    for (auto q : qubits)
        mask |= uint64_t{1} << q;
    // Gathers bit qubits[j] of a full index into bit j. With qubits {2, 0}, full index 5 maps to 3
    // and full index 4 maps to 1.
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

Mat embed_controlled(const Mat& m, const std::vector<uint64_t>& targets,
                            const std::vector<uint64_t>& controls, int n)
{
    // Controls as the high bits of a larger local matrix.
    std::vector<uint64_t> all = targets;
    // Controls go after the targets, so they become the high bits that `controlled` fills with m's
    // block.
    all.insert(all.end(), controls.begin(), controls.end());
    return embed(controlled(m, static_cast<int>(controls.size())), all, n);
}

Vec random_state(int n, std::mt19937_64& rng)
{
    std::normal_distribution<double> g;
    Vec v(Eigen::Index(1) << n);
    for (Eigen::Index i = 0; i < v.size(); ++i)
        v[i] = cd(g(rng), g(rng));
    return v / v.norm();
}

Mat random_unitary(int dim, std::mt19937_64& rng)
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

bool equal_up_to_phase(const Mat& a, const Mat& b, double tol)
{
    if (a.rows() != b.rows() || a.cols() != b.cols())
        return false;
    Eigen::Index bi = 0, bj = 0;
    // The phase is taken at b's largest entry so that it never divides by a near-zero value. If
    // all of b is below tol, then a must be too.
    b.cwiseAbs().maxCoeff(&bi, &bj);
    if (std::abs(b(bi, bj)) < tol)
        return a.cwiseAbs().maxCoeff() < tol;
    const cd phase = a(bi, bj) / b(bi, bj);
    if (std::abs(std::abs(phase) - 1.0) > tol)
        return false;
    return (a - phase * b).cwiseAbs().maxCoeff() < tol;
}

} // namespace Tavrin3::TestSupport
