// SABRE pre-layout: circuits written on a chip's edges under a hidden
// permutation are embedded (and then routed without a SWAP); widened
// placements minimised; huge qubit indices give no placement.

#include <limits>

#include <gtest/gtest.h>

#include "Transpiler/SabrePreLayout.h"
#include "Transpiler/Topology.h"
#include "RoutingTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

/// A search budget far beyond any search these tests run, so that their
/// outcome never depends on the machine's load.
constexpr std::chrono::microseconds kAmpleSearch{std::chrono::minutes(5)};

/// `count` two-qubit gates on random coupling edges, with a third as many
/// one-qubit gates between, written on logical qubits through a hidden
/// permutation of the nodes.
std::vector<QGate> hidden_permutation_circuit(const Edges& edges, int nodes, int count, std::mt19937_64& rng)
{
    std::vector<uint64_t> logical_of(static_cast<size_t>(nodes));
    std::iota(logical_of.begin(), logical_of.end(), 0);
    std::shuffle(logical_of.begin(), logical_of.end(), rng);
    // The logical qubits of a random edge.
    const auto edge = [&](GateDraws& d) {
        const auto& e = edges[std::uniform_int_distribution<size_t>(0, edges.size() - 1)(d.rng())];
        return std::make_pair(logical_of[size_t(e[0])], logical_of[size_t(e[1])]);
    };
    GateMenu pairs;
    pairs.share = 0.75;
    pairs.makers = {[&](GateDraws& d) {
                        const auto [a, b] = edge(d);
                        return CNOT(a, b);
                    },
                    [&](GateDraws& d) {
                        const auto [a, b] = edge(d);
                        return CRY(b, a, d.angle());
                    }};
    GateMenu singles;
    singles.makers = {[](GateDraws& d) { return H(d.first()); }};
    RandomGateSpec spec;
    spec.qubits = nodes;
    spec.gates = count + (count + 2) / 3;
    spec.dagger = DaggerCoin::None;
    spec.menus = {pairs, singles};
    return random_gate_list(spec, rng);
}

TEST(SabrePreLayoutTest, HiddenPermutationsEmbedAndNeedNoSwap)
{
    std::mt19937_64 rng(8301);
    const std::vector<std::pair<const char*, Edges>> chips = {
        {"line 8", generate_topology(8, "linear")},
        {"grid 3x3", generate_topology(4, "square")},
        {"grid 4x4", generate_topology(9, "square")},
    };
    for (const auto& [name, edges] : chips)
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            const auto param = chip(edges);
            const int nodes = int(param.coupling_graph.node_ids().size());
            const std::vector<QGate> input = hidden_permutation_circuit(edges, nodes, 3 * nodes, rng);
            DAGQCircuit dag = built(input, false);
            // As the layout pass places it, with a search budget no load can exhaust.
            const SabrePreLayout pre_layout{param.coupling_graph, 1, false, kAmpleSearch};
            dag.layout = pre_layout.run(dag);
            ASSERT_FALSE(dag.layout.empty());
            dag.layout_set = true;
            const Layout placement = dag.layout;
            expect_on_edges(relabel(input, placement), param.coupling_graph);

            RoutingPass("default", 1).operate(dag, param);
            EXPECT_EQ(gate_texts(dag.gate_list()), gate_texts(relabel(input, placement)));
            EXPECT_EQ(dag.layout, placement);
        }
}

TEST(SabrePreLayoutTest, MinimisationDropsWidenedPairs)
{
    const auto line = chip(generate_topology(6, "linear"));
    const SabrePreLayout pre_layout{line.coupling_graph, 2, false, kAmpleSearch};
    const std::vector<QGate> gates = {CZ(3, 1), CZ(1, 4), CZ(4, 2), CZ(0, 4), CZ(1, 3)};
    CouplingPattern interaction(5);
    for (const QGate& g : gates) {
        interaction[g.m_targets[0]].insert(int(g.m_targets[1]));
        interaction[g.m_targets[1]].insert(int(g.m_targets[0]));
    }
    DAGQCircuit dag = built(gates, false);
    const QubitLayout first = pre_layout.run(dag);
    ASSERT_EQ(first.size(), 5u);
    const ExtraEdges before = pre_layout.get_extra_edges_used(interaction, first);
    EXPECT_EQ(before.size(), 3u);

    const QubitLayout fewer = pre_layout.minimize_extra_edges(interaction, first);
    const ExtraEdges after = pre_layout.get_extra_edges_used(interaction, fewer);
    EXPECT_EQ(after.size(), 1u);
    // Still a placement: distinct nodes, every gate on a coupled pair or a
    // pair two hops apart.
    std::set<int> nodes;
    for (const auto& entry : fewer)
        nodes.insert(entry.second);
    EXPECT_EQ(nodes.size(), 5u);
    for (const QGate& g : gates)
        EXPECT_LE(line.coupling_graph.distance(fewer.at(int(g.m_targets[0])), fewer.at(int(g.m_targets[1]))), 2);

    // With the flag set, run hands back the minimised placement.
    const SabrePreLayout minimising{line.coupling_graph, 2, true, kAmpleSearch};
    DAGQCircuit again = built(gates, false);
    EXPECT_EQ(minimising.run(again), fewer);

    // A placement needing no widened pair stays as it is.
    const QubitLayout on_line = {{0, 0}, {1, 1}};
    CouplingPattern pair(2);
    pair[0].insert(1);
    pair[1].insert(0);
    EXPECT_TRUE(pre_layout.get_extra_edges_used(pair, on_line).empty());
    EXPECT_EQ(pre_layout.minimize_extra_edges(pair, on_line), on_line);
}

TEST(SabrePreLayoutTest, HugeQubitIndicesGiveNoPlacement)
{
    const auto line = chip(generate_topology(4, "linear"));
    const SabrePreLayout pre_layout{line.coupling_graph, 4, false, kAmpleSearch};
    // Beyond the chip's ids: no placement, and no count of highest + 1 that wraps.
    for (const uint64_t q : {uint64_t(1) << 40, uint64_t(4)}) {
        DAGQCircuit dag = built({CNOT(0, 1), H(q)}, false);
        EXPECT_TRUE(pre_layout.run(dag).empty()) << q;
    }
    // Past the index cap (written behind the gate makers' back): refused
    // when the circuit is read, never placed.
    QGate far = H(0);
    far.m_targets = {std::numeric_limits<uint64_t>::max()};
    DAGQCircuit beyond = built({CNOT(0, 1), far}, false);
    EXPECT_THROW(pre_layout.run(beyond), std::runtime_error);
    DAGQCircuit fits = built({CNOT(0, 1), H(3)}, false);
    EXPECT_EQ(pre_layout.run(fits).size(), 4u);
}

} // namespace
} // namespace Tavrin3
