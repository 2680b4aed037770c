#pragma once
// Helpers for the state-vector tests: moving states and matrices between the
// simulator and the dense reference, and per-precision tolerances.

#include <algorithm>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

using Matrix = std::vector<std::complex<double>>;
using Qubits = std::vector<uint64_t>;

/// Row-major flattening, the layout the kernels take.
inline Matrix row_major(const Mat& m)
{
    Matrix r;
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            r.push_back(m(i, j));
    return r;
}

template <class T>
Vec amplitudes(const QStateCPU<T>& s)
{
    const auto& a = s.current_state();
    Vec v(static_cast<Eigen::Index>(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        v[static_cast<Eigen::Index>(i)] = cd(a[i].real(), a[i].imag());
    return v;
}

/// A state of n qubits holding v (rounded to T); does not hold it as initial state.
template <class T>
QStateCPU<T> make_state(const Vec& v, int n)
{
    QStateCPU<T> s(static_cast<uint64_t>(n));
    s.init_state();
    auto& a = s.current_state();
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::complex<T>(static_cast<T>(v[static_cast<Eigen::Index>(i)].real()),
                               static_cast<T>(v[static_cast<Eigen::Index>(i)].imag()));
    return s;
}

/// The input as the state really holds it (float rounding included).
template <class T>
Vec rounded(const Vec& v)
{
    Vec r(v.size());
    for (Eigen::Index i = 0; i < v.size(); ++i)
        r[i] = cd(static_cast<T>(v[i].real()), static_cast<T>(v[i].imag()));
    return r;
}

template <class T>
constexpr double tolerance()
{
    return sizeof(T) == sizeof(double) ? 1e-12 : 2e-6;
}

inline double max_diff(const Vec& a, const Vec& b)
{
    return (a - b).cwiseAbs().maxCoeff();
}

/// Distinct qubits drawn from [0, n) in random (unsorted) order.
inline Qubits pick_qubits(std::size_t count, int n, std::mt19937_64& rng, const Qubits& avoid = {})
{
    Qubits pool;
    for (int q = 0; q < n; ++q)
        if (std::find(avoid.begin(), avoid.end(), uint64_t(q)) == avoid.end())
            pool.push_back(uint64_t(q));
    std::shuffle(pool.begin(), pool.end(), rng);
    pool.resize(count);
    return pool;
}

} // namespace Tavrin3::TestSupport
