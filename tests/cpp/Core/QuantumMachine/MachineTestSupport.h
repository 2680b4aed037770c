#pragma once
// Shared pieces of the machine tests: frequency checks against exact
// probabilities, and random circuits with their independent dense unitary.

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

/// Amplitudes as an Eigen vector of complex doubles (a result's shared
/// amplitudes convert to the first form).
inline Vec as_vec(const std::vector<cd>& v) { return Eigen::Map<const Vec>(v.data(), Eigen::Index(v.size())); }

template <class T>
Vec as_vec(const std::vector<std::complex<T>>& v)
{
    Vec r(Eigen::Index(v.size()));
    for (size_t i = 0; i < v.size(); ++i)
        r[Eigen::Index(i)] = cd(v[i]);
    return r;
}

/// Every key's observed frequency lies within 5 sigma of its probability
/// (keys absent from `expected` must not occur at all).
inline void expect_frequencies(const std::unordered_map<std::string, uint64_t>& counts, uint64_t shots,
                               const std::map<std::string, double>& expected)
{
    uint64_t total = 0;
    for (const auto& [key, count] : counts) {
        total += count;
        EXPECT_TRUE(expected.count(key)) << "unexpected outcome " << key;
    }
    EXPECT_EQ(total, shots);
    for (const auto& [key, p] : expected) {
        const auto it = counts.find(key);
        const double observed = it == counts.end() ? 0.0 : double(it->second) / double(shots);
        const double sigma = std::sqrt(p * (1 - p) / double(shots));
        EXPECT_NEAR(observed, p, 5 * sigma + 1e-12) << "outcome " << key;
    }
}

/// Operator of `u` (a full n-qubit operator) applied where every control is 1.
inline Mat control_full(const Mat& u, const std::vector<uint64_t>& controls)
{
    uint64_t mask = 0;
    for (auto c : controls)
        mask |= uint64_t{1} << c;
    Mat r = Mat::Identity(u.rows(), u.cols());
    for (Eigen::Index c = 0; c < u.cols(); ++c)
        if ((uint64_t(c) & mask) == mask)
            r.col(c) = u.col(c);
    return r;
}

/// A random circuit on qubits 0 .. n-1 of one- and two-qubit gates, with
/// nested adjoint and controlled sub-circuits when depth allows, together
/// with its unitary built independently from the gates' own matrices.
struct RandomCircuit {
    QCircuit circuit;
    Mat unitary;
};

/// Gates on the listed qubits, half of one-qubit kinds (H, S, adjoint T, RX,
/// U3, Y) and half of two-qubit ones (CNOT, CZ, ISWAP, RZX, CU, SWAP, CRY);
/// on a single listed qubit, only the one-qubit kinds.
inline RandomGateSpec one_or_two_qubit_gates(const std::vector<uint64_t>& on, int gates)
{
    RandomGateSpec spec;
    spec.qubits = int(on.size());
    spec.gates = gates;
    spec.dagger = DaggerCoin::None;
    GateMenu one;
    one.share = 0.5;
    one.makers = {
        [on](GateDraws& d) { return H(on[d.first()]); },
        [on](GateDraws& d) { return S(on[d.first()]); },
        [on](GateDraws& d) { return T(on[d.first()]).dagger(); },
        [on](GateDraws& d) { return RX(on[d.first()], d.angle()); },
        [on](GateDraws& d) {
            const auto t = d.angles(3);
            return U3(on[d.first()], t[0], t[1], t[2]);
        },
        [on](GateDraws& d) { return Y(on[d.first()]); },
    };
    GateMenu two;
    two.share = 0.5;
    two.min_qubits = 2;
    two.second_qubit_first = true;
    two.makers = {
        [on](GateDraws& d) { return CNOT(on[d.first()], on[d.second()]); },
        [on](GateDraws& d) { return CZ(on[d.first()], on[d.second()]); },
        [on](GateDraws& d) { return ISWAP(on[d.first()], on[d.second()]); },
        [on](GateDraws& d) { return RZX(on[d.first()], on[d.second()], d.angle()); },
        [on](GateDraws& d) {
            const auto t = d.angles(4);
            return CU(on[d.first()], on[d.second()], t[0], t[1], t[2], t[3]);
        },
        [on](GateDraws& d) { return SWAP(on[d.first()], on[d.second()]); },
        [on](GateDraws& d) { return CRY(on[d.first()], on[d.second()], d.angle()); },
    };
    spec.menus = {one, two};
    return spec;
}

inline Mat gate_full(const QGate& gate, int n)
{
    std::vector<uint64_t> q = gate.qubits();
    std::sort(q.begin(), q.end());
    return embed(gate.matrix(true), q, n);
}

/// With narrow_controls, controlled sub-circuits act on one qubit, so every
/// flattened gate stays on one or two qubits. Without with_unitary the
/// (costly) reference unitary is left empty.
inline RandomCircuit random_circuit(std::mt19937_64& rng, int n, int gates, int depth,
                                    std::vector<uint64_t> free_qubits = {}, bool narrow_controls = false,
                                    bool with_unitary = true)
{
    if (free_qubits.empty())
        for (int q = 0; q < n; ++q)
            free_qubits.push_back(q);
    RandomCircuit r{QCircuit(), with_unitary ? Mat(Mat::Identity(1 << n, 1 << n)) : Mat()};
    // Where nested circuits stand; the gates between them are drawn at once.
    std::vector<bool> nested(size_t(std::max(gates, 0)));
    int leaves = 0;
    for (size_t i = 0; i < nested.size(); ++i) {
        nested[i] = depth > 0 && rng() % 6 == 0;
        leaves += nested[i] ? 0 : 1;
    }
    const std::vector<QGate> leaf = random_gate_list(one_or_two_qubit_gates(free_qubits, leaves), rng);
    auto next = leaf.begin();
    for (const bool is_nested : nested) {
        if (is_nested) {
            // A nested circuit, daggered or controlled by a qubit it leaves alone.
            const bool controlled = free_qubits.size() > 2 && rng() % 2 == 0;
            std::vector<uint64_t> inner = free_qubits;
            uint64_t control = 0;
            if (controlled) {
                const size_t k = rng() % inner.size();
                control = inner[k];
                inner.erase(inner.begin() + static_cast<std::ptrdiff_t>(k));
                if (narrow_controls)
                    inner = {inner[rng() % inner.size()]};
            }
            RandomCircuit sub = random_circuit(rng, n, 3, depth - 1, inner, narrow_controls, with_unitary);
            if (rng() % 2 == 0) {
                sub.circuit = sub.circuit.dagger();
                if (with_unitary)
                    sub.unitary = Mat(sub.unitary.adjoint());
            }
            if (controlled) {
                sub.circuit = sub.circuit.control({control});
                if (with_unitary)
                    sub.unitary = control_full(sub.unitary, {control});
            }
            r.circuit << sub.circuit;
            if (with_unitary)
                r.unitary = sub.unitary * r.unitary;
            continue;
        }
        const QGate& g = *next++;
        r.circuit << g;
        if (with_unitary)
            r.unitary = gate_full(g, n) * r.unitary;
    }
    return r;
}

} // namespace Tavrin3::TestSupport
