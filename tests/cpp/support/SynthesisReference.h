#pragma once
// Dense references for synthesis tests: uniformly controlled one-qubit gates,
// diagonal gates, gate counting and seeded random inputs.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

/// Operator over n qubits applying us[b] to `target` when the controls hold b
/// (bit t of b is the qubit controls[t]).
inline Mat uniformly_controlled_reference(const std::vector<Mat>& us, const std::vector<uint64_t>& controls,
                                          uint64_t target, int n)
{
    const uint64_t dim = uint64_t{1} << n;
    Mat r = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
    for (uint64_t col = 0; col < dim; ++col) {
        uint64_t b = 0;
        for (size_t t = 0; t < controls.size(); ++t)
            b |= ((col >> controls[t]) & 1U) << t;
        const uint64_t in = (col >> target) & 1U;
        for (uint64_t out = 0; out < 2; ++out) {
            const uint64_t row = (col & ~(uint64_t{1} << target)) | (out << target);
            r(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(col)) =
                us[b](static_cast<Eigen::Index>(out), static_cast<Eigen::Index>(in));
        }
    }
    return r;
}

/// diag(d) over n qubits, bit t of d's index being the qubit qubits[t].
inline Mat diagonal_reference(const std::vector<cd>& d, const std::vector<uint64_t>& qubits, int n)
{
    const uint64_t dim = uint64_t{1} << n;
    Mat r = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
    for (uint64_t i = 0; i < dim; ++i) {
        uint64_t k = 0;
        for (size_t t = 0; t < qubits.size(); ++t)
            k |= ((i >> qubits[t]) & 1U) << t;
        r(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) = d[k];
    }
    return r;
}

/// Number of flattened gates of the given kind.
inline int count_gates(const QCircuit& c, GateType kind)
{
    int n = 0;
    for (const auto& g : c.gate_operations(false))
        n += g.gate_type() == kind ? 1 : 0;
    return n;
}

/// Number of flattened gates acting on two or more qubits.
inline int count_multi_qubit_gates(const QCircuit& c)
{
    int n = 0;
    for (const auto& g : c.gate_operations(false))
        n += g.qubits_num() >= 2 ? 1 : 0;
    return n;
}

inline std::vector<cd> random_phases(size_t count, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    std::vector<cd> d;
    for (size_t i = 0; i < count; ++i)
        d.push_back(std::polar(1.0, angle(rng)));
    return d;
}

/// The qubits 0 .. n-1 in a seeded random order.
inline std::vector<uint64_t> shuffled_qubits(int n, std::mt19937_64& rng)
{
    std::vector<uint64_t> q;
    for (int i = 0; i < n; ++i)
        q.push_back(static_cast<uint64_t>(i));
    std::shuffle(q.begin(), q.end(), rng);
    return q;
}

} // namespace Tavrin3::TestSupport
