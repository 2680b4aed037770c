// Routing pass: routed circuits on coupling edges and equal to their input up
// to the qubit permutation (dense reference); given placements routed
// deterministically; the two racing trials against each trial run alone;
// measurements following their qubits; skipping decided per call; refusals,
// each under a time limit.

#include <atomic>
#include <map>
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/SabrePreLayout.h"
#include "Transpiler/Topology.h"
#include "Utils/ParallelFor.h"
#include "support/ExpectFailure.h"
#include "support/TimeLimit.h"
#include "RoutingTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// The DAG is built without edges.
DAGQCircuit dag_of(const std::vector<QGate>& gates) { return built(gates, false); }

/// Routes `gates` (placement `layout`, empty for the trials) under a time limit.
DAGQCircuit routed(const std::vector<QGate>& gates, const TranspilationParameter& param, const Layout& layout = {})
{
    // A non-empty `layout` is the given placement. An empty one leaves the pass to its own trials.
    DAGQCircuit dag = dag_of(gates);
    dag.layout = layout;
    within_time_limit([&] { RoutingPass("default", 1).operate(dag, param); });
    return dag;
}

// A chip for the loops below: a label, its coupling edges and its node count (the star has 4 edges
// over 5 nodes).
struct ChipCase {
    const char* name;
    Edges edges;
    int nodes;
};

const std::vector<ChipCase>& small_chips()
{
    static const std::vector<ChipCase> chips = {
        {"line 6", generate_topology(6, "linear"), 6},
        {"ring 7", ring(7), 7},
        {"grid 2x3", {{0, 1}, {1, 2}, {3, 4}, {4, 5}, {0, 3}, {1, 4}, {2, 5}}, 6},
        {"star 5", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, 5},
    };
    return chips;
}

TEST(RoutingPassTest, TrialRoutingMatchesTheInputUpToThePermutation)
{
    std::mt19937_64 rng(8101);
    for (const ChipCase& c : small_chips())
        for (const char* heuristic : {"decay", "lookahead", "default"})
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(std::string(c.name) + " " + heuristic + " round " + std::to_string(round));
                const int n = 3 + int(rng() % uint64_t(c.nodes - 2));
                const std::vector<QGate> input = random_routing_circuit(n, 40, rng);
                const auto param = chip(c.edges, heuristic);
                const DAGQCircuit dag = routed(input, param);
                const std::vector<QGate> out = dag.gate_list();
                expect_on_edges(out, param.coupling_graph);
                // The only gates added are SWAPs and none are dropped, so removing the SWAPs
                // leaves the input's count.
                EXPECT_EQ(out.size() - swap_count(out), input.size());
                // The starting placement is recovered by undoing the output's SWAPs from the final
                // layout.
                expect_routed_equivalent(input, out, initial_layout_by_undo(out, dag.layout), dag.layout, c.nodes);
            }
}

TEST(RoutingPassTest, GivenLayoutRoutingMatchesAndRepeatsExactly)
{
    std::mt19937_64 rng(8102);
    for (const ChipCase& c : small_chips())
        for (const char* heuristic : {"decay", "lookahead", "default"}) {
            SCOPED_TRACE(std::string(c.name) + " " + heuristic);
            // The width is either the node count or one less, leaving at most one idle node.
            const int n = c.nodes - int(rng() % 2);
            // A hidden placement: logical qubit q on node perm[q].
            std::vector<int> perm(size_t(c.nodes));
            std::iota(perm.begin(), perm.end(), 0);
            std::shuffle(perm.begin(), perm.end(), rng);
            Layout given;
            for (int q = 0; q < n; ++q)
                given[q] = perm[size_t(q)];
            const std::vector<QGate> input = random_routing_circuit(n, 40, rng, true);
            const auto param = chip(c.edges, heuristic);
            // The same input and placement routed twice must give identical gates and final
            // layouts.
            const DAGQCircuit first = routed(input, param, given);
            const DAGQCircuit second = routed(input, param, given);
            const std::vector<QGate> out = first.gate_list();
            expect_on_edges(out, param.coupling_graph);
            EXPECT_EQ(gate_texts(out), gate_texts(second.gate_list()));
            EXPECT_EQ(first.layout, second.layout);
            // The given placement, completed over the idle nodes as the search does.
            Layout initial = given;
            int next_idle = n;
            for (int node = 0; node < c.nodes; ++node)
                if (std::find(perm.begin(), perm.begin() + n, node) == perm.begin() + n)
                    initial[next_idle++] = node;
            expect_routed_equivalent(input, out, initial, first.layout, c.nodes);
        }
}

// Golden outputs of small given-placement cases, worked by hand from the
// search's rules (candidates grouped by partner position, first lowest score).
TEST(RoutingPassTest, GivenLayoutGoldenOutputs)
{
    struct Golden {
        const char* name;
        Edges edges;
        std::vector<QGate> input;
        Layout layout;
        std::string heuristic;
        std::vector<std::string> gates;
        Layout final_layout;
    };
    const std::vector<Golden> cases = {
        {"hop distance 2", generate_topology(3, "linear"), {CNOT(0, 2)}, {{0, 0}, {1, 1}, {2, 2}}, "decay",
         {"SWAP 2 1", "CNOT 0 1"}, {{0, 0}, {1, 2}, {2, 1}}},
        {"same pair twice", generate_topology(3, "linear"), {CNOT(0, 1), CZ(1, 0)}, {{0, 2}, {1, 1}}, "decay",
         {"CNOT 2 1", "CZ 1 2"}, {{0, 2}, {1, 1}, {2, 0}}},
        {"one-qubit gates before and after", generate_topology(3, "linear"),
         {H(0), T(2), CNOT(0, 2), S(0)}, {{0, 0}, {1, 1}, {2, 2}}, "lookahead",
         {"SWAP 2 1", "H 0", "T 1", "CNOT 0 1", "S 0"}, {{0, 0}, {1, 2}, {2, 1}}},
        // Two qubits, stall limit 2: both SWAPs are taken back and the pair
        // walks its four-node path with three SWAPs.
        {"hop distance 3 falls back", generate_topology(4, "linear"), {CNOT(0, 1)}, {{0, 0}, {1, 3}}, "default",
         {"SWAP 3 2", "SWAP 2 1", "SWAP 0 1", "CNOT 1 0"}, {{0, 1}, {1, 0}, {2, 2}, {3, 3}}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        const DAGQCircuit dag = routed(c.input, chip(c.edges, c.heuristic), c.layout);
        EXPECT_EQ(gate_texts(dag.gate_list()), c.gates);
        EXPECT_EQ(dag.layout, c.final_layout);
    }
}

/// One trial run alone: forward and backward placement runs, then the
/// building run, from the trial's starting placement.
std::pair<std::vector<std::string>, Layout> trial_alone(const std::vector<QGate>& gates,
                                                        const TranspilationParameter& param, bool descending)
{
    const RoutingPass pass("default", 1);
    // The backward pass walks the same gates in reverse order.
    const std::vector<QGate> backward(gates.rbegin(), gates.rend());
    // Sorted, distinct qubit numbers used by the gates.
    std::vector<size_t> used;
    for (const QGate& g : gates)
        for (const uint64_t q : g.qubits())
            used.push_back(size_t(q));
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<size_t> idle;
    // Nodes whose id is not among the used qubit numbers count as idle.
    for (const int node : param.coupling_graph.node_ids())
        if (!std::binary_search(used.begin(), used.end(), size_t(node)))
            idle.push_back(size_t(node));
    // Fills per-gate qubit lists and sends two-qubit gates as {q0, q1, index} records to
    // `get_q2_gates_layers_list`. The indices of all other gates go into `singles`.
    auto lists = [&](const std::vector<QGate>& list, GateQubitLists& per_gate, std::set<size_t>& singles) {
        std::vector<std::vector<size_t>> records;
        for (size_t i = 0; i < list.size(); ++i) {
            const Qubits q = list[i].qubits();
            per_gate.push_back(std::vector<size_t>(q.begin(), q.end()));
            if (q.size() == 2)
                records.push_back({size_t(q[0]), size_t(q[1]), i});
            else
                singles.insert(i);
        }
        return pass.get_q2_gates_layers_list(records);
    };
    GateQubitLists fq, bq;
    std::set<size_t> singles, unused;
    const QubitGateLists fl = lists(gates, fq, singles);
    const QubitGateLists bl = lists(backward, bq, unused);
    Layout layout;
    const auto& component = param.coupling_graph.largest_component();
    // The k-th used qubit, in ascending or descending order, goes to the k-th node of the largest
    // component. For example, with used {0, 1, 2} descending, qubit 2 goes to component[0].
    for (size_t k = 0; k < used.size(); ++k)
        layout[int(descending ? used[used.size() - 1 - k] : used[k])] = int(component[k]);
    // The stop flag stays false, so no run is cut short.
    const std::atomic<bool> never{false};
    const CouplingGraph& g = param.coupling_graph;
    const std::string& h = param.routing_heuristic;
    // The first two calls' returns are discarded; they move `layout` forward and then backward.
    // The third call, with `false`, builds the output from the placement they leave.
    pass.sabre_mapping(gates, fq, used, idle, fl, singles, g, layout, never, h, true);
    pass.sabre_mapping(backward, bq, used, idle, bl, singles, g, layout, never, h, true);
    const DAGQCircuit out = pass.sabre_mapping(gates, fq, used, idle, fl, singles, g, layout, never, h, false);
    return {gate_texts(out.gate_list()), layout};
}

TEST(RoutingPassTest, TwoTrialResultIsOneOfTheTrialsAlone)
{
    std::mt19937_64 rng(8103);
    const std::vector<std::pair<Edges, int>> chips = {{generate_topology(9, "linear"), 7},
                                                      {generate_topology(9, "square"), 12}};
    for (const auto& [edges, n] : chips)
        for (int round = 0; round < 4; ++round) {
            const std::vector<QGate> input = random_routing_circuit(n, 120, rng);
            const auto param = chip(edges);
            const auto ascending = trial_alone(input, param, false);
            const auto descending = trial_alone(input, param, true);
            // Whichever trial wins the race, the result must equal one of the two trials run
            // alone.
            for (int repeat = 0; repeat < 3; ++repeat) {
                const DAGQCircuit dag = routed(input, param);
                const std::pair<std::vector<std::string>, Layout> got{gate_texts(dag.gate_list()), dag.layout};
                EXPECT_TRUE(got == ascending || got == descending) << "round " << round;
            }
        }
}

TEST(RoutingPassTest, WithoutWorkerThreadsTheFirstTrialWins)
{
    std::mt19937_64 rng(8106);
    const auto param = chip(generate_topology(9, "square"));
    const std::vector<QGate> input = random_routing_circuit(12, 120, rng);
    // A start limit of 0 starts no worker threads; the limit is restored to the maximum right
    // after.
    ParallelDetail::set_thread_start_limit(0);
    const DAGQCircuit dag = routed(input, param);
    ParallelDetail::set_thread_start_limit(~size_t(0));
    // The calling thread runs the trials in turn: the first finishes first.
    const auto ascending = trial_alone(input, param, false);
    EXPECT_EQ(gate_texts(dag.gate_list()), ascending.first);
    EXPECT_EQ(dag.layout, ascending.second);
}

TEST(RoutingPassTest, MeasurementsFollowTheirQubits)
{
    std::mt19937_64 rng(8104);
    const auto param = chip(generate_topology(6, "linear"));
    for (int round = 0; round < 5; ++round) {
        QProg prog;
        const std::vector<QGate> gates = random_routing_circuit(5, 30, rng);
        for (size_t i = 0; i < gates.size(); ++i) {
            prog << gates[i];
            // Qubit 2 is measured into classical bit 7 after gate 10, so later gates on qubit 2
            // follow that measurement.
            if (i == 10)
                prog << QMeasure(2, 7);  // mid-circuit, later gates on qubit 2 follow
        }
        for (uint64_t q = 0; q < 5; ++q)
            prog << QMeasure(q, q);
        DAGQCircuit dag;
        dag.from_qprog(prog, false, false);
        within_time_limit([&] { RoutingPass("default", 1).operate(dag, param); });
        const std::vector<QGate> out = dag.gate_list();
        expect_on_edges(out, param.coupling_graph);
        // Walk the output from the initial placement: each measurement reads
        // the physical qubit that then holds the qubit it measured.
        std::unordered_map<int, int> logical_at;
        // Inverts the starting placement to physical → logical, so the walk can follow which
        // logical qubit sits on each node.
        for (const auto& [l, p] : initial_layout_by_undo(out, dag.layout))
            logical_at[p] = l;
        std::map<uint64_t, int> measured;  // classical bit -> logical qubit
        for (const QGate& g : out) {
            // A SWAP exchanges the logical qubits on its two nodes. A measurement then records the
            // logical qubit currently on its node under its classical bit.
            if (g.gate_type() == SWAP_GATE)
                std::swap(logical_at[int(g.m_targets[0])], logical_at[int(g.m_targets[1])]);
            if (g.gate_type() == MEASURE_GATE)
                measured[uint64_t(g.m_parameters[0])] = logical_at[int(g.m_targets[0])];
        }
        // Each final measurement reads its own qubit, and bit 7 reads logical qubit 2.
        EXPECT_EQ(measured, (std::map<uint64_t, int>{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {7, 2}}));
    }
}

TEST(RoutingPassTest, SkippingIsDecidedByEachCallsOwnChip)
{
    const RoutingPass pass("default", 1);
    // No edges means no chip, so routing is skipped.
    const auto no_chip = chip({});
    const auto line = chip(generate_topology(3, "linear"));
    const std::vector<QGate> input = {TOFFOLI(0, 1, 2), CNOT(0, 2)};

    // No chip: unchanged, even with a gate on three qubits.
    DAGQCircuit dag = dag_of(input);
    // With no chip, even the three-qubit Toffoli passes through unchanged.
    pass.operate(dag, no_chip);
    EXPECT_EQ(gate_texts(dag.gate_list()), gate_texts(input));
    EXPECT_TRUE(dag.layout.empty());

    // The same pass with a chip routes (and refuses the three-qubit gate)...
    expect_runtime_error([&] { pass.operate(dag, line); },
                              "You must send single/double quantum gates into this pass");
    DAGQCircuit two = dag_of({CNOT(0, 2)});
    pass.operate(two, line);
    expect_on_edges(two.gate_list(), line.coupling_graph);
    // The layout covers all three nodes of the line.
    EXPECT_EQ(two.layout.size(), 3u);

    // ...and a later call without a chip skips again.
    DAGQCircuit again = dag_of({CNOT(0, 2)});
    pass.operate(again, no_chip);
    EXPECT_EQ(gate_texts(again.gate_list()), std::vector<std::string>{"CNOT 0 2"});

    // Calls with and without a chip at the same time on one pass object.
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    const std::vector<QGate> three = {CNOT(0, 2), H(1), CZ(2, 0)};
    // Four threads share one pass object: odd t routes on the line and even t skips. Any mismatch
    // is counted atomically and the total must be 0.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                DAGQCircuit d = dag_of(three);
                pass.operate(d, t % 2 ? line : no_chip);
                const std::vector<QGate> out = d.gate_list();
                const bool ok = t % 2 ? d.layout.size() == 3 && out.size() >= 3 && all_on_edges(out, line.coupling_graph)
                                      : d.layout.empty() && gate_texts(out) == gate_texts(three);
                if (!ok)
                    ++failures;
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(RoutingPassTest, EmbeddedCircuitIsOnlyRelabelled)
{
    const auto param = chip(generate_topology(4, "linear"));
    DAGQCircuit dag = dag_of({H(0), CNOT(0, 1), BARRIER({0, 1, 2}), TOFFOLI(0, 1, 2), RX(5, 0.2)});
    dag.layout = {{0, 3}, {1, 2}, {2, 1}};
    // With `layout_set` and a full placement, gates are only renamed through the layout and no
    // SWAP is added.
    dag.layout_set = true;
    RoutingPass("default", 1).operate(dag, param);
    // Qubit 5 lies beyond the placement and keeps its number.
    EXPECT_EQ(gate_texts(dag.gate_list()),
              (std::vector<std::string>{"H 3", "CNOT 3 2", "BARRIER 3 2 1", "X 3 2 1", "RX 5"}));
    EXPECT_EQ(dag.layout, Layout({{0, 3}, {1, 2}, {2, 1}}));
    EXPECT_TRUE(dag.layout_set);

    // A qubit inside the placement's range without an entry has no target.
    DAGQCircuit gap = dag_of({CNOT(0, 2), H(1)});
    // The keys 0 and 2 leave qubit 1 uncovered, so H(1) cannot be renamed.
    gap.layout = {{0, 3}, {2, 1}};
    gap.layout_set = true;
    expect_runtime_error([&] { RoutingPass("default", 1).operate(gap, param); },
                         "qubit 1 of gate H has no physical qubit in the layout.");
    // The refusal leaves the gates as they were.
    EXPECT_EQ(gate_texts(gap.gate_list()), (std::vector<std::string>{"CNOT 0 2", "H 1"}));

    // A flag without a placement routes as a circuit without one.
    DAGQCircuit flagged = dag_of({CNOT(0, 2)});
    flagged.layout_set = true;
    within_time_limit([&] { RoutingPass("default", 1).operate(flagged, param); });
    expect_on_edges(flagged.gate_list(), param.coupling_graph);
    // An empty layout with the flag set is routed in full, giving a placement over all four nodes.
    EXPECT_EQ(flagged.layout.size(), 4u);
}

TEST(RoutingPassTest, PreLayoutPlacementNeedsNoSwap)
{
    std::mt19937_64 rng(8105);
    const auto param = chip(generate_topology(8, "linear"));
    // A path through the logical qubits in a hidden order embeds in the line.
    std::vector<uint64_t> order = {0, 1, 2, 3, 4, 5, 6, 7};
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<QGate> input;
    // Three rounds over a shuffled path of the 8 qubits, alternating CNOT and reversed CZ, so some
    // order of the qubits embeds in the line without SWAPs.
    for (int round = 0; round < 3; ++round)
        for (size_t k = 0; k + 1 < order.size(); ++k)
            input.push_back(k % 2 ? CZ(order[k + 1], order[k]) : CNOT(order[k], order[k + 1]));
    DAGQCircuit dag = dag_of(input);
    // The layout pass's placement, searched without its wall-clock limit.
    const SabrePreLayout pre_layout{param.coupling_graph, 1, false, std::chrono::minutes(5)};
    dag.layout = pre_layout.run(dag);
    ASSERT_FALSE(dag.layout.empty());
    dag.layout_set = true;
    RoutingPass("default", 1).operate(dag, param);
    const std::vector<QGate> out = dag.gate_list();
    // From that placement, routing must add no SWAP.
    EXPECT_EQ(swap_count(out), 0u);
    expect_on_edges(out, param.coupling_graph);
}

TEST(RoutingPassTest, BarriersEmptyCircuitsAndOneQubitCircuits)
{
    const auto param = chip(generate_topology(4, "linear"));
    // A barrier is dropped from a routed circuit.
    const DAGQCircuit with_barrier = routed({H(0), BARRIER({0, 1}), CNOT(0, 1)}, param);
    for (const QGate& g : with_barrier.gate_list())
        EXPECT_NE(g.gate_type(), BARRIER_GATE);
    // Only H and the CNOT remain, so beyond dropping the barrier, no SWAP was added.
    EXPECT_EQ(with_barrier.gate_list().size(), 2u);

    // No gates: nothing comes back and the layout is the identity on the nodes.
    const DAGQCircuit empty = routed({}, param);
    EXPECT_TRUE(empty.gate_list().empty());
    // With no gates, each of the four nodes maps to itself.
    EXPECT_EQ(empty.layout, Layout({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));

    // One-qubit gates only: no SWAP, in input order, one trial's placement.
    const DAGQCircuit singles = routed({H(0), X(1), T(0)}, param);
    const auto texts = gate_texts(singles.gate_list());
    // The two accepted outputs differ by exchanging qubits 0 and 1, the ascending and descending
    // starting placements.
    EXPECT_TRUE(texts == (std::vector<std::string>{"H 0", "X 1", "T 0"}) ||
                texts == (std::vector<std::string>{"H 1", "X 0", "T 1"}))
        << texts[0] << " " << texts[1] << " " << texts[2];
}

TEST(RoutingPassTest, EveryModeKeepsTheRecordedGlobalPhase)
{
    const auto param = chip(generate_topology(4, "linear"));
    const std::vector<QGate> input = {CNOT(0, 3), H(1), CZ(1, 2)};
    // Mode 0 runs the trials, mode 1 routes from a given placement, and mode 2 only relabels. Each
    // must keep the phase at exactly 0.7.
    for (int mode = 0; mode < 3; ++mode) {
        DAGQCircuit dag = dag_of(input);
        dag.global_phase = 0.7;
        if (mode > 0)
            dag.layout = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
        dag.layout_set = mode == 2;
        within_time_limit([&] { RoutingPass("default", 1).operate(dag, param); });
        EXPECT_EQ(dag.global_phase, 0.7) << "mode " << mode;
    }
}

// Far-apart qubit numbers are renumbered in order for the search, so a
// circuit on them routes exactly as the same circuit on 0 .. n-1, and the
// final layout names the circuit's own qubits.
TEST(RoutingPassTest, FarApartQubitNumbersRouteAsCloseOnes)
{
    std::mt19937_64 rng(5150);
    // Qubit q becomes q·2^26. The widest case, q = 5, gives 335544320, still below the routable
    // limit of 2147483647.
    const uint64_t stride = uint64_t(1) << 26;  // tables over the indices would hold 2^28 entries
    auto spread = [&](QGate g) {
        // Scales both targets and controls, so no qubit keeps its small number.
        for (Qubits* list : {&g.m_targets, &g.m_controls})
            for (uint64_t& q : *list)
                q *= stride;
        return g;
    };
    for (const ChipCase& c : small_chips()) {
        SCOPED_TRACE(c.name);
        const int n = c.nodes - 1;
        const std::vector<QGate> close = random_routing_circuit(n, 40, rng, true);
        std::vector<QGate> far;
        for (const QGate& g : close)
            far.push_back(spread(g));
        std::vector<int> perm(size_t(c.nodes));
        std::iota(perm.begin(), perm.end(), 0);
        std::shuffle(perm.begin(), perm.end(), rng);
        Layout close_given, far_given;
        for (int q = 0; q < n; ++q) {
            close_given[q] = perm[size_t(q)];
            // The far placement uses the scaled numbers as keys but the same nodes as the close
            // one.
            far_given[int(uint64_t(q) * stride)] = perm[size_t(q)];
        }
        const auto param = chip(c.edges);
        const DAGQCircuit a = routed(close, param, close_given);
        const DAGQCircuit b = routed(far, param, far_given);
        EXPECT_EQ(gate_texts(a.gate_list()), gate_texts(b.gate_list()));
        for (int q = 0; q < n; ++q)
            EXPECT_EQ(a.layout.at(q), b.layout.at(int(uint64_t(q) * stride)));
        // Without a placement the trials route it onto the chip as well.
        const DAGQCircuit trials = routed(far, param);
        expect_on_edges(trials.gate_list(), param.coupling_graph);
        for (int q = 0; q < n; ++q)
            EXPECT_EQ(trials.layout.count(int(uint64_t(q) * stride)), 1u);
    }
}

TEST(RoutingPassTest, Refusals)
{
    const RoutingPass pass("default", 1);
    const auto line = chip(generate_topology(3, "linear"));
    // Two components, {0, 1, 2} and {3, 4}: five nodes, but only three in the largest part.
    const auto split = chip({{0, 1}, {1, 2}, {3, 4}});
    struct Refusal {
        const char* name;
        std::vector<QGate> gates;
        Layout layout;
        const TranspilationParameter* param;
        std::string message;
    };
    QGate twice = CNOT(0, 1);
    // Both targets set to 1, so the CNOT acts twice on one qubit.
    twice.m_targets = {1, 1};
    // The messages are matched in full. 2^40 = 1099511627776 exceeds the int range, while the
    // split chip's 5 nodes fail because only 3 are connected.
    const std::vector<Refusal> cases = {
        {"too many qubits", {CNOT(0, 1), CNOT(2, 3)}, {}, &line,
         "Your circuit contains 4 qubits that exceed the topology's range 3 (the qubits of the chip's largest "
         "connected component, where routing places every circuit qubit); use at most 3 qubits"},
        {"too many qubits for the largest component", {CNOT(0, 1), CNOT(1, 2), CNOT(2, 3)}, {}, &split,
         "Your circuit contains 4 qubits that exceed the topology's range 3 (the qubits of the chip's largest "
         "connected component, where routing places every circuit qubit); use at most 3 qubits or join the "
         "chip's 5 qubits into one connected part"},
        {"three-qubit gate", {H(0), TOFFOLI(0, 1, 2)}, {}, &line,
         "You must send single/double quantum gates into this pass"},
        {"pair split across components", {H(2), CNOT(0, 1)}, {{0, 0}, {1, 3}, {2, 1}}, &split,
         "qubits 0 and 1 of gate 1 (CNOT) are placed on physical qubits 0 and 3, which no path of the coupling "
         "graph joins."},
        {"a gate twice on one qubit, given placement", {twice}, {{1, 0}}, &line,
         "gate 0 (CNOT) acts twice on qubit 1."},
        {"a gate twice on one qubit, in the trials", {H(0), twice}, {}, &line, "gate 1 (CNOT) acts twice on qubit 1."},
        {"placement without a used qubit", {CNOT(0, 1)}, {{0, 0}}, &line, "qubit 1 of gate 0 (CNOT) has no physical qubit."},
        {"two qubits on one node", {CNOT(0, 1)}, {{0, 2}, {1, 2}}, &line,
         "logical qubits 0 and 1 are both placed on physical qubit 2."},
        {"a node off the chip", {CNOT(0, 1)}, {{0, 0}, {1, 9}}, &line,
         "logical qubit 1 is placed on 9, which is not a coupling node."},
        {"a huge qubit index", {H(uint64_t(1) << 40)}, {}, &line,
         "qubit 1099511627776 is beyond the largest routable index 2147483647."},
        {"a negative layout key", {CNOT(0, 1)}, {{-1, 0}, {0, 1}, {1, 2}}, &line, "layout key -1 is not a qubit."},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        DAGQCircuit dag = dag_of(c.gates);
        dag.layout = c.layout;
        const std::vector<std::string> before = gate_texts(dag.gate_list());
        // Each refusal must come within the time limit and leave the gates and the layout as they
        // were.
        expect_runtime_error([&] { within_time_limit([&] { pass.operate(dag, *c.param); }); }, c.message);
        EXPECT_EQ(gate_texts(dag.gate_list()), before);
        EXPECT_EQ(dag.layout, c.layout);
    }
    // The QCircuit overload is expected to throw the deprecation message.
    expect_runtime_error([&] { pass.operate(QCircuit(), line); },
                              "RoutingPass::operate(const QCircuit& circuit, const TranspilationParameter& param): "
                              "this function is deprecated");
}

} // namespace
} // namespace Tavrin3
