#pragma once
// Shared helpers of the DAG and optimisation-pass tests: circuit operators from
// the textbook gate reference (never the library's own matrices), seeded
// random circuits, and an independent as-soon-as-possible layering.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/TranspilationPass.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

using TestSupport::ref_u4;

/// Textbook operator of one gate over qubits 0 .. n-1 (bit q = qubit q);
/// barriers, measurements, echo and idle gates act as the identity.
inline Mat reference_operator(const QGate& g, int n)
{
    if (gate_traits(g.gate_type()).directive)
        return Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    return gate_reference(g, n);
}

/// Product of the gates' textbook operators, first gate acting first.
inline Mat reference_unitary(const std::vector<QGate>& gates, int n)
{
    Mat u = Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    for (const QGate& g : gates)
        u = reference_operator(g, n) * u;
    return u;
}

/// A DAG of the gates appended in order, with edges unless make_edges is false.
inline DAGQCircuit built(const std::vector<QGate>& gates, bool make_edges = true)
{
    DAGQCircuit dag;
    for (const QGate& g : gates)
        dag.append_node(g);
    if (make_edges)
        dag.build();
    return dag;
}

inline std::vector<std::string> names(const std::vector<QGate>& gates)
{
    std::vector<std::string> out;
    for (const QGate& g : gates)
        out.push_back(g.name());
    return out;
}

inline std::vector<std::string> names(const DAGQCircuit& dag) { return names(dag.gate_list()); }

/// "NAME q0 q1 ..." of every gate of the DAG, in list order.
inline std::vector<std::string> names_and_qubits(const DAGQCircuit& dag)
{
    std::vector<std::string> out;
    for (const QGate& g : dag.gate_list()) {
        std::string s = g.name();
        for (const uint64_t q : g.qubits())
            s += " " + std::to_string(q);
        out.push_back(s);
    }
    return out;
}

/// One more than the largest qubit of the gates.
inline int width(const std::vector<QGate>& gates)
{
    uint64_t top = 0;
    for (const QGate& g : gates)
        for (const uint64_t q : g.qubits())
            top = std::max(top, q);
    return static_cast<int>(top) + 1;
}

/// work() must throw std::runtime_error with exactly this message.
template <class Work>
void expect_runtime_error(Work&& work, const std::string& message)
{
    try {
        work();
        ADD_FAILURE() << "no exception; expected " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

/// A parameter record without a chip at the given optimisation level.
inline TranspilationParameter optimization_level(int level)
{
    return TranspilationParameter({}, "default", "default", "default", "default", "default", "default", level, {});
}

/// Knobs of a random circuit.
struct RandomCircuitSpec {
    int qubits = 3;
    int gates = 30;
    double two_qubit_share = 0.35;
    bool tiny_angles = false;    ///< some angles in 1e-9 .. 1e-6
    bool clifford_t = false;     ///< only H, S, T, X, Y, Z (some adjoint), CNOT, CZ, SWAP
    bool adjacent_repeats = false; ///< sometimes repeat the previous gate at once
};

/// A seeded random circuit of the kinds the reference knows.
inline std::vector<QGate> random_gates(const RandomCircuitSpec& spec, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> qubit(0, spec.qubits - 1);
    auto angle = [&]() {
        const double r = unit(rng);
        if (spec.tiny_angles && r < 0.4)
            return (unit(rng) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -9.0 + 3.0 * unit(rng));
        if (r < 0.6)
            return (M_PI / 4) * std::floor(unit(rng) * 8);
        return (unit(rng) * 2 - 1) * M_PI;
    };
    std::vector<QGate> out;
    while (static_cast<int>(out.size()) < spec.gates) {
        if (spec.adjacent_repeats && !out.empty() && unit(rng) < 0.2) {
            out.push_back(out.back());
            continue;
        }
        if (spec.qubits > 1 && unit(rng) < spec.two_qubit_share) {
            const uint64_t a = static_cast<uint64_t>(qubit(rng));
            uint64_t b = static_cast<uint64_t>(qubit(rng));
            while (b == a)
                b = static_cast<uint64_t>(qubit(rng));
            const int k = std::uniform_int_distribution<int>(0, 2)(rng);
            out.push_back(k == 0 ? CNOT(a, b) : k == 1 ? CZ(a, b) : SWAP(a, b));
            continue;
        }
        const uint64_t q = static_cast<uint64_t>(qubit(rng));
        if (spec.clifford_t) {
            const int k = std::uniform_int_distribution<int>(0, 7)(rng);
            QGate g = k == 0 ? H(q) : k == 1 ? S(q) : k == 2 ? T(q) : k == 3 ? X(q)
                    : k == 4 ? Y(q) : k == 5 ? Z(q) : k == 6 ? S(q).dagger() : T(q).dagger();
            out.push_back(g);
            continue;
        }
        const int k = std::uniform_int_distribution<int>(0, 11)(rng);
        switch (k) {
        case 0: out.push_back(H(q)); break;
        case 1: out.push_back(X(q)); break;
        case 2: out.push_back(Z(q)); break;
        case 3: out.push_back(T(q).dagger()); break;
        case 4: out.push_back(S(q)); break;
        case 5: out.push_back(RX(q, angle())); break;
        case 6: out.push_back(RY(q, angle())); break;
        case 7: out.push_back(RZ(q, angle())); break;
        case 8: out.push_back(P(q, angle())); break;
        case 9: out.push_back(U1(q, angle())); break;
        case 10: out.push_back(Y(q)); break;
        default: {
            // Drawn one by one: the order of evaluation of call arguments is unspecified.
            const double a = angle(), b = angle(), c = angle(), d = angle();
            out.push_back(U4(q, a, b, c, d));
            break;
        }
        }
    }
    return out;
}

/// As-soon-as-possible layer of every gate (0-based), from the qubit wires
/// alone: one more than the latest layer among the earlier gates on its qubits.
inline std::vector<int> asap_layers(const std::vector<QGate>& gates)
{
    std::vector<int> wire_level;
    std::vector<int> level;
    for (const QGate& g : gates) {
        int l = 0;
        for (const uint64_t q : g.qubits()) {
            if (q >= wire_level.size())
                wire_level.resize(q + 1, 0);
            l = std::max(l, wire_level[q]);
        }
        for (const uint64_t q : g.qubits())
            wire_level[q] = l + 1;
        level.push_back(l);
    }
    return level;
}

} // namespace Tavrin3::TestSupport
