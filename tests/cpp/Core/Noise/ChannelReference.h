#pragma once
// Independent views of Kraus channels for the noise tests: flat row-major
// lists turned into dense matrices, superoperators, Choi matrices and the
// completeness sum, built from the definitions alone.

#include <cmath>
#include <complex>
#include <vector>

#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

using FlatMatrix = std::vector<std::complex<double>>;

/// Dense matrix of a flat row-major list.
inline Mat from_row_major(const FlatMatrix& flat)
{
    const auto d = static_cast<Eigen::Index>(std::lround(std::sqrt(double(flat.size()))));
    Mat m(d, d);
    for (Eigen::Index r = 0; r < d; ++r)
        for (Eigen::Index c = 0; c < d; ++c)
            m(r, c) = flat[static_cast<size_t>(r * d + c)];
    return m;
}

inline std::vector<Mat> dense_list(const std::vector<FlatMatrix>& list)
{
    std::vector<Mat> out;
    for (const auto& k : list)
        out.push_back(from_row_major(k));
    return out;
}

/// Superoperator on column-stacked density matrices: sum of conj(K) (x) K.
inline Mat superoperator(const std::vector<Mat>& kraus)
{
    const auto d = kraus.front().rows();
    Mat s = Mat::Zero(d * d, d * d);
    for (const auto& k : kraus)
        s += kron(k.conjugate(), k);
    return s;
}

/// Choi matrix: sum of vec(K) vec(K)^dagger.
inline Mat choi(const std::vector<Mat>& kraus)
{
    const auto d = kraus.front().rows();
    Mat c = Mat::Zero(d * d, d * d);
    for (const auto& k : kraus) {
        Vec v(d * d);
        for (Eigen::Index col = 0; col < d; ++col)
            v.segment(col * d, d) = k.col(col);
        c += v * v.adjoint();
    }
    return c;
}

/// Sum of K^dagger K.
inline Mat completeness(const std::vector<Mat>& kraus)
{
    Mat s = Mat::Zero(kraus.front().cols(), kraus.front().cols());
    for (const auto& k : kraus)
        s += k.adjoint() * k;
    return s;
}

/// The channel applied to a density matrix.
inline Mat apply_channel(const std::vector<Mat>& kraus, const Mat& rho)
{
    Mat out = Mat::Zero(rho.rows(), rho.cols());
    for (const auto& k : kraus)
        out += k * rho * k.adjoint();
    return out;
}

inline double max_abs(const Mat& m)
{
    return m.size() == 0 ? 0.0 : m.cwiseAbs().maxCoeff();
}

} // namespace Tavrin3::TestSupport
