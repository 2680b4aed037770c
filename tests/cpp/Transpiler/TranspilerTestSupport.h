#pragma once
// Independent unitaries of gate lists for the transpiler tests: every gate's
// matrix comes from the textbook reference (GateReference.h), its controls as
// high bits, its adjoint mark applied, and is multiplied onto the rows of a
// dense matrix. Nothing here calls the library's own gate matrices.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

/// A gate's matrix over `qubits` (bit j of the index is qubits[j]).
struct LocalMatrix {
    Mat m;
    std::vector<uint64_t> qubits;
};

inline LocalMatrix reference_local(const QGate& g)
{
    const std::vector<uint64_t> targets = g.target_qubits();
    const Mat natural = kind_reference(g);
    EXPECT_EQ(natural.rows(), Eigen::Index(1) << targets.size()) << "gate " << g.name();
    const std::vector<int> bits = natural_bits(g.gate_type(), targets.size());
    std::vector<uint64_t> qubits(targets.size());
    for (size_t k = 0; k < targets.size(); ++k)
        qubits[size_t(bits[k])] = targets[k];
    const std::vector<uint64_t> controls = g.control_qubits();
    qubits.insert(qubits.end(), controls.begin(), controls.end());
    Mat m = controlled(natural, int(controls.size()));
    if (g.is_dagger())
        m = Mat(m.adjoint());
    return {m, qubits};
}

/// u <- (gate's operator) * u, on the row index space of u.
inline void apply_reference(const QGate& g, Mat& u)
{
    const LocalMatrix lm = reference_local(g);
    const size_t k = lm.qubits.size();
    const size_t sub = size_t(1) << k;
    uint64_t mask = 0;
    for (auto q : lm.qubits)
        mask |= uint64_t{1} << q;
    std::vector<uint64_t> offset(sub, 0);
    for (size_t s = 0; s < sub; ++s)
        for (size_t j = 0; j < k; ++j)
            if ((s >> j) & 1U)
                offset[s] |= uint64_t{1} << lm.qubits[j];
    std::vector<cd> in(sub), out(sub);
    for (Eigen::Index col = 0; col < u.cols(); ++col) {
        cd* v = u.col(col).data();
        for (uint64_t base = 0; base < uint64_t(u.rows()); ++base) {
            if (base & mask)
                continue;
            for (size_t s = 0; s < sub; ++s)
                in[s] = v[base + offset[s]];
            for (size_t s = 0; s < sub; ++s) {
                cd acc = 0;
                for (size_t t = 0; t < sub; ++t)
                    acc += lm.m(Eigen::Index(s), Eigen::Index(t)) * in[t];
                out[s] = acc;
            }
            for (size_t s = 0; s < sub; ++s)
                v[base + offset[s]] = out[s];
        }
    }
}

/// Unitary over n qubits of gates applied in list order.
inline Mat reference_unitary(const std::vector<QGate>& gates, int n)
{
    Mat u = Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    for (const auto& g : gates)
        apply_reference(g, u);
    return u;
}

/// Largest entrywise difference.
inline double max_diff(const Mat& a, const Mat& b) { return (a - b).cwiseAbs().maxCoeff(); }

inline size_t count_kind(const std::vector<QGate>& gates, GateType kind)
{
    size_t c = 0;
    for (const auto& g : gates)
        c += g.gate_type() == kind ? 1 : 0;
    return c;
}

/// Every gate acts on at most two qubits, all distinct.
inline void expect_small_gates(const std::vector<QGate>& gates)
{
    for (const auto& g : gates) {
        std::vector<uint64_t> q = g.qubits();
        EXPECT_LE(q.size(), 2u) << g.name();
        std::sort(q.begin(), q.end());
        EXPECT_TRUE(std::adjacent_find(q.begin(), q.end()) == q.end()) << g.name();
    }
}

} // namespace Tavrin3::TestSupport
