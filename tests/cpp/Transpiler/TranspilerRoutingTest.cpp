// The driver end to end on a chip: every two-qubit gate of the result lies on
// an edge, the result equals the input up to the final layout's permutation,
// measurements read the moved qubits, and each call decides routing from its
// own topology, also when calls overlap on several threads.

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Transpiler/RoutingTestSupport.h"
#include "Transpiler/Topology.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

std::vector<QGate> program_gates(const QProg& prog)
{
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    return dag.gate_list();
}

/// The gates' textbook operators applied, in order, to the columns of `states`.
Mat applied(const std::vector<QGate>& gates, Mat states, int n)
{
    for (const QGate& g : gates)
        states = gate_reference(g, n) * states;
    return states;
}

/// As expect_routed_equivalent, on a few random states instead of whole
/// unitaries (a chip of nine qubits makes dense products slow), and with the
/// DAG's recorded phase: exact, not up to a phase.
void expect_routed_on_states(const std::vector<QGate>& input, const DAGQCircuit& routed, const Layout& initial,
                             int nodes, std::mt19937_64& rng)
{
    std::vector<int> sigma(size_t(nodes), -1);
    for (const auto& [l, p] : initial)
        sigma[size_t(p)] = routed.layout.at(l);
    Mat states(Eigen::Index(1) << nodes, 3);
    for (Eigen::Index c = 0; c < states.cols(); ++c)
        states.col(c) = random_state(nodes, rng);
    const Mat expected = permutation_operator(sigma, nodes) * applied(relabel(input, initial), states, nodes);
    const Mat actual = std::exp(kI1 * routed.global_phase) * applied(routed.gate_list(), states, nodes);
    EXPECT_LT((actual - expected).cwiseAbs().maxCoeff(), 1e-9);
}

/// A seeded circuit with daggers, controls and a three-qubit gate, on qubits 0 .. n-1.
std::vector<QGate> routed_input(int n, std::mt19937_64& rng)
{
    std::vector<QGate> gates = random_routing_circuit(n, 30, rng);
    gates.push_back(TOFFOLI(0, uint64_t(n - 1), 2));
    std::vector<QGate> more = random_routing_circuit(n, 15, rng);
    gates.insert(gates.end(), more.begin(), more.end());
    return gates;
}

/// Probability of every classical-bit text after one run of `prog` (no
/// measurement is followed by a gate on its qubit).
std::map<std::string, double> bit_distribution(const QProg& prog)
{
    CPUQVM<double> qvm;
    qvm.set_block_prepass(false);
    qvm.run(prog, 1);
    const std::vector<cd> amplitudes = qvm.result().m_amplitudes;
    std::vector<std::pair<uint64_t, uint64_t>> reads; // (qubit, bit)
    uint64_t top_bit = 0;
    for (const ProgOperation& op : prog.operations())
        if (const QMeasure* m = std::get_if<QMeasure>(&op)) {
            reads.emplace_back(m->get_qubit(), m->get_cbit());
            top_bit = std::max(top_bit, m->get_cbit());
        }
    std::map<std::string, double> out;
    for (size_t i = 0; i < amplitudes.size(); ++i) {
        std::string key(top_bit + 1, '0');
        for (const auto& [q, bit] : reads)
            if ((i >> q) & 1U)
                key[size_t(top_bit - bit)] = '1';
        out[key] += std::norm(amplitudes[i]);
    }
    return out;
}

void expect_same_distribution(const std::map<std::string, double>& a, const std::map<std::string, double>& b)
{
    std::map<std::string, double> keys = a;
    for (const auto& [k, p] : b)
        keys[k] += 0;
    for (const auto& [k, unused] : keys) {
        const double pa = a.count(k) ? a.at(k) : 0.0;
        const double pb = b.count(k) ? b.at(k) : 0.0;
        EXPECT_NEAR(pa, pb, 1e-9) << "outcome " << k;
    }
}

TEST(TranspilerRouting, DagFormFromAGivenLayoutEqualsTheInputUpToTheFinalPermutation)
{
    for (const std::string kind : {"linear", "square"}) {
        for (uint64_t seed = 0; seed < 4; ++seed) {
            const int n = 5;
            const ChipTopology topology = generate_topology(kind == "linear" ? 6 : n, kind);
            const CouplingGraph graph = chip(topology).coupling_graph;
            const int nodes = int(graph.node_ids().size());
            SCOPED_TRACE(testing::Message() << kind << " seed " << seed << " nodes " << nodes);
            std::mt19937_64 rng(2626 + seed);
            const std::vector<QGate> input = routed_input(n, rng);
            // Every node gets a logical qubit, the idle ones included.
            std::vector<int> physical(static_cast<size_t>(nodes));
            for (int p = 0; p < nodes; ++p)
                physical[size_t(p)] = p;
            std::shuffle(physical.begin(), physical.end(), rng);
            Layout initial;
            for (int l = 0; l < nodes; ++l)
                initial[l] = physical[size_t(l)];

            QCircuit circuit;
            for (const QGate& g : input)
                circuit << g;
            DAGQCircuit dag(circuit);
            dag.layout = initial;
            Transpiler().transpile(dag, topology, "default", "default", "decay", "default", "default", "default",
                                   2, {});
            const std::vector<QGate> routed = dag.gate_list();
            expect_on_edges(routed, graph);
            // The input's three-qubit gate is unrolled before routing; the
            // reference takes it whole.
            expect_routed_on_states(input, dag, initial, nodes, rng);
        }
    }
}

TEST(TranspilerRouting, MainFormResultsSitOnEdgesAndMeasureTheMovedQubits)
{
    for (const std::string kind : {"linear", "square"}) {
        for (uint64_t seed = 0; seed < 4; ++seed) {
            const int n = 5;
            const ChipTopology topology = generate_topology(n + 1, kind);
            const CouplingGraph graph = chip(topology).coupling_graph;
            std::mt19937_64 rng(7000 + seed);
            QProg prog;
            for (const QGate& g : routed_input(n, rng))
                prog << g;
            for (uint64_t q = 0; q < uint64_t(n); ++q)
                prog << QMeasure(q, uint64_t(n) - 1 - q);
            const std::map<std::string, double> want = bit_distribution(prog);
            QubitMapping given;
            for (int q = 0; q < n; ++q)
                given[q] = (q + int(seed)) % (n + 1);
            for (const bool with_mapping : {false, true}) {
                for (const int level : {0, 1, 2}) {
                    SCOPED_TRACE(testing::Message() << kind << " seed " << seed << " level " << level
                                                    << (with_mapping ? " given mapping" : " no mapping"));
                    const QProg out =
                        Transpiler().transpile(prog, topology, with_mapping ? given : QubitMapping{}, level, {});
                    expect_on_edges(program_gates(out), graph);
                    expect_same_distribution(bit_distribution(out), want);
                }
            }
        }
    }
}

TEST(TranspilerRouting, EachCallDecidesRoutingFromItsOwnTopology)
{
    const ChipTopology line = generate_topology(5, "linear");
    const CouplingGraph graph = chip(line).coupling_graph;
    QProg prog;
    prog << H(0) << CNOT(0, 4) << CZ(1, 3) << CNOT(4, 1) << QMeasure(0, 0) << QMeasure(4, 1);
    const Transpiler t;
    // Far pairs stay as they are without a chip ...
    const QProg free = t.transpile(prog, {}, {}, 1, {});
    EXPECT_FALSE(all_on_edges(program_gates(free), graph));
    // ... and a following call with a chip routes, in every form.
    expect_on_edges(program_gates(t.transpile(prog, line, {}, 1, {})), graph);
    expect_on_edges(program_gates(t.transpile(prog, line, "default", "default", "default", "default", "default",
                                              "default", 1, {})),
                    graph);
    ChipBackend backend;
    backend.chip_topology = line;
    expect_on_edges(program_gates(t.transpile(prog, backend, {}, 1)), graph);
    EXPECT_FALSE(all_on_edges(program_gates(t.transpile(prog, {}, {}, 1, {})), graph));

    // Calls with and without a chip at once on several threads.
    std::vector<QProg> results(8);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < results.size(); ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 5; ++round)
                results[k] = t.transpile(prog, k % 2 == 0 ? line : ChipTopology{}, {}, 1, {});
        });
    for (std::thread& th : threads)
        th.join();
    for (size_t k = 0; k < results.size(); ++k)
        EXPECT_EQ(all_on_edges(program_gates(results[k]), graph), k % 2 == 0) << "thread " << k;
}

} // namespace
} // namespace Tavrin3
