// Circuit DAG analyses: layers and depth against an independent
// as-soon-as-possible layering, runs, two-qubit blocks and the longest path
// against a literal enumeration of every chain.

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/DagTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
using Runs = std::vector<std::vector<int>>;

TEST(DAGAnalysis, EmptyDag)
{
    // A default DAG has depth 0, and every analysis returns an empty result.
    const DAGQCircuit dag;
    EXPECT_EQ(dag.get_depth(), 0u);
    EXPECT_TRUE(dag.layers().empty());
    EXPECT_TRUE(dag.collect_runs(true).empty());
    EXPECT_TRUE(dag.collect_runs(std::set<GateType>{CNOT_GATE}).empty());
    EXPECT_TRUE(dag.collect_2q_blocks().empty());
    EXPECT_TRUE(dag.longest_path().empty());
    EXPECT_TRUE(dag.to_qubits_dag().empty());
}

TEST(DAGAnalysis, LayersOnSmallCircuits)
{
    // Built without edges, no gate depends on another, so all three share one layer and the depth
    // is 1.
    const DAGQCircuit no_edges = built({H(0), CNOT(0, 1), X(1)}, false);
    EXPECT_EQ(no_edges.get_depth(), 1u);
    EXPECT_EQ(no_edges.layers(), (Runs{{0, 1, 2}}));

    // H(0) feeds CNOT, which feeds X(1). H(2) depends on nothing, so it joins the first layer. The
    // front layer holds nodes 0 and 3, and the longest path is 0, 1, 2.
    const DAGQCircuit dag = built({H(0), CNOT(0, 1), X(1), H(2)});
    EXPECT_EQ(dag.layers(), (Runs{{0, 3}, {1}, {2}}));
    EXPECT_EQ(dag.get_depth(), 3u);
    EXPECT_EQ(dag.get_initial_front_layer_gates().size(), 2u);
    EXPECT_EQ(dag.two_qubit_gate_nodes(), (std::vector<int>{1}));
    EXPECT_EQ(dag.two_qubit_gates().at(0).name(), "CNOT");
    EXPECT_EQ(dag.longest_path(), (std::vector<int>{0, 1, 2}));
    // The analysis leaves the DAG as it was.
    EXPECT_EQ(dag.edges(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));

    // One list per qubit, giving the indices of the nodes on that wire in circuit order.
    const std::vector<std::list<size_t>> wires = dag.to_qubits_dag();
    ASSERT_EQ(wires.size(), 3u);
    EXPECT_EQ(wires[0], (std::list<size_t>{0, 1}));
    EXPECT_EQ(wires[1], (std::list<size_t>{1, 2}));
    EXPECT_EQ(wires[2], (std::list<size_t>{3}));
}

TEST(DAGAnalysis, LayersMatchAsSoonAsPossibleLayering)
{
    for (int n = 1; n <= 5; ++n) {
        for (uint64_t seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "qubits " << n << " seed " << seed);
            std::mt19937_64 rng(9000 + 17 * seed + static_cast<uint64_t>(n));
            RandomCircuitSpec spec;
            spec.qubits = n;
            spec.gates = 10 + static_cast<int>(seed) * 12;
            const std::vector<QGate> gates = random_gates(spec, rng);
            const DAGQCircuit dag = built(gates);
            // asap_layers gives each gate's layer index. The depth is the largest index plus one,
            // or 0 for no gates.
            const std::vector<int> level = asap_layers(gates);
            const Runs layers = dag.layers();
            const int depth = level.empty() ? 0 : *std::max_element(level.begin(), level.end()) + 1;
            ASSERT_EQ(dag.get_depth(), static_cast<size_t>(depth));
            ASSERT_EQ(layers.size(), static_cast<size_t>(depth));
            for (size_t l = 0; l < layers.size(); ++l) {
                std::set<int> got(layers[l].begin(), layers[l].end());
                std::set<int> want;
                for (size_t i = 0; i < level.size(); ++i)
                    if (level[i] == static_cast<int>(l))
                        want.insert(static_cast<int>(i));
                // The nodes in each layer are compared as sets, so their order within a layer does
                // not matter.
                EXPECT_EQ(got, want) << "layer " << l;
            }
            // A longest path takes one node from every layer.
            EXPECT_EQ(dag.longest_path().size(), static_cast<size_t>(depth));
        }
    }
}

/// Literal enumeration of every predecessor chain: end index ascending, then
/// depth-first through predecessors in edge order; the first strictly longest wins.
std::vector<int> enumerated_longest_path(const DAGQCircuit& dag)
{
    // Starts from every live node in ascending index order and recurses through its predecessors.
    // A chain counts only when it reaches a node with no predecessors and is strictly longer than
    // the best so far. The path is collected end first, then reversed. Every chain is listed, so
    // this is only usable on the small circuits below.
    std::vector<int> best;
    std::vector<int> path;
    std::function<void(size_t)> walk = [&](size_t i) {
        path.push_back(static_cast<int>(i));
        const std::vector<size_t> preds = dag.in_neighbors(i);
        if (preds.empty()) {
            if (path.size() > best.size())
                best = path;
        }
        for (const size_t p : preds)
            walk(p);
        path.pop_back();
    };
    // Removed nodes leave null slots, which are skipped.
    for (size_t i = 0; i < dag.node_slots.size(); ++i)
        if (dag.node_slots[i] != nullptr)
            walk(i);
    std::reverse(best.begin(), best.end());
    return best;
}

TEST(DAGAnalysis, LongestPathMatchesEnumerationWithItsTieBreak)
{
    for (uint64_t seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937_64 rng(4200 + seed);
        RandomCircuitSpec spec;
        spec.qubits = 2 + static_cast<int>(seed % 3);
        spec.gates = 4 + static_cast<int>(seed % 11);
        spec.two_qubit_share = 0.6;
        DAGQCircuit dag = built(random_gates(spec, rng));
        // Extra forward edges make chains of equal length through other
        // predecessors, so the tie-break matters.
        std::uniform_int_distribution<size_t> pick(0, dag.next_index - 1);
        for (int e = 0; e < 3; ++e) {
            size_t a = pick(rng), b = pick(rng);
            if (a > b)
                std::swap(a, b);
            if (a != b)
                dag.add_edge(a, b);
        }
        EXPECT_EQ(dag.longest_path(), enumerated_longest_path(dag));
    }
}

TEST(DAGAnalysis, LongestPathOnABrickWallFollowsItsLayers)
{
    // A brick wall of CNOTs has exponentially many chains; the path is still
    // one node per layer.
    std::vector<QGate> gates;
    // Even layers place CNOTs on (0,1), (2,3), (4,5), and odd layers on (1,2), (3,4). That gives
    // 200 layers, depth 200, and far too many chains to list one by one.
    for (int layer = 0; layer < 200; ++layer)
        for (uint64_t q = static_cast<uint64_t>(layer % 2); q + 1 < 6; q += 2)
            gates.push_back(CNOT(q, q + 1));
    const DAGQCircuit dag = built(gates);
    const std::vector<int> path = dag.longest_path();
    EXPECT_EQ(path.size(), dag.get_depth());
    // Each node on the path must have the node before it among its predecessors.
    for (size_t i = 1; i < path.size(); ++i) {
        const std::vector<size_t> preds = dag.in_neighbors(static_cast<size_t>(path[i]));
        EXPECT_NE(std::find(preds.begin(), preds.end(), static_cast<size_t>(path[i - 1])), preds.end());
    }
}

struct RunCase {
    const char* what;
    std::vector<QGate> gates;
    Runs cnot_runs;
    Runs one_qubit_runs;
};

TEST(DAGAnalysis, RunsFollowSingleSuccessorChains)
{
    // In the first case, the second CNOT's only successor is CNOT(1,2), so the run goes on across
    // pairs. In the third case X(0) gives it a second successor, so the run stops there and node 3
    // starts a new one.
    const std::vector<RunCase> cases = {
        {"cnot chain across pairs", {CNOT(0, 1), CNOT(0, 1), CNOT(1, 2)}, {{0, 1, 2}}, {}},
        {"a one-qubit gate ends the run", {CNOT(0, 1), CNOT(0, 1), H(1), CNOT(1, 2)}, {{0, 1}, {3}}, {{2}}},
        {"two successors end the run", {CNOT(0, 1), CNOT(0, 1), X(0), CNOT(1, 2)}, {{0, 1}, {3}}, {{2}}},
        {"one-qubit stretch", {H(0), X(0), CNOT(0, 1), Z(0)}, {{2}}, {{0, 1}, {3}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DAGQCircuit dag = built(c.gates);
        EXPECT_EQ(dag.collect_runs(std::set<GateType>{CNOT_GATE}), c.cnot_runs);
        EXPECT_EQ(dag.collect_runs(true), c.one_qubit_runs);
    }
    // Without edges every node is a run of its own.
    EXPECT_EQ(built({H(0), X(0)}, false).collect_runs(true), (Runs{{0}, {1}}));
}

TEST(DAGAnalysis, RunsOnRandomCircuitsAreDisjointSingleSuccessorChains)
{
    for (uint64_t seed = 0; seed < 10; ++seed) {
        std::mt19937_64 rng(77 + seed);
        RandomCircuitSpec spec;
        spec.qubits = 3;
        spec.gates = 60;
        spec.adjacent_repeats = true;
        const DAGQCircuit dag = built(random_gates(spec, rng));
        for (const bool one : {true, false}) {
            std::set<int> seen;
            // The runs for one-qubit gates and for all other gates are checked separately. Each
            // member must be of the requested kind and appear in only one run, and each must have
            // exactly one successor, namely the next member.
            for (const std::vector<int>& run : dag.collect_runs(one)) {
                for (size_t i = 0; i < run.size(); ++i) {
                    const DAGNode& n = *dag.node_slots[static_cast<size_t>(run[i])];
                    EXPECT_EQ(n.gate.qubits_num() == 1, one);
                    EXPECT_TRUE(seen.insert(run[i]).second);
                    if (i + 1 < run.size()) {
                        ASSERT_EQ(n.post_nodes.size(), 1u);
                        EXPECT_EQ(static_cast<int>(n.post_nodes[0]->index), run[i + 1]);
                    }
                }
            }
        }
    }
}

/// The run collection walked the plain way: from every start node to the end
/// of its chain, through nodes an earlier run already holds, at most one step
/// more than there are nodes (so a cycle joined by hand ends too).
Runs walked_runs(const DAGQCircuit& dag, const std::function<bool(const DAGNode&)>& belongs)
{
    // Walks start at every matching node in list order, so a start in the middle of an earlier
    // chain yields nothing new. visited is shared across walks: nodes already taken are skipped,
    // but the walk goes on through them.
    Runs result;
    std::vector<bool> visited(dag.node_slots.size(), false);
    for (const DAGNode& start : dag.node_list) {
        if (!belongs(*dag.node_slots[start.index]))
            continue;
        std::vector<int> run;
        const DAGNode* current = &start;
        // The step bound is one more than the node count, which ends a walk that goes round a
        // cycle.
        for (size_t step = 0; step <= dag.node_list.size(); ++step) {
            if (!visited[current->index]) {
                run.push_back(static_cast<int>(current->index));
                visited[current->index] = true;
            }
            // The run ends at a node with no successor or several successors, or whose only
            // successor is of another kind.
            if (current->post_nodes.size() != 1 || !belongs(*current->post_nodes[0]))
                break;
            current = current->post_nodes[0];
        }
        if (!run.empty())
            result.push_back(run);
    }
    return result;
}

/// A seeded DAG of one of several shapes the passes leave behind.
struct DagShape {
    const char* what;
    std::function<DAGQCircuit(std::mt19937_64&)> make;
};

// The alternating chain swaps control and target at odd positions: CNOT(0,1), CNOT(1,0),
// CNOT(0,1), ...
std::vector<QGate> cnot_chain(size_t n, bool alternating)
{
    std::vector<QGate> gates;
    for (size_t i = 0; i < n; ++i)
        gates.push_back(alternating && i % 2 == 1 ? CNOT(1, 0) : CNOT(0, 1));
    return gates;
}

std::vector<DagShape> dag_shapes()
{
    const auto random_circuit = [](std::mt19937_64& rng, int qubits, int gates, double two_share) {
        RandomCircuitSpec spec;
        spec.qubits = qubits;
        spec.gates = gates;
        spec.two_qubit_share = two_share;
        spec.adjacent_repeats = true;
        return random_gates(spec, rng);
    };
    return {
        {"random, two qubits, mostly pairs", [=](std::mt19937_64& r) { return built(random_circuit(r, 2, 120, 0.8)); }},
        {"random, five qubits", [=](std::mt19937_64& r) { return built(random_circuit(r, 5, 150, 0.4)); }},
        {"without edges", [=](std::mt19937_64& r) { return built(random_circuit(r, 3, 40, 0.5), false); }},
        {"long CNOT chain", [](std::mt19937_64&) { return built(cnot_chain(1500, false)); }},
        {"long alternating chain", [](std::mt19937_64&) { return built(cnot_chain(1500, true)); }},
        {"CNOT chain cut by one-qubit gates",
         [](std::mt19937_64& r) {
             std::vector<QGate> gates = cnot_chain(800, false);
             for (int k = 0; k < 30; ++k)
                 gates.insert(gates.begin() + static_cast<long>(r() % gates.size()), H(r() % 2));
             return built(gates);
         }},
        {"nodes removed, their edges rejoined",
         [=](std::mt19937_64& r) {
             DAGQCircuit dag = built(random_circuit(r, 3, 150, 0.6));
             for (int k = 0; k < 40; ++k) {
                 // The same slot may be drawn twice, so removed slots are skipped.
                 const size_t i = r() % dag.node_slots.size();
                 if (dag.node_slots[i] != nullptr)
                     dag.remove_vertex(i);
             }
             return dag;
         }},
        {"nodes inserted, list order unlike index order",
         [=](std::mt19937_64& r) {
             DAGQCircuit dag;
             for (const QGate& g : random_circuit(r, 3, 60, 0.6))
                 dag.append_node(g);
             // Inserts three more random gates at a position below 59, after the 60 appended ones.
             // The DAG is built only afterwards.
             for (int k = 0; k < 20; ++k)
                 dag.insert(r() % 59, random_circuit(r, 3, 3, 0.6));
             dag.build();
             return dag;
         }},
        {"a cycle joined by hand",
         [](std::mt19937_64&) {
             // 0 leads into the cycle 1 -> 2 -> 3 -> 1 of single successors.
             DAGQCircuit dag = built(cnot_chain(4, false));
             // Adds a back edge, so 3 leads to 1 again.
             dag.add_edge(size_t{3}, size_t{1});
             return dag;
         }},
    };
}

TEST(DAGAnalysis, RunsEqualThePlainWalkOnManyShapes)
{
    const std::vector<std::pair<const char*, std::function<bool(const DAGNode&)>>> kinds = {
        {"CNOT", [](const DAGNode& n) { return n.gate.gate_type() == CNOT_GATE; }},
        {"CNOT and CZ", [](const DAGNode& n) { return n.gate.gate_type() == CNOT_GATE || n.gate.gate_type() == CZ_GATE; }},
        {"H", [](const DAGNode& n) { return n.gate.gate_type() == H_GATE; }},
        {"one qubit", [](const DAGNode& n) { return n.gate.qubits_num() == 1; }},
        {"not one qubit", [](const DAGNode& n) { return n.gate.qubits_num() != 1; }},
    };
    // Index k picks the collect_runs call that matches kinds[k]. Entries 3 and 4 use the boolean
    // overload, so this switch and the kinds list must stay in the same order.
    const auto runs_for = [](const DAGQCircuit& dag, size_t kind) {
        switch (kind) {
        case 0: return dag.collect_runs(std::set<GateType>{CNOT_GATE});
        case 1: return dag.collect_runs(std::set<GateType>{CNOT_GATE, CZ_GATE});
        case 2: return dag.collect_runs(std::set<GateType>{H_GATE});
        case 3: return dag.collect_runs(true);
        default: return dag.collect_runs(false);
        }
    };
    for (const DagShape& shape : dag_shapes()) {
        for (uint64_t seed = 0; seed < 4; ++seed) {
            // Each shape is built from the same four seeds.
            std::mt19937_64 rng(5200 + seed);
            const DAGQCircuit dag = shape.make(rng);
            for (size_t k = 0; k < kinds.size(); ++k) {
                SCOPED_TRACE(testing::Message() << shape.what << ", seed " << seed << ", " << kinds[k].first);
                EXPECT_EQ(runs_for(dag, k), walked_runs(dag, kinds[k].second));
            }
        }
    }
}

struct BlockCase {
    const char* what;
    std::vector<QGate> gates;
    std::vector<Block2q> blocks;
};

TEST(DAGAnalysis, TwoQubitBlocksOnSmallCircuits)
{
    // A measurement on qubit 0 with a single zero parameter.
    const QGate measure(MEASURE_GATE, Qubits{0}, GateParams{0});
    // Each expected block gives its qubit pair and node indices. In the backward case the
    // one-qubit gates before the seed come out as 1, 2, 0, then the seed 3.
    const std::vector<BlockCase> cases = {
        {"later gate joins through the one-qubit gate", {H(0), CNOT(0, 1), X(1), CZ(0, 1)},
         {{{0, 1}, {0, 1, 2, 3}}}},
        {"other pair starts a new block", {CNOT(0, 1), CNOT(1, 2)}, {{{0, 1}, {0}}, {{1, 2}, {1}}}},
        {"measurement never joins", {CNOT(0, 1), measure, CZ(0, 1)}, {{{0, 1}, {0}}, {{0, 1}, {2}}}},
        {"chains on both wires before the seed", {H(0), X(0), Y(1), CZ(1, 0), T(1)},
         {{{1, 0}, {0, 1, 2, 3, 4}}}},
        {"backward chains come in reversed breadth-first order", {H(0), Y(1), X(1), CZ(0, 1)},
         {{{0, 1}, {1, 2, 0, 3}}}},
        {"controlled one-target gate seeds with its control first", {Z(1).control(Qubits{0}), X(1)},
         {{{0, 1}, {0, 1}}}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Block2q> blocks = built(c.gates).collect_2q_blocks();
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].qubits, c.blocks[i].qubits);
            EXPECT_EQ(blocks[i].nodes, c.blocks[i].nodes);
        }
    }
}

TEST(DAGAnalysis, TwoQubitBlocksOnRandomCircuitsPartitionTheirPairs)
{
    for (uint64_t seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937_64 rng(3100 + seed);
        RandomCircuitSpec spec;
        spec.qubits = 2 + static_cast<int>(seed % 4);
        spec.gates = 80;
        spec.two_qubit_share = 0.5;
        spec.adjacent_repeats = true;
        const DAGQCircuit dag = built(random_gates(spec, rng));
        std::set<size_t> in_blocks;
        for (const Block2q& b : dag.collect_2q_blocks()) {
            // Each block's qubits must be exactly two distinct qubits, and every node in it must
            // act only on them.
            const std::set<uint64_t> pair(b.qubits.begin(), b.qubits.end());
            ASSERT_EQ(pair.size(), 2u);
            for (const size_t k : b.nodes) {
                // A node may belong to at most one block.
                EXPECT_TRUE(in_blocks.insert(k).second) << "node " << k << " in two blocks";
                for (const uint64_t q : dag.node_slots[k]->gate.qubits())
                    EXPECT_TRUE(pair.count(q)) << "node " << k << " off the block's pair";
            }
        }
        // Every two-qubit node must end up in some block.
        for (const int k : dag.two_qubit_gate_nodes())
            EXPECT_TRUE(in_blocks.count(static_cast<size_t>(k))) << "two-qubit node " << k << " in no block";
    }
}

TEST(DAGAnalysis, BlockGrowthRefusesWiderSuccessors)
{
    DAGQCircuit dag = built({CNOT(0, 1), TOFFOLI(0, 1, 2)});
    // An explicit edge makes the Toffoli follow the CNOT. Growing the block into a gate wider than
    // two qubits must then throw with this exact message.
    dag.add_edge(size_t{0}, size_t{1});
    try {
        dag.collect_2q_blocks();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "collect_2q_blocks not support more then 2q gate.");
    }
}

} // namespace
} // namespace Tavrin3
