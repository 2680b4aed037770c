#pragma once
// Helpers of the routing tests: chips, seeded random circuits, and the checks
// that a routed gate list sits on coupling edges and equals its input up to
// the qubit permutation, judged by the textbook dense reference.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/RoutingPass.h"
#include "Transpiler/TranspilationPass.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"
#include "DagTestSupport.h"

namespace Tavrin3::TestSupport {

using Edges = std::vector<std::vector<int>>;
using Layout = std::unordered_map<int, int>;

inline TranspilationParameter chip(const Edges& topology, const std::string& heuristic = "decay")
{
    return TranspilationParameter(topology, "default", "default", heuristic, "default", "default", "default", 2, {});
}

/// A ring of n nodes 0 .. n-1.
inline Edges ring(int n)
{
    Edges e;
    for (int i = 0; i < n; ++i)
        e.push_back({i, (i + 1) % n});
    return e;
}

/// Seeded random circuit on qubits 0 .. n-1: one-qubit gates, two-qubit
/// kinds, and one-qubit kinds given one control; about a quarter daggered.
/// SWAP gates of the input appear only when `with_swaps`.
inline std::vector<QGate> random_routing_circuit(int n, int count, std::mt19937_64& rng, bool with_swaps = false)
{
    RandomGateSpec spec;
    spec.qubits = n;
    spec.gates = count;
    GateMenu menu;
    menu.second_qubit_first = true;
    menu.makers = rotation_makers();
    menu.makers.insert(menu.makers.end(), {
        [](GateDraws& d) { return CNOT(d.first(), d.second()); },
        [](GateDraws& d) { return CZ(d.first(), d.second()); },
        [](GateDraws& d) { return CP(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) { return RZX(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) { return ISWAP(d.first(), d.second()); },
        [](GateDraws& d) { return CRY(d.second(), d.first(), d.angle()); },
        [](GateDraws& d) { return X(d.first()).control(d.second()); },
        [](GateDraws& d) { return U4(d.first(), d.angle(), d.angle(), d.angle(), d.angle()).control(d.second()); },
        [](GateDraws& d) { return RZZ(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) { return SWAP(d.first(), d.second()); },
    });
    menu.makers.resize(n > 1 ? (with_swaps ? 16 : 15) : 6);
    spec.menus = {menu};
    return random_gate_list(spec, rng);
}

inline bool coupled(const CouplingGraph& graph, uint64_t a, uint64_t b)
{
    return a < graph.dist_mat().size() && b < graph.dist_mat().size() &&
           graph.dist_mat()[size_t(a)][size_t(b)] == 1;
}

/// Whether every gate on two qubits acts on a coupled pair.
inline bool all_on_edges(const std::vector<QGate>& gates, const CouplingGraph& graph)
{
    return std::all_of(gates.begin(), gates.end(), [&](const QGate& g) {
        const Qubits q = g.qubits();
        return q.size() < 2 || (q.size() == 2 && coupled(graph, q[0], q[1]));
    });
}

/// Every gate on two qubits acts on a coupled pair.
inline void expect_on_edges(const std::vector<QGate>& gates, const CouplingGraph& graph)
{
    for (const QGate& g : gates) {
        const Qubits q = g.qubits();
        ASSERT_LE(q.size(), 2u) << g.name();
        if (q.size() == 2) {
            EXPECT_TRUE(coupled(graph, q[0], q[1])) << g.name() << " on " << q[0] << ", " << q[1];
        }
    }
}

/// The placement before routing, found by undoing every SWAP of the output
/// from the final placement (the input must hold no SWAP of its own).
inline Layout initial_layout_by_undo(const std::vector<QGate>& routed, const Layout& final_layout)
{
    std::unordered_map<int, int> logical_at;
    for (const auto& [l, p] : final_layout)
        logical_at[p] = l;
    for (auto it = routed.rbegin(); it != routed.rend(); ++it)
        if (it->gate_type() == SWAP_GATE)
            std::swap(logical_at[int(it->m_targets[0])], logical_at[int(it->m_targets[1])]);
    Layout initial;
    for (const auto& [p, l] : logical_at)
        initial[l] = p;
    return initial;
}

/// The permutation operator on n qubits that moves the content of qubit p to qubit sigma[p].
inline Mat permutation_operator(const std::vector<int>& sigma, int n)
{
    const Eigen::Index dim = Eigen::Index(1) << n;
    Mat m = Mat::Zero(dim, dim);
    for (Eigen::Index i = 0; i < dim; ++i) {
        Eigen::Index j = 0;
        for (int p = 0; p < n; ++p)
            if ((i >> p) & 1)
                j |= Eigen::Index(1) << sigma[size_t(p)];
        m(j, i) = 1;
    }
    return m;
}

inline std::vector<QGate> relabel(const std::vector<QGate>& gates, const Layout& layout)
{
    const std::vector<int> table = layout_table(layout);
    std::vector<QGate> out;
    for (const QGate& g : gates)
        out.push_back(remap_qgate(g, table));
    return out;
}

/// The routed gates on physical qubits 0 .. nodes-1 equal the input placed by
/// `initial`, followed by the move of every logical qubit from its initial to
/// its final physical qubit, up to a global phase. Both layouts must be
/// one-to-one onto the nodes.
inline void expect_routed_equivalent(const std::vector<QGate>& input, const std::vector<QGate>& routed,
                                     const Layout& initial, const Layout& final_layout, int nodes)
{
    ASSERT_EQ(int(initial.size()), nodes);
    ASSERT_EQ(int(final_layout.size()), nodes);
    std::vector<int> sigma(size_t(nodes), -1);
    for (const auto& [l, p] : initial) {
        ASSERT_TRUE(final_layout.count(l)) << "logical " << l;
        ASSERT_TRUE(p >= 0 && p < nodes);
        sigma[size_t(p)] = final_layout.at(l);
    }
    std::vector<int> image = sigma;
    std::sort(image.begin(), image.end());
    for (int p = 0; p < nodes; ++p)
        ASSERT_EQ(image[size_t(p)], p) << "not a permutation of the nodes";
    const Mat expected = permutation_operator(sigma, nodes) * circuit_reference(relabel(input, initial), nodes);
    const Mat actual = circuit_reference(routed, nodes);
    EXPECT_TRUE(equal_up_to_phase(actual, expected, 1e-8));
}

/// "NAME q0 q1 ..." of every gate, in order.
inline std::vector<std::string> gate_texts(const std::vector<QGate>& gates)
{
    return names_and_qubits(built(gates, false));
}

inline size_t swap_count(const std::vector<QGate>& gates)
{
    return size_t(std::count_if(gates.begin(), gates.end(), [](const QGate& g) { return g.gate_type() == SWAP_GATE; }));
}

} // namespace Tavrin3::TestSupport
