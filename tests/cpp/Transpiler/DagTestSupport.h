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
#include "support/RandomCircuits.h"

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

/// A seeded random circuit of the kinds the reference knows: a share of
/// CNOT, CZ and SWAP on two qubits, the rest one-qubit kinds; angles often
/// multiples of pi/4.
inline std::vector<QGate> random_gates(const RandomCircuitSpec& spec, std::mt19937_64& rng)
{
    auto unit = [](std::mt19937_64& r) { return std::uniform_real_distribution<double>(0.0, 1.0)(r); };
    RandomGateSpec gates;
    gates.qubits = spec.qubits;
    gates.gates = spec.gates;
    gates.dagger = DaggerCoin::None;
    gates.repeat_share = spec.adjacent_repeats ? 0.2 : 0.0;
    gates.angle = [tiny = spec.tiny_angles, unit](std::mt19937_64& r) {
        const double x = unit(r);
        if (tiny && x < 0.4)
            return (unit(r) < 0.5 ? -1.0 : 1.0) * std::pow(10.0, -9.0 + 3.0 * unit(r));
        if (x < 0.6)
            return (M_PI / 4) * std::floor(unit(r) * 8);
        return (unit(r) * 2 - 1) * M_PI;
    };
    GateMenu two;
    two.share = spec.two_qubit_share;
    two.min_qubits = 2;
    two.second_qubit_first = true;
    two.makers = {[](GateDraws& d) { return CNOT(d.first(), d.second()); },
                  [](GateDraws& d) { return CZ(d.first(), d.second()); },
                  [](GateDraws& d) { return SWAP(d.first(), d.second()); }};
    GateMenu one;
    if (spec.clifford_t) {
        one.makers = {[](GateDraws& d) { return H(d.first()); },          [](GateDraws& d) { return S(d.first()); },
                      [](GateDraws& d) { return T(d.first()); },          [](GateDraws& d) { return X(d.first()); },
                      [](GateDraws& d) { return Y(d.first()); },          [](GateDraws& d) { return Z(d.first()); },
                      [](GateDraws& d) { return S(d.first()).dagger(); }, [](GateDraws& d) { return T(d.first()).dagger(); }};
    } else {
        one.makers = {[](GateDraws& d) { return H(d.first()); },
                      [](GateDraws& d) { return X(d.first()); },
                      [](GateDraws& d) { return Z(d.first()); },
                      [](GateDraws& d) { return T(d.first()).dagger(); },
                      [](GateDraws& d) { return S(d.first()); },
                      [](GateDraws& d) { return RX(d.first(), d.angle()); },
                      [](GateDraws& d) { return RY(d.first(), d.angle()); },
                      [](GateDraws& d) { return RZ(d.first(), d.angle()); },
                      [](GateDraws& d) { return P(d.first(), d.angle()); },
                      [](GateDraws& d) { return U1(d.first(), d.angle()); },
                      [](GateDraws& d) { return Y(d.first()); },
                      [](GateDraws& d) {
                          // Drawn one by one: the order of evaluation of call arguments is unspecified.
                          const double a = d.angle(), b = d.angle(), c = d.angle(), e = d.angle();
                          return U4(d.first(), a, b, c, e);
                      }};
    }
    gates.menus = {two, one};
    return random_gate_list(gates, rng);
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
