// Circuit DAG: construction, edges, editing, renumbering and conversion back.

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/DagTestSupport.h"

namespace Tavrin3 {
namespace {

using Edges = std::vector<std::pair<int, int>>;
using namespace TestSupport;

// Goes through the QCircuit constructor rather than append_node, and unlike built() it never calls
// build(), so, as the construction test shows, the DAG it returns has no edges yet.
DAGQCircuit dag_of(const std::vector<QGate>& gates)
{
    QCircuit c;
    for (const QGate& g : gates)
        c << g;
    return DAGQCircuit(c);
}

/// Every edge is held on both ends, joins live nodes, and runs forward in the list.
void expect_consistent_edges(const DAGQCircuit& dag)
{
    // Maps each node's address to its place in node_list, so that every edge can be checked to
    // point at a listed node and to run forward.
    std::map<const DAGNode*, size_t> position;
    size_t k = 0;
    for (const DAGNode& n : dag.node_list)
        position[&n] = k++;
    for (const DAGNode& n : dag.node_list) {
        // node_slots is indexed by a node's own index and must point back at that very node, not
        // at a copy or at another DAG's node.
        ASSERT_EQ(dag.node_slots.at(n.index), &n);
        for (const DAGNode* s : n.post_nodes) {
            // ASSERT rather than EXPECT stops the helper before the next line reads a successor
            // that is not in the list.
            ASSERT_TRUE(position.count(s));
            EXPECT_LT(position[&n], position[s]);
            // An edge must appear on both ends: the successor's pre_nodes has to hold this node.
            EXPECT_NE(std::find(s->pre_nodes.begin(), s->pre_nodes.end(), &n), s->pre_nodes.end());
        }
        for (const DAGNode* p : n.pre_nodes) {
            ASSERT_TRUE(position.count(p));
            EXPECT_NE(std::find(p->post_nodes.begin(), p->post_nodes.end(), &n), p->post_nodes.end());
        }
    }
}

TEST(DAGQCircuitConstruction, CircuitSkipsNonUnitaryKindsAndProgramKeepsThem)
{
    QCircuit c;
    c << H(0) << BARRIER({0, 1}) << CNOT(0, 1);
    const DAGQCircuit from_c(c);
    // The barrier is dropped on this path, so the two kept gates get indices 0 and 1 and
    // next_index is 2, not 3.
    EXPECT_EQ(from_c.nodes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(names(from_c.gate_list()), (std::vector<std::string>{"H", "CNOT"}));
    // H(0) and CNOT(0,1) share wire 0, yet there is no edge, because the constructor does not
    // build.
    EXPECT_TRUE(from_c.edges().empty());
    EXPECT_EQ(from_c.next_index, 2u);

    QProg prog;
    prog << H(0) << BARRIER({0, 1}) << CNOT(0, 1) << QMeasure(1, 0);
    DAGQCircuit from_p;
    // The third argument, false here, is the flag that makes the next test refuse wide control
    // gates.
    from_p.from_qprog(prog, false, false);
    const std::vector<QGate> gates = from_p.gate_list();
    ASSERT_EQ(gates.size(), 4u);
    EXPECT_EQ(names(gates), (std::vector<std::string>{"H", "BARRIER", "CNOT", "Measure"}));
    // The measurement becomes a gate: QMeasure(1, 0) gives target qubit 1 and the single parameter
    // 0.0, equal to its classical bit.
    EXPECT_EQ(gates[3].target_qubits(), (Qubits{1}));
    EXPECT_EQ(gates[3].parameters(), (GateParams{0.0}));
    ASSERT_EQ(from_p.measure_gates.size(), 1u);
    EXPECT_EQ(from_p.measure_gates[0].gate_type(), MEASURE_GATE);

    // measure_gates grows with every conversion and is never cleared.
    from_p.from_qprog(prog, false, false);
    // A second conversion of the same program appends its measurement again, so the count goes
    // from 1 to 2.
    EXPECT_EQ(from_p.measure_gates.size(), 2u);
    // clear() drops the nodes and resets next_index to 0 but leaves measure_gates as it was.
    from_p.clear();
    EXPECT_EQ(from_p.measure_gates.size(), 2u);
    EXPECT_EQ(from_p.get_num_gates(), 0u);
    EXPECT_EQ(from_p.next_index, 0u);
}

TEST(DAGQCircuitConstruction, ProgramWithTooManyControlsIsRefusedWhenAsked)
{
    QProg prog;
    // Six controls plus the target make a seven-qubit gate, over the limit of five named in the
    // message.
    prog << QMeasure(0, 0) << X(6).control(Qubits{0, 1, 2, 3, 4, 5});
    DAGQCircuit dag;
    expect_runtime_error([&] { dag.from_qprog(prog, false, true); },
                         "Your circuit contains control gates with more than 5 qubits.");
    // The measurement ahead of the wide gate has already been recorded in measure_gates, yet no
    // node is left once the refusal is thrown.
    EXPECT_EQ(dag.get_num_gates(), 0u);
    EXPECT_EQ(dag.measure_gates.size(), 1u);

    // With the check off, both operations become nodes.
    dag.from_qprog(prog, false, false);
    EXPECT_EQ(dag.get_num_gates(), 2u);
}

TEST(DAGQCircuitConstruction, RoundTripsKeepGatesAndMeasurementPlaces)
{
    // A fixed seed keeps the random circuit the same on every run.
    std::mt19937_64 rng(1501);
    RandomCircuitSpec spec;
    spec.qubits = 4;
    spec.gates = 40;
    const std::vector<QGate> gates = random_gates(spec, rng);

    DAGQCircuit dag = dag_of(gates);
    const std::vector<QGate> back = dag.circuit().gate_operations(false);
    ASSERT_EQ(back.size(), gates.size());
    // Comparing textbook operators within 1e-12 and the name sequence together shows both the
    // gates and their order survived.
    EXPECT_TRUE(reference_unitary(back, 4).isApprox(reference_unitary(gates, 4), 1e-12));
    EXPECT_EQ(names(back), names(gates));

    QProg prog;
    prog << H(0) << QMeasure(0, 2) << CNOT(0, 1) << QMeasure(1, 0) << X(1);
    DAGQCircuit pd;
    pd.from_qprog(prog, false, false);
    // to_qprog puts each measurement back at its place among the gates with its qubit and
    // classical bit; QMeasure(0, 2) must come back as qubit 0, bit 2 at position 1.
    const std::vector<ProgOperation> ops = pd.to_qprog().flatten_operations();
    ASSERT_EQ(ops.size(), 5u);
    ASSERT_TRUE(std::holds_alternative<QMeasure>(ops[1]));
    EXPECT_EQ(std::get<QMeasure>(ops[1]).get_qubit(), 0u);
    EXPECT_EQ(std::get<QMeasure>(ops[1]).get_cbit(), 2u);
    ASSERT_TRUE(std::holds_alternative<QMeasure>(ops[3]));
    EXPECT_EQ(std::get<QMeasure>(ops[3]).get_qubit(), 1u);
    EXPECT_EQ(std::get<QMeasure>(ops[3]).get_cbit(), 0u);
    EXPECT_EQ(std::get<QGate>(ops[4]).name(), "X");
}

TEST(DAGQCircuitConstruction, ProgramsTakenOverGiveTheNodesOfACopy)
{
    QCircuit inner;
    inner << H(2) << CZ(2, 3);
    QProg nested;
    nested << RX(1, 0.3) << QMeasure(1, 1);
    QProg flat;
    flat << H(0) << QMeasure(0, 2) << CNOT(0, 1) << RZ(1, 0.7).dagger() << QMeasure(1, 0) << X(1);
    // The wrapped program adds a nested circuit and a nested program after the flat part, so both
    // paths must walk into nested operations.
    QProg wrapped = flat;
    wrapped << inner << nested;
    for (const QProg* prog : {&flat, &wrapped}) {
        DAGQCircuit copied;
        copied.from_qprog(*prog, false, false);
        // A copy is moved in, so the program behind prog stays whole for the comparison and the
        // loop's later use.
        QProg given = *prog;
        DAGQCircuit taken;
        taken.from_qprog(std::move(given), false, false);
        const std::vector<QGate> a = copied.gate_list();
        const std::vector<QGate> b = taken.gate_list();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].name(), b[i].name());
            EXPECT_EQ(a[i].qubits(), b[i].qubits());
            EXPECT_EQ(a[i].parameters(), b[i].parameters());
            EXPECT_EQ(a[i].is_dagger(), b[i].is_dagger());
        }
        EXPECT_EQ(copied.measure_gates.size(), taken.measure_gates.size());
        // The emptied-program checks hold only for the flat case; nothing is asserted about what a
        // moved-from wrapped program keeps.
        if (prog == &flat) {
            // A flat program gives its gates up and keeps no classical bits.
            EXPECT_TRUE(given.m_operations.empty());
            EXPECT_TRUE(given.cbits().empty());
        }

        // Released as lists: the program's order, measurements apart.
        const std::vector<ProgOperation> ops = copied.to_qprog().flatten_operations();
        std::vector<QMeasure> measurements;
        // release_gates hands back the gates, fills measurements through the out parameter and
        // leaves the DAG with no gates.
        const std::vector<QGate> gates = taken.release_gates(measurements);
        EXPECT_EQ(taken.get_num_gates(), 0u);
        // Two cursors walk the reference: each gate must match the next released gate and each
        // measurement the next released measurement.
        size_t g = 0, m = 0;
        for (const ProgOperation& op : ops) {
            if (const auto* gate = std::get_if<QGate>(&op)) {
                ASSERT_LT(g, gates.size());
                EXPECT_EQ(gates[g++].name(), gate->name());
            } else {
                ASSERT_LT(m, measurements.size());
                EXPECT_EQ(measurements[m].get_qubit(), std::get<QMeasure>(op).get_qubit());
                EXPECT_EQ(measurements[m++].get_cbit(), std::get<QMeasure>(op).get_cbit());
            }
        }
        // Both cursors must end exactly at the sizes, so no released gate or measurement is left
        // over.
        EXPECT_EQ(g, gates.size());
        EXPECT_EQ(m, measurements.size());
    }
}

// edges holds (from, to) node index pairs in the order edges() reports them.
struct BuildCase {
    const char* what;
    std::vector<QGate> gates;
    Edges edges;
};

TEST(DAGQCircuitBuild, EdgesFollowTheWiresAndCutsStopThem)
{
    const std::vector<BuildCase> cases = {
        {"chain over two wires", {H(0), CNOT(0, 1), X(1)}, {{0, 1}, {1, 2}}},
        {"same pair twice: one edge", {CNOT(0, 1), CZ(0, 1)}, {{0, 1}}},
        {"measurement cuts", {X(0), QGate(MEASURE_GATE, Qubits{0}, GateParams{0}), X(0)}, {}},
        {"three-qubit gate cuts every wire", {X(0), TOFFOLI(0, 1, 2), X(0)}, {}},
        {"barrier on another wire still cuts", {X(0), BARRIER({3}), X(0)}, {}},
        {"controlled one-target gate uses its control as second wire",
         {X(0), X(1), Z(1).control(Qubits{0}), H(0)}, {{0, 2}, {1, 2}, {2, 3}}},
        {"gate on high qubit grows the wire table", {X(150), CNOT(150, 3), Y(3)}, {{0, 1}, {1, 2}}},
        // A table over the indices would need 2^45 entries.
        {"far-apart qubits", {X(uint64_t(1) << 40), CNOT(uint64_t(1) << 40, 3), Y(3), CNOT(3, uint64_t(1) << 45)},
         {{0, 1}, {1, 2}, {2, 3}}},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        QCircuit circuit;
        DAGQCircuit dag;
        for (const QGate& g : c.gates)
            dag.append_node(g);
        // Nodes are appended first and joined only here, so build() alone decides the edges.
        dag.build();
        EXPECT_EQ(dag.edges(), c.edges);
        expect_consistent_edges(dag);
        // Rebuilding gives the same edges, not doubled ones.
        dag.build();
        EXPECT_EQ(dag.edges(), c.edges);
    }
}

// Edges made before a bad node stay after build() throws on it.
TEST(DAGQCircuitBuild, GateWithoutQubitsIsRefusedAfterEarlierEdges)
{
    DAGQCircuit dag;
    dag.append_node(H(0));
    dag.append_node(X(0));
    dag.append_node(QGate(I_GATE, Qubits{}, GateParams{}));
    dag.append_node(Y(0));
    expect_runtime_error([&] { dag.build(); }, "DAGQCircuit::build:  Only supports single and double gate");
    // H(0) to X(0) was joined before the qubit-less node was reached; Y(0), after it, got no edge.
    EXPECT_EQ(dag.edges(), (Edges{{0, 1}}));
}

TEST(DAGQCircuitEditing, RemoveVertexRejoinsNeighboursPerQubit)
{
    // Removing CNOT joins H(0) to X(0) on wire 0; wire 1 has no earlier gate, so Y(1) is left
    // without a predecessor and the only edge is 0 to 2.
    DAGQCircuit dag = built({H(0), CNOT(0, 1), X(0), Y(1)});
    dag.remove_vertex(size_t{1});
    EXPECT_EQ(dag.edges(), (Edges{{0, 2}}));
    // The slot is emptied but next_index stays 4: removed indices are not handed out again.
    EXPECT_EQ(dag.node_slots[1], nullptr);
    EXPECT_EQ(dag.next_index, 4u);
    expect_consistent_edges(dag);

    // Two predecessors and two successors on two wires: each wire rejoins once.
    DAGQCircuit two = built({H(0), H(1), CNOT(0, 1), X(0), Y(1)});
    // Only same-wire pairs rejoin: 0 to 3 on wire 0 and 1 to 4 on wire 1, never 0 to 4 or 1 to 3.
    two.remove_vertex(size_t{2});
    EXPECT_EQ(two.edges(), (Edges{{0, 3}, {1, 4}}));
    expect_consistent_edges(two);

    // An existing edge is not duplicated when rejoining.
    DAGQCircuit dup = built({CNOT(0, 1), X(0), X(1), CNOT(0, 1)});
    // After this removal 0 to 3 exists on wire 0; removing node 2 would rejoin 0 to 3 on wire 1 as
    // well, and the single edge left shows the pair is not repeated.
    dup.remove_vertex(size_t{1});
    dup.remove_vertex(size_t{2});
    EXPECT_EQ(dup.edges(), (Edges{{0, 3}}));
    expect_consistent_edges(dup);
}

TEST(DAGQCircuitEditing, InsertAndBatchInsert)
{
    DAGQCircuit dag = dag_of({H(0), X(0), Y(0)});
    // insert refuses 2, the index of the last node, as well as 9, which no node has, and the node
    // count is unchanged.
    expect_runtime_error([&] { dag.insert(2, {Z(0)}); }, "DAGQCircuit::insert: index out of range");
    expect_runtime_error([&] { dag.insert(9, {Z(0)}); }, "DAGQCircuit::insert: index out of range");
    EXPECT_EQ(dag.get_num_gates(), 3u);

    dag.insert(0, {Z(0), S(0)});
    EXPECT_EQ(names(dag.gate_list()), (std::vector<std::string>{"H", "Z", "S", "X", "Y"}));
    // The new gates take the next free indices, 3 and 4, and sit right after node 0 in the list.
    EXPECT_EQ(dag.nodes(), (std::vector<int>{0, 3, 4, 1, 2}));

    // Keys found in list order or not, and the last node, all work.
    std::map<size_t, std::vector<QGate>> extra{{2, {T(0)}}, {3, {H(1)}}};
    // Key 2 is Y, now the last node, so T goes to the end; key 3 is Z, so H(1) lands right after
    // Z.
    dag.batch_insert(extra);
    EXPECT_EQ(names(dag.gate_list()), (std::vector<std::string>{"H", "Z", "H", "S", "X", "Y", "T"}));

    std::map<size_t, std::vector<QGate>> bad{{0, {X(5)}}, {99, {Y(5)}}};
    // Key 0 exists and 99 does not; the refusal reuses insert's message.
    expect_runtime_error([&] { dag.batch_insert(bad); }, "DAGQCircuit::insert: index out of range");
    // X(5) already placed after node 0 is not rolled back when key 99 fails.
    EXPECT_EQ(dag.gate_list()[1].name(), "X"); // the found key's gates stay
    std::map<size_t, std::vector<QGate>> none;
    dag.batch_insert(none);
    // Even an empty batch marks the circuit stale.
    EXPECT_TRUE(dag.circuit_stale);
}

TEST(DAGQCircuitEditing, EveryNodeChangeMakesTheCircuitStale)
{
    struct Step {
        const char* what;
        std::function<void(DAGQCircuit&)> change;
        std::vector<std::string> after;
    };
    // The DAG starts as H, X, Y at indices 0, 1, 2; in the last step the index 0 is given twice
    // and H is removed only once without an error.
    const std::vector<Step> steps = {
        {"insert", [](DAGQCircuit& d) { d.insert(0, {Z(0)}); }, {"H", "Z", "X", "Y"}},
        {"batch insert",
         [](DAGQCircuit& d) {
             std::map<size_t, std::vector<QGate>> m{{2, {Z(0)}}};
             d.batch_insert(m);
         },
         {"H", "X", "Y", "Z"}},
        {"append", [](DAGQCircuit& d) { d.append_node(T(1)); }, {"H", "X", "Y", "T"}},
        {"remove back", [](DAGQCircuit& d) { d.remove_back(); }, {"H", "X"}},
        {"remove vertex", [](DAGQCircuit& d) { d.remove_vertex(size_t{1}); }, {"H", "Y"}},
        {"remove without rebuild", [](DAGQCircuit& d) { d.remove_vertexs_need_build({0, 0}); }, {"X", "Y"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        DAGQCircuit dag = built({H(0), X(0), Y(0)});
        EXPECT_EQ(dag.circuit().gate_operations(false).size(), 3u);
        // Reading circuit() on a fresh DAG leaves it not stale, so each change must set the flag
        // for the next read to reflect it.
        EXPECT_FALSE(dag.circuit_stale);
        s.change(dag);
        EXPECT_EQ(names(dag.circuit().gate_operations(false)), s.after);
    }
}

TEST(DAGQCircuitEditing, RemovalsRenumberingAndRemoveBack)
{
    DAGQCircuit dag = built({H(0), X(0), Y(0), Z(0), S(0)});
    expect_runtime_error([&] { dag.remove_vertexs_need_build({0, 7}); },
                         "DAGQCircuit::remove_vertexs_need_build: vertex not found.");
    // The list {0, 7} fails on 7 and still removes nothing: node 0 survives and the count stays 5.
    EXPECT_EQ(dag.get_num_gates(), 5u);
    dag.remove_vertex(size_t{1});
    expect_runtime_error([&] { dag.remove_vertexs_need_build({1}); },
                         "DAGQCircuit::remove_vertexs_need_build: vertex not found.");

    // This removal does not rejoin neighbours, so build() is run before the edges are checked.
    dag.remove_vertexs_need_build({3});
    dag.build();
    // The survivors H, Y and S, at indices 0, 2 and 4, are renumbered 0, 1, 2 in list order, and
    // next_index becomes 3.
    dag.reallocate_index();
    EXPECT_EQ(dag.nodes(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(dag.next_index, 3u);
    EXPECT_EQ(names(dag.gate_list()), (std::vector<std::string>{"H", "Y", "S"}));
    EXPECT_EQ(dag.edges(), (Edges{{0, 1}, {1, 2}}));
    expect_consistent_edges(dag);

    // T takes index 3, making next_index 4; the two remove_back calls drop T and then S, and
    // next_index stays 4.
    dag.append_node(T(0));
    dag.remove_back();
    dag.remove_back();
    EXPECT_EQ(names(dag.gate_list()), (std::vector<std::string>{"H", "Y"}));
    EXPECT_EQ(dag.next_index, 4u);
    EXPECT_EQ(dag.node_slots[2], nullptr);
    DAGQCircuit empty;
    // remove_back on an empty DAG does nothing and does not throw.
    empty.remove_back();
    EXPECT_EQ(empty.get_num_gates(), 0u);
}

TEST(DAGQCircuitEditing, EdgeQueriesAndManualEdges)
{
    DAGQCircuit dag = built({CNOT(0, 1), H(0), X(1), CZ(0, 1)});
    // Node 0 is CNOT(0,1), whose successors are H(0) on wire 0 and X(1) on wire 1.
    EXPECT_EQ(dag.out_neighbors(0), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(dag.in_neighbors(3), (std::vector<size_t>{1, 2}));
    EXPECT_EQ(dag.in_edges(3), (std::vector<std::vector<size_t>>{{1, 3}, {2, 3}}));
    EXPECT_EQ(dag.out_edges(0), (std::vector<std::vector<size_t>>{{0, 1}, {0, 2}}));
    EXPECT_EQ(dag.in_degree(0), 0u);
    EXPECT_EQ(dag.out_degree(0), 2u);

    // Adding the same edge twice keeps both copies: node 3 goes from 2 predecessors to 4.
    dag.add_edge(size_t{0}, size_t{3});
    dag.add_edge(size_t{0}, size_t{3});
    EXPECT_EQ(dag.in_degree(3), 4u);
    // One remove_edge call takes away every copy, leaving 1 and 2.
    dag.remove_edge(size_t{0}, size_t{3});
    EXPECT_EQ(dag.in_neighbors(3), (std::vector<size_t>{1, 2}));

    DAGNode& n = *dag.node_slots[3];
    // remove_pre_node takes an index and edits only node 3's own list; an index not in the list,
    // such as 42, is ignored.
    n.remove_pre_node(1);
    EXPECT_EQ(dag.in_neighbors(3), (std::vector<size_t>{2}));
    n.remove_pre_node(42);
    // remove_edges takes node 2 out of its neighbours' lists, so node 3 has no predecessor and
    // node 0 keeps only 1, while node 2's own pre_nodes still hold node 0.
    dag.node_slots[2]->remove_edges();
    EXPECT_EQ(dag.in_degree(3), 0u);
    EXPECT_EQ(dag.out_neighbors(0), (std::vector<size_t>{1}));
    EXPECT_EQ(dag.in_degree(2), 1u); // the detached node's own lists stay
}

TEST(DAGQCircuitEditing, RemovedAndOutOfRangeIndicesAreRefused)
{
    DAGQCircuit dag = built({H(0), CNOT(0, 1), X(1)});
    dag.remove_vertex(size_t{1});
    const struct {
        const char* what;
        std::function<void(DAGQCircuit&)> edit;
        std::string message;
    } cases[] = {
        {"remove removed", [](DAGQCircuit& d) { d.remove_vertex(size_t{1}); },
         "DAGQCircuit::remove_vertex: vertex not found."},
        {"remove past end", [](DAGQCircuit& d) { d.remove_vertex(size_t{9}); },
         "DAGQCircuit::remove_vertex: vertex not found."},
        {"edge from removed", [](DAGQCircuit& d) { d.add_edge(size_t{1}, size_t{2}); },
         "DAGQCircuit::add_edge: vertex not found."},
        {"edge past end", [](DAGQCircuit& d) { d.add_edge(size_t{0}, size_t{3}); },
         "DAGQCircuit::add_edge: vertex not found."},
        {"remove edge to removed", [](DAGQCircuit& d) { d.remove_edge(size_t{0}, size_t{1}); },
         "DAGQCircuit::remove_edge: vertex not found."},
        {"in degree of removed", [](DAGQCircuit& d) { d.in_degree(1); }, "DAGQCircuit::node_at: vertex not found."},
        {"neighbours past end", [](DAGQCircuit& d) { d.out_neighbors(100); },
         "DAGQCircuit::node_at: vertex not found."},
        {"edges of removed", [](DAGQCircuit& d) { d.in_edges(1); }, "DAGQCircuit::node_at: vertex not found."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_runtime_error([&] { c.edit(dag); }, c.message);
    }
    // Nothing was changed by the refused calls.
    EXPECT_EQ(names(dag.gate_list()), (std::vector<std::string>{"H", "X"}));
    // X(1) had only the removed CNOT before it on wire 1, so it has no predecessor.
    EXPECT_EQ(dag.in_degree(2), 0u);
    expect_consistent_edges(dag);
}

TEST(DAGQCircuitCopy, CopyAndMoveKeepEdgesOnTheirOwnNodes)
{
    DAGQCircuit dag = built({H(0), CNOT(0, 1), X(1), Y(0)});
    dag.remove_vertex(size_t{2});
    dag.layout = {{0, 3}, {1, 4}};
    dag.layout_set = true;
    dag.measure_gates.push_back(QGate(MEASURE_GATE, Qubits{0}, GateParams{0}));

    // A copy leaves layout_set false and measure_gates empty but keeps layout.
    const DAGQCircuit copy(dag);
    EXPECT_FALSE(copy.layout_set);
    EXPECT_TRUE(copy.measure_gates.empty());
    EXPECT_EQ(copy.layout, dag.layout);
    EXPECT_EQ(copy.edges(), dag.edges());
    EXPECT_EQ(copy.nodes(), dag.nodes());
    // The copy's slot table is next_index long, with the removed slot 2 still empty.
    EXPECT_EQ(copy.node_slots.size(), dag.next_index);
    EXPECT_EQ(copy.node_slots[2], nullptr);
    expect_consistent_edges(copy);
    // Each successor pointer must be the copy's own node, not one still owned by the source.
    for (const DAGNode& n : copy.node_list)
        for (const DAGNode* s : n.post_nodes)
            EXPECT_EQ(s, copy.node_slots[s->index]);

    DAGQCircuit target;
    target.layout_set = true;
    target.measure_gates.push_back(H(0));
    const DAGNode* first = &dag.node_list.front();
    // Move assignment keeps node addresses and replaces the target's own layout_set and
    // measure_gates with the source's, leaving the source's list empty.
    target = std::move(dag);
    EXPECT_EQ(&target.node_list.front(), first);
    EXPECT_TRUE(target.layout_set);
    EXPECT_EQ(target.measure_gates.size(), 1u);
    EXPECT_EQ(target.layout, (std::unordered_map<int, int>{{0, 3}, {1, 4}}));
    EXPECT_TRUE(dag.node_list.empty());
    // Editing after the move still finds the nodes.
    target.remove_vertex(size_t{1});
    EXPECT_EQ(target.edges(), (Edges{{0, 3}}));
    expect_consistent_edges(target);
}

TEST(DAGQCircuitCopy, MovedFromAndCopiedDagsStayIndependent)
{
    DAGQCircuit source = built({H(0), CNOT(0, 1), X(1)});
    DAGQCircuit moved(std::move(source));
    const DAGNode* first = &moved.node_list.front();
    // The emptied DAG makes nodes of its own; they leave the moved nodes alone.
    QCircuit other;
    other << Y(0) << Z(1) << CZ(0, 1);
    // The moved-from DAG is filled and built again; its new nodes must not touch the moved nodes.
    source.from_circuit(other, false);
    source.build();
    {
        // The copy is edited and destroyed inside this scope; the moved DAG's nodes and order must
        // be untouched afterwards.
        DAGQCircuit copy(moved);
        copy.remove_vertex(size_t{0});
        copy.append_node(T(0));
        EXPECT_EQ(names(copy), (std::vector<std::string>{"CNOT", "X", "T"}));
    }
    EXPECT_EQ(&moved.node_list.front(), first);
    EXPECT_EQ(names(moved), (std::vector<std::string>{"H", "CNOT", "X"}));
    EXPECT_EQ(names(source), (std::vector<std::string>{"Y", "Z", "CZ"}));
    expect_consistent_edges(moved);
    expect_consistent_edges(source);
}

TEST(DAGQCircuitEditing, LongRunsOfRemovalsAndAppendsKeepTheGateOrder)
{
    // Removed nodes' storage serves later nodes; the order must not notice.
    const std::vector<QGate> kinds = {H(0), X(1), CNOT(0, 1), S(1), T(0), CZ(1, 0)};
    DAGQCircuit dag = built({H(0), X(0), Y(1)});
    std::vector<std::string> expected = names(dag);
    for (size_t round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // The front node goes each round, with expected mirroring the change.
        dag.remove_vertex(dag.node_list.front().index);
        expected.erase(expected.begin());
        // One to three gates are appended per round, cycling through kinds.
        for (size_t k = 0; k <= round % 3; ++k) {
            const QGate& g = kinds[(round + k) % kinds.size()];
            dag.append_node(g);
            expected.push_back(g.name());
        }
        // Every fourth round drops the newest node as well.
        if (round % 4 == 3) {
            dag.remove_back();
            expected.pop_back();
        }
        ASSERT_EQ(names(dag), expected);
    }
    // Edges are built only after all the churn, so they are checked over nodes whose storage has
    // been used again.
    dag.build();
    expect_consistent_edges(dag);
}

} // namespace
} // namespace Tavrin3
