// The SABRE swap search on its own: start placements (given, completed,
// seeded random), layout-only and stopped runs, the fallback, and the
// candidate list, extended set, scores, predecessor map and relabelling.

#include <atomic>

#include <gtest/gtest.h>

#include "Transpiler/Topology.h"
#include "support/TimeLimit.h"
#include "RoutingTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

/// The search's inputs for a gate list, prepared as the routing pass does.
struct SearchInput {
    std::vector<QGate> gates;
    GateQubitLists per_gate;
    std::vector<size_t> used;
    std::vector<size_t> idle;
    QubitGateLists lists;
    std::set<size_t> singles;

    SearchInput(std::vector<QGate> list, const CouplingGraph& graph) : gates(std::move(list))
    {
        std::vector<std::vector<size_t>> records;
        for (size_t i = 0; i < gates.size(); ++i) {
            const Qubits q = gates[i].qubits();
            per_gate.push_back(std::vector<size_t>(q.begin(), q.end()));
            used.insert(used.end(), q.begin(), q.end());
            if (q.size() == 2)
                records.push_back({size_t(q[0]), size_t(q[1]), i});
            else
                singles.insert(i);
        }
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        for (const int node : graph.node_ids())
            if (!std::binary_search(used.begin(), used.end(), size_t(node)))
                idle.push_back(size_t(node));
        lists = RoutingPass("default", 1).get_q2_gates_layers_list(records);
    }

    DAGQCircuit search(const CouplingGraph& graph, Layout& layout, bool layout_only = false,
                       const std::string& heuristic = "decay", bool stop = false,
                       std::optional<uint32_t> seed = std::nullopt) const
    {
        const std::atomic<bool> flag{stop};
        return within_time_limit([&] {
            return RoutingPass("default", 1).sabre_mapping(gates, per_gate, used, idle, lists, singles, graph, layout,
                                                           flag, heuristic, layout_only, seed);
        });
    }
};

TEST(SabreSwapSearchTest, StartPlacements)
{
    const auto line = chip(generate_topology(4, "linear"));
    const CouplingGraph& g = line.coupling_graph;

    // No gates, no placement: every node gets the next idle index.
    const SearchInput none({}, g);
    Layout layout;
    EXPECT_TRUE(none.search(g, layout).gate_list().empty());
    EXPECT_EQ(layout, Layout({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));

    // One-qubit gates only: no SWAP, in index order through the completed placement.
    const SearchInput singles({H(1), X(0), T(1)}, g);
    layout = {{0, 3}, {1, 0}};
    EXPECT_EQ(gate_texts(singles.search(g, layout).gate_list()), (std::vector<std::string>{"H 0", "X 3", "T 0"}));
    EXPECT_EQ(layout, Layout({{0, 3}, {1, 0}, {2, 1}, {3, 2}}));

    // A seeded random placement: a one-to-one map of the used qubits onto the
    // chip, the same for the same seed.
    const auto grid = chip(generate_topology(9, "square"));
    std::mt19937_64 rng(8201);
    const SearchInput random(random_routing_circuit(9, 60, rng), grid.coupling_graph);
    Layout a, b;
    const auto out_a = gate_texts(random.search(grid.coupling_graph, a, false, "decay", false, 77).gate_list());
    const auto out_b = gate_texts(random.search(grid.coupling_graph, b, false, "decay", false, 77).gate_list());
    EXPECT_EQ(out_a, out_b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.size(), 16u);
    std::set<int> images;
    for (const auto& entry : a)
        images.insert(entry.second);
    EXPECT_EQ(images.size(), 16u);
}

TEST(SabreSwapSearchTest, LayoutOnlyAndStoppedRuns)
{
    const auto grid = chip(generate_topology(9, "square"));
    const CouplingGraph& g = grid.coupling_graph;
    std::mt19937_64 rng(8202);
    const SearchInput input(random_routing_circuit(10, 80, rng), g);
    Layout start;
    for (size_t k = 0; k < input.used.size(); ++k)
        start[int(input.used[k])] = int(k);

    // Layout-only moves the placement exactly as the building run does.
    Layout building = start, moving = start;
    const DAGQCircuit built_out = input.search(g, building);
    EXPECT_FALSE(built_out.gate_list().empty());
    EXPECT_TRUE(input.search(g, moving, true).gate_list().empty());
    EXPECT_EQ(moving, building);

    // Stopped before the first step: nothing routed, the placement only completed.
    Layout stopped = start;
    EXPECT_TRUE(input.search(g, stopped, false, "decay", true).gate_list().empty());
    Layout completed = start;
    for (size_t k = input.used.size(), node = input.used.size(); node < 16; ++node, ++k)
        completed[int(input.idle[k - input.used.size()])] = int(node);
    EXPECT_EQ(stopped, completed);

    // Without a two-qubit gate the loop never runs, so the flag is not read.
    const SearchInput singles({H(0), X(1)}, g);
    Layout single_layout = {{0, 0}, {1, 1}};
    EXPECT_EQ(singles.search(g, single_layout, false, "decay", true).gate_list().size(), 2u);
}

TEST(SabreSwapSearchTest, EveryHeuristicRoutesLongCircuitsOnEdges)
{
    std::mt19937_64 rng(8203);
    const auto grid = chip(generate_topology(16, "square"));
    for (const char* heuristic : {"decay", "lookahead", "basic"}) {
        SCOPED_TRACE(heuristic);
        const SearchInput input(random_routing_circuit(25, 600, rng), grid.coupling_graph);
        Layout layout;
        const std::vector<QGate> out =
            input.search(grid.coupling_graph, layout, false, heuristic, false, 5).gate_list();
        expect_on_edges(out, grid.coupling_graph);
        EXPECT_EQ(out.size() - swap_count(out), input.gates.size());
    }
}

TEST(SabreSwapSearchTest, CandidatesGroupAtTheirPartnersPosition)
{
    const auto param = chip({{0, 1}, {1, 2}, {2, 3}, {1, 4}});
    std::vector<int> partner(5, -1);
    // Front gates on (3, 0) and nothing else.
    partner[3] = 0;
    partner[0] = 3;
    std::vector<ScoredSWAP> candidates;
    RoutingPass("default", 1).get_gate_swap_candidate_list(partner, {3, 0}, param.coupling_graph.adj_mat(), candidates);
    std::vector<std::pair<int, int>> pairs;
    for (const ScoredSWAP& c : candidates) {
        pairs.emplace_back(c.first, c.second);
        EXPECT_EQ(c.score, 2147483647.0);
    }
    // Position 0 lists its partner 3's neighbours, position 3 lists 0's.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{3, 2}, {0, 1}}));
}

TEST(SabreSwapSearchTest, ExtendedSetSweepsUntilTwenty)
{
    const RoutingPass pass("default", 1);
    const auto line = chip(generate_topology(4, "linear"));
    const auto& dist = line.coupling_graph.dist_mat();
    // Qubit 0 has 12 pending gates with 2, qubit 1 has 12 with 3; identity placement.
    std::vector<std::vector<size_t>> records;
    for (size_t i = 0; i < 12; ++i) {
        records.push_back({0, 2, 2 * i});
        records.push_back({1, 3, 2 * i + 1});
    }
    const QubitGateLists lists = pass.get_q2_gates_layers_list(records);
    const std::vector<int> layout = {0, 1, 2, 3};
    std::vector<int> partner = {1, 0, -1, -1};  // a front gate on (0, 1)
    std::vector<std::vector<int>> extended(4);
    std::vector<int> touched;
    const auto [half_sum, count] = pass.get_extended_set(lists, layout, partner, dist, extended, {1, 0}, touched);
    // Sweeps take one entry from each of qubits 0 and 1 until 20 entries.
    EXPECT_EQ(count, 20);
    EXPECT_EQ(half_sum, (10 * 2 + 10 * 2) / 2);
    EXPECT_EQ(extended[0], std::vector<int>(10, 2));
    EXPECT_EQ(extended[3], std::vector<int>(10, 1));
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(touched, (std::vector<int>{0, 1, 2, 3}));

    // A qubit without a partner, or without pending gates, is not swept.
    std::vector<std::vector<int>> none(4);
    touched.clear();
    EXPECT_EQ(pass.get_extended_set(lists, layout, {-1, -1, -1, -1}, dist, none, {0, 1}, touched),
              std::make_pair(0, 0));
}

TEST(SabreSwapSearchTest, CostFunctions)
{
    const RoutingPass pass("default", 1);
    const auto line = chip(generate_topology(5, "linear"));
    const auto& dist = line.coupling_graph.dist_mat();
    // Front gate on physical (0, 3); SWAP (3, 2) brings 3 nearer.
    std::vector<int> partner = {3, -1, -1, 0, -1};
    std::vector<double> decay = {1.0, 1.0, 0.9, 1.2, 1.0};
    // before = d(3,0) = 3, after = d(2,0) = 2.
    EXPECT_DOUBLE_EQ(pass.basic_cost_function(3, 2, dist, partner, decay), 1.2 * -1.0);
    // Extended: physical 2 paired with 4, 4 with 2.
    std::vector<std::vector<int>> extended(5);
    extended[2] = {4};
    extended[4] = {2};
    // F = 3 - 3 + 2 = 2 over 1 front gate; E = 1 + (d(3,4) - d(2,4)) = 1 + (1 - 2) = 0 over 1.
    EXPECT_DOUBLE_EQ(pass.lookahead_cost_function(3, 2, 1, 1, 3, 1, dist, partner, extended), 2.0);
    EXPECT_DOUBLE_EQ(pass.decay_cost_function(3, 2, 1, 1, 3, 1, dist, partner, extended, decay), 2.4);
    // Empty front and extended set: sums taken as they are.
    EXPECT_DOUBLE_EQ(pass.lookahead_cost_function(1, 2, 0, 0, 4, 10, dist, {-1, -1, -1, -1, -1},
                                                  std::vector<std::vector<int>>(5)),
                     4.0 + 0.1 * 10);
    pass.reset_qubit_decay(decay);
    EXPECT_EQ(decay, std::vector<double>(5, 1.0));
}

TEST(SabreSwapSearchTest, PredecessorMapAndRelabelling)
{
    // H0 T1 CNOT01 S0 CZ12 X2 : CNOT gets {H, T}; CZ gets {} on 1 and nothing on 2.
    const GateQubitLists per_gate = {{0}, {1}, {0, 1}, {0}, {1, 2}, {2}, {}};
    EXPECT_EQ(get_precessor_single_gates_map(per_gate),
              (std::vector<std::vector<size_t>>{{}, {}, {0, 1}, {}, {}, {}, {}}));
    const GateQubitLists later = {{2}, {0}, {2}, {0, 2}};
    EXPECT_EQ(get_precessor_single_gates_map(later), (std::vector<std::vector<size_t>>{{}, {}, {}, {1, 0, 2}}));

    const std::vector<int> table = {4, -1, 0};
    EXPECT_EQ(gate_texts({remap_qgate(X(2).control(0), table)}), std::vector<std::string>{"X 4 0"});
    // Beyond the table: unchanged.
    EXPECT_EQ(gate_texts({remap_qgate(CNOT(0, 7), table)}), std::vector<std::string>{"CNOT 4 7"});
    // Inside the table without a physical qubit: refused, never qubit 2^64 - 1.
    expect_runtime_error([&] { remap_qgate(CZ(2, 1), table); }, "qubit 1 of gate CZ has no physical qubit in the layout.");
    EXPECT_EQ(layout_table({{3, 1}, {0, 2}}), (std::vector<int>{2, -1, -1, 1}));
}

TEST(SabreSwapSearchTest, RefusalsEndWithoutLooping)
{
    const auto split = chip({{0, 1}, {2, 3}});
    const CouplingGraph& g = split.coupling_graph;
    const SearchInput input({CNOT(0, 1)}, g);
    // The two qubits in different components: refused, no endless SWAPs.
    Layout apart = {{0, 0}, {1, 2}};
    expect_runtime_error([&] { input.search(g, apart); },
                         "qubits 0 and 1 of gate 0 (CNOT) are placed on physical qubits 0 and 2, which no path of "
                         "the coupling graph joins.");
    // A random placement cannot split them: it draws from the largest component.
    Layout random;
    const DAGQCircuit out = input.search(g, random, false, "decay", false, 3);
    expect_on_edges(out.gate_list(), g);

    // More used qubits than the largest component for a random placement.
    const SearchInput wide({CNOT(0, 1), CNOT(1, 2)}, g);
    Layout empty;
    expect_runtime_error([&] { wide.search(g, empty); },
                         "Your circuit contains 3 qubits that exceed the topology's range 2 (the qubits of the "
                         "chip's largest connected component, where routing places every circuit qubit); use at "
                         "most 2 qubits or join the chip's 4 qubits into one connected part");
}

} // namespace
} // namespace Tavrin3
