// Layout pass and its pre-layout: placements checked structurally against
// the coupling graph; kept, missing and refused placements; widened graphs by
// hop distance; the scheduling pass changes nothing.

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/LayoutPass.h"
#include "Transpiler/SabrePreLayout.h"
#include "Transpiler/SchedulingPass.h"
#include "Transpiler/Topology.h"
#include "support/RandomCircuits.h"

namespace Tavrin3 {
namespace {

using Edges = std::vector<std::vector<int>>;

TranspilationParameter parameter_for(const Edges& topology)
{
    return TranspilationParameter(topology, "default", "default", "default", "default", "default", "default", 2,
                                  {});
}

bool coupled(const CouplingGraph& g, int a, int b)
{
    const auto& l = g.adj_mat()[size_t(a)];
    return std::find(l.begin(), l.end(), b) != l.end();
}

/// Every logical qubit 0 .. highest placed once, on distinct physical
/// qubits, and every two-qubit gate lands on a coupled pair.
void expect_placement(const QCircuit& circuit, const CouplingGraph& chip, const QubitLayout& layout)
{
    // n is the highest used qubit plus one, so unused qubits below it must be placed too. A
    // circuit on {0, 2} needs a layout of size 3.
    const Qubits used = circuit.qubits();
    const size_t n = size_t(*std::max_element(used.begin(), used.end())) + 1;
    ASSERT_EQ(layout.size(), n);
    std::set<int> physical;
    for (size_t q = 0; q < n; ++q) {
        ASSERT_TRUE(layout.count(int(q)));
        physical.insert(layout.at(int(q)));
    }
    // Distinct physical values equal to n means no two logical qubits share one physical qubit.
    EXPECT_EQ(physical.size(), n);
    for (const auto& g : circuit.gate_operations(false)) {
        const Qubits q = g.qubits();
        // Only gates on exactly two qubits are checked against the coupling graph.
        if (q.size() == 2) {
            EXPECT_TRUE(coupled(chip, layout.at(int(q[0])), layout.at(int(q[1]))));
        }
    }
}

TEST(LayoutPassTest, PathOnALineGetsAdjacentQubits)
{
    const auto param = parameter_for(generate_topology(5, "linear"));
    QCircuit circuit;
    circuit << H(0) << CNOT(0, 1) << CZ(2, 1) << RX(2, 0.3);
    DAGQCircuit dag(circuit);
    // The path 0-1-2 embeds in a line of 5, so the pass must report a placement it made itself.
    LayoutPass("default", 1).operate(dag, param);
    EXPECT_TRUE(dag.layout_set);
    expect_placement(circuit, param.coupling_graph, dag.layout);
}

TEST(LayoutPassTest, KeptMissingAndImpossiblePlacements)
{
    const LayoutPass pass("default", 1);
    QCircuit triangle;
    triangle << CNOT(0, 1) << CNOT(1, 2) << CNOT(2, 0);

    // A placement the caller gave stays exactly as it is.
    DAGQCircuit given(triangle);
    given.layout = {{0, 3}};
    // A caller's layout {0 -> 3} stays as given even though the circuit uses three qubits, and
    // `layout_set` stays false, so that flag marks only layouts the pass produced.
    pass.operate(given, parameter_for(generate_topology(5, "linear")));
    EXPECT_EQ(given.layout, QubitLayout({{0, 3}}));
    EXPECT_FALSE(given.layout_set);

    // No chip: nothing to place on.
    DAGQCircuit no_chip(triangle);
    pass.operate(no_chip, parameter_for({}));
    EXPECT_TRUE(no_chip.layout.empty());
    EXPECT_FALSE(no_chip.layout_set);

    // A triangle does not embed in a line.
    DAGQCircuit on_line(triangle);
    // The triangle needs three mutually coupled qubits, and a line has no cycle.
    pass.operate(on_line, parameter_for(generate_topology(5, "linear")));
    EXPECT_TRUE(on_line.layout.empty());
    EXPECT_FALSE(on_line.layout_set);

    // ... but does in a complete graph.
    DAGQCircuit complete(triangle);
    const auto all = parameter_for(generate_topology(4, "all-to-all"));
    pass.operate(complete, all);
    EXPECT_TRUE(complete.layout_set);
    expect_placement(triangle, all.coupling_graph, complete.layout);
}

TEST(LayoutPassTest, SeededCircuitsOnAGridArePlacedOnCoupledPairs)
{
    using namespace TestSupport;
    const auto param = parameter_for(generate_topology(9, "square"));
    const LayoutPass pass("default", 1);
    std::mt19937_64 rng(2027);
    int placed = 0;
    for (int trial = 0; trial < 30; ++trial) {
        // n is drawn from 3 to 6, so some circuits leave qubits idle on the 9-node grid.
        const int n = 3 + int(rng() % 4);
        // Six gates: CZ on a random pair, or H as often as a pair drawn
        // independently would fall on one qubit.
        GateMenu one;
        one.share = 1.0 / n;
        one.makers = {[](GateDraws& d) { return H(d.first()); }};
        RandomGateSpec spec;
        spec.qubits = n;
        spec.gates = 6;
        spec.dagger = DaggerCoin::None;
        spec.menus = {one, kind_menu({CZ_GATE})};
        const QCircuit circuit = random_qcircuit(spec, rng);
        DAGQCircuit dag(circuit);
        pass.operate(dag, param);
        // `layout_set` and a non-empty layout must agree on every trial, so the pass never returns
        // a layout it has not flagged.
        EXPECT_EQ(dag.layout_set, !dag.layout.empty());
        if (dag.layout_set) {
            ++placed;
            expect_placement(circuit, param.coupling_graph, dag.layout);
        }
    }
    // The seed is fixed, so the 30 trials are the same on every run; at least one of them must be
    // placeable.
    EXPECT_GT(placed, 0);
}

TEST(LayoutPassTest, CircuitFormBuildsTheDagOnly)
{
    QCircuit circuit;
    circuit << H(0) << BARRIER({0, 1}) << CNOT(0, 1);
    // The circuit form only builds the DAG: the barrier does not appear in `gate_list`, and no
    // layout is attempted.
    const DAGQCircuit dag = LayoutPass("default", 1).operate(circuit, parameter_for(generate_topology(3, "linear")));
    const std::vector<QGate> gates = dag.gate_list();
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].gate_type(), H_GATE);
    EXPECT_EQ(gates[1].gate_type(), CNOT_GATE);
    EXPECT_TRUE(dag.layout.empty());
    EXPECT_FALSE(dag.layout_set);
}

SabrePreLayout pre_layout_on(const Edges& topology, int32_t max_distance)
{
    return SabrePreLayout{parameter_for(topology).coupling_graph, max_distance, false};
}

TEST(SabrePreLayoutTest, WidenedGraphsHoldEveryPairWithinTheDistance)
{
    const SabrePreLayout p = pre_layout_on(generate_topology(6, "linear"), 4);
    for (int k : {1, 2, 3}) {
        // `add_extra_edges(k)` links every pair at hop distance k or less; on a line that distance
        // is |i - j|. Example: k = 2 gives node 0 the list {1, 2}, and each list is in ascending
        // order.
        const CouplingGraph w = p.add_extra_edges(k);
        ASSERT_EQ(w.adj_mat().size(), 6u);
        for (int i = 0; i < 6; ++i) {
            std::vector<int> expected;
            for (int j = 0; j < 6; ++j)
                if (j != i && std::abs(i - j) <= k)
                    expected.push_back(j);
            EXPECT_EQ(w.adj_mat()[size_t(i)], expected) << "k " << k << " node " << i;
        }
    }
    // Unreachable pairs never join.
    const CouplingGraph split = pre_layout_on({{0, 1}, {2, 3}}, 4).add_extra_edges(100);
    EXPECT_EQ(split.adj_mat(), Edges({{1}, {0}, {3}, {2}}));
}

TEST(SabrePreLayoutTest, SearchesWidenOnlyUpToTheMaximum)
{
    QCircuit triangle;
    triangle << CNOT(0, 1) << CNOT(1, 2) << CNOT(0, 2);
    const Edges line = generate_topology(3, "linear");
    // On the line, 0 and 2 are 2 hops apart, so a maximum of 1 or less cannot host the 0-2 CNOT. A
    // maximum of 2 widens the graph enough to place all 3 qubits.
    for (int32_t max : {-1, 0, 1}) {
        DAGQCircuit dag(triangle);
        EXPECT_TRUE(pre_layout_on(line, max).run(dag).empty()) << max;
    }
    DAGQCircuit dag(triangle);
    const QubitLayout widened = pre_layout_on(line, 2).run(dag);
    EXPECT_EQ(widened.size(), 3u);

    // One-qubit gates only: every index up to the highest placed, in order.
    QCircuit singles;
    singles << H(0) << X(2);
    DAGQCircuit single_dag(singles);
    // Qubit 1 is idle but still placed, and with no two-qubit gates each logical qubit maps to the
    // physical qubit of the same index.
    EXPECT_EQ(pre_layout_on(generate_topology(4, "linear"), 1).run(single_dag),
              QubitLayout({{0, 0}, {1, 1}, {2, 2}}));

    // More logical qubits than physical ids, and no gates at all.
    QCircuit wide;
    wide << CNOT(0, 5);
    DAGQCircuit wide_dag(wide);
    // CNOT(0, 5) needs 6 logical qubits, which a 4-qubit chip cannot hold, so the result is empty.
    EXPECT_TRUE(pre_layout_on(generate_topology(4, "all-to-all"), 1).run(wide_dag).empty());
    DAGQCircuit empty_dag{QCircuit()};
    EXPECT_TRUE(pre_layout_on(line, 1).run(empty_dag).empty());
}

TEST(SchedulingPassTest, ChangesNothing)
{
    const SchedulingPass pass("default", 1);
    const auto param = parameter_for(generate_topology(3, "linear"));
    QCircuit circuit;
    circuit << H(0) << CNOT(0, 1) << RZ(1, 0.2);
    DAGQCircuit dag(circuit);
    // The DAG is built before the snapshot, so nodes and edges are compared in their built form.
    dag.build();
    dag.layout = {{0, 2}};
    const auto nodes = dag.nodes();
    const auto edges = dag.edges();
    pass.operate(dag, param);
    EXPECT_EQ(dag.nodes(), nodes);
    EXPECT_EQ(dag.edges(), edges);
    EXPECT_EQ(dag.layout, QubitLayout({{0, 2}}));

    // The circuit form returns the built DAG with the gates in their input order.
    const DAGQCircuit built = pass.operate(circuit, param);
    std::vector<GateType> kinds;
    for (const auto& g : built.gate_list())
        kinds.push_back(g.gate_type());
    EXPECT_EQ(kinds, std::vector<GateType>({H_GATE, CNOT_GATE, RZ_GATE}));
}

} // namespace
} // namespace Tavrin3
