// The driver's translation step end to end: a seeded fuzz over random small
// circuits (adjoint marks, controls, a three-qubit gate), random reachable
// bases, random chips and levels 0 to 2 holds at once the equivalence with
// the input up to the final permutation, the coupling constraint and the
// gate set; the chip form's RPHI/CZ output up to final Z frames; and the
// public main and chip forms.

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/RoutingTestSupport.h"
#include "Transpiler/Topology.h"
#include "Transpiler/TranslationFuzzSupport.h"
#include "Transpiler/TranslationStep.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

/// A random connected chip on `nodes` nodes: one of the generated kinds, a
/// ring, or a random tree with a few more edges.
Edges random_chip(int nodes, std::mt19937_64& rng)
{
    // Each of the four chip shapes is picked with equal chance.
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0: return generate_topology(nodes, "linear");
    case 1: return generate_topology(nodes, "all-to-all");
    case 2: return ring(nodes);
    default: {
        Edges edges;
        std::set<std::pair<int, int>> seen;
        // Each node joins a random earlier node, so the tree is connected and each of its edges is
        // stored with the smaller node first.
        for (int v = 1; v < nodes; ++v) {
            const int u = std::uniform_int_distribution<int>(0, v - 1)(rng);
            edges.push_back({u, v});
            seen.insert({u, v});
        }
        // Up to nodes/2 extra edges; self-loops and pairs already in `seen` are skipped, and
        // ordering a before b makes a duplicate match its tree edge.
        for (int k = 0; k < nodes / 2; ++k) {
            int a = std::uniform_int_distribution<int>(0, nodes - 1)(rng);
            int b = std::uniform_int_distribution<int>(0, nodes - 1)(rng);
            if (a > b)
                std::swap(a, b);
            if (a != b && seen.insert({a, b}).second)
                edges.push_back({a, b});
        }
        return edges;
    }
    }
}

int node_count(const Edges& edges)
{
    // The node count is the highest index plus one, so an empty edge list gives 0.
    int top = -1;
    for (const auto& e : edges)
        for (const int v : e)
            top = std::max(top, v);
    return top + 1;
}

/// Runs the default passes from `initial` on the chip and the translation
/// step; returns the output gates and leaves the final layout in `final_layout`.
std::vector<QGate> transpiled(const std::vector<QGate>& input, const Edges& topology, const Layout& initial, int level,
                              const std::vector<GateType>& kinds, Layout& final_layout, const ChipBackend* backend)
{
    QCircuit circuit;
    for (const QGate& g : input)
        circuit << g;
    DAGQCircuit dag(circuit);
    dag.layout = initial;
    // Level 2 and above pass "decay" instead of "default" in one of the pass-name slots.
    Transpiler().transpile(dag, topology, "default", "default", level >= 2 ? "decay" : "default", "default",
                           "default", "default", level, kinds);
    final_layout = dag.layout;
    // A backend selects the chip form of the translation; otherwise the plain form is used.
    const QProg prog = backend ? translate_dag(dag, level, kinds, *backend) : translate_dag(dag, level, kinds);
    return gates_of(prog);
}

/// sigma[p]: the physical qubit where the content of physical qubit p ends.
std::vector<int> final_permutation(const Layout& initial, const Layout& final_layout, int nodes)
{
    // Physical qubits without a logical qubit in `initial` stay at -1; shuffled_layout fills every
    // node, so here none do.
    std::vector<int> sigma(size_t(nodes), -1);
    for (const auto& [l, p] : initial)
        sigma[size_t(p)] = final_layout.at(l);
    return sigma;
}

Layout shuffled_layout(int nodes, std::mt19937_64& rng)
{
    std::vector<int> physical(static_cast<size_t>(nodes));
    for (int p = 0; p < nodes; ++p)
        physical[size_t(p)] = p;
    // A random bijection: logical l maps to physical[l].
    std::shuffle(physical.begin(), physical.end(), rng);
    Layout layout;
    for (int l = 0; l < nodes; ++l)
        layout[l] = physical[size_t(l)];
    return layout;
}

TEST(TranslationStepFuzz, EquivalenceCouplingAndGateSetAtOnce)
{
    std::mt19937_64 rng(28028);
    for (int trial = 0; trial < 60; ++trial) {
        // n alternates between 3 and 4, and the gate count cycles from 14 to 25.
        const int n = 3 + trial % 2;
        FuzzSpec spec;
        spec.qubits = n;
        spec.gates = 14 + trial % 12;
        spec.directives = false;
        std::vector<QGate> input = fuzz_circuit(spec, rng);
        // Every third trial puts a daggered Toffoli in the middle, a three-qubit gate with an
        // adjoint mark.
        if (trial % 3 == 0)
            input.insert(input.begin() + long(input.size() / 2), TOFFOLI(0, 1, 2).dagger());
        // Odd trials put 4 logical qubits on a 5-node chip; even trials put 3 on 3.
        const Edges topology = random_chip(n + trial % 2, rng);
        const int nodes = node_count(topology);
        const CouplingGraph graph = chip(topology).coupling_graph;
        const Layout initial = shuffled_layout(nodes, rng);
        const int level = trial % 3;
        // The kinds of the gates that can reach the translation: anything the
        // input, the unrolling, the synthesis and the routing may leave.
        GateKindSet sources = {ORACLE_GATE, CZ_GATE, SWAP_GATE, U4_GATE, H_GATE, T_GATE, CNOT_GATE, U1_GATE,
                               RY_GATE,     RZ_GATE, X_GATE,    P_GATE,  CP_GATE};
        // Each gate of one or two qubits is passed through the pass's control handling so its
        // resulting kind joins the possible sources; larger gates are skipped.
        for (const QGate& g : input) {
            if (g.qubits_num() > 2)
                continue;
            QGate h = g;
            BasicTranslationPass("default", 1).handle_control(h);
            sources.insert(h.gate_type());
        }
        const std::vector<GateType> basis = reachable_basis(sources, rng);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " level " << level << " nodes " << nodes
                                        << " basis " << basis_text(basis));

        Layout final_layout;
        const std::vector<QGate> out = transpiled(input, topology, initial, level, basis, final_layout, nullptr);
        expect_kinds_in(out, basis, "");
        expect_on_edges(out, graph);
        // The reference applies the relabelled input, then moves each physical qubit's content to
        // where the final layout says it ends.
        const Mat expected = permutation_operator(final_permutation(initial, final_layout, nodes), nodes) *
                             reference_unitary(relabel(input, initial), nodes);
        // All three checks must hold on the same output: gate set, coupling edges, and the
        // operator up to a global phase.
        EXPECT_LT(diff_up_to_phase(expected, reference_unitary(out, nodes)), 1e-8);
    }
}

TEST(TranslationStepFuzz, ChipFormRPhiUpToFinalZFramesAndPermutation)
{
    std::mt19937_64 rng(115);
    for (int trial = 0; trial < 30; ++trial) {
        const int n = 3;
        FuzzSpec spec;
        spec.qubits = n;
        spec.gates = 12 + trial % 10;
        spec.directives = false;
        const std::vector<QGate> input = fuzz_circuit(spec, rng);
        const Edges topology = random_chip(n + trial % 2, rng);
        const int nodes = node_count(topology);
        const CouplingGraph graph = chip(topology).coupling_graph;
        const Layout initial = shuffled_layout(nodes, rng);
        const int level = trial % 3;
        ChipBackend backend;
        backend.chip_topology = topology;
        // Odd trials give every edge two random compensation angles, keyed by the smaller then the
        // larger node.
        if (trial % 2 == 1) {
            std::uniform_real_distribution<double> angle(-M_PI, M_PI);
            for (const auto& e : topology)
                backend.cz_compensation[{size_t(std::min(e[0], e[1])), size_t(std::max(e[0], e[1]))}] = {
                    angle(rng), angle(rng)};
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " level " << level << " nodes " << nodes);

        Layout final_layout;
        const std::vector<QGate> out =
            transpiled(input, topology, initial, level, {RPHI_GATE, CZ_GATE}, final_layout, &backend);
        expect_kinds_in(out, {RPHI_GATE, CZ_GATE}, "");
        expect_on_edges(out, graph);
        // The chip's CZ: CZ, then RZ(-angle) on the smaller and the larger qubit.
        std::vector<QGate> physical;
        for (const QGate& g : out) {
            physical.push_back(g);
            // When compensation is set, the chip's own RZ corrections after each CZ are added back
            // so the physical list models what the chip runs.
            if (g.gate_type() == CZ_GATE && !backend.cz_compensation.empty()) {
                const uint64_t lo = std::min(g.qubits()[0], g.qubits()[1]);
                const uint64_t hi = std::max(g.qubits()[0], g.qubits()[1]);
                physical.push_back(RZ(lo, -backend.cz_compensation.at({lo, hi}).first));
                physical.push_back(RZ(hi, -backend.cz_compensation.at({lo, hi}).second));
            }
        }
        const Mat expected = permutation_operator(final_permutation(initial, final_layout, nodes), nodes) *
                             reference_unitary(relabel(input, initial), nodes);
        const Mat actual = reference_unitary(physical, nodes);
        // Equal entry magnitudes rule out any difference other than phases on the entries.
        EXPECT_LT(max_abs_diff(expected.cwiseAbs(), actual.cwiseAbs()), 1e-8);
        // The remaining difference must be diagonal Z frames, which the chip form may leave on the
        // final qubits.
        EXPECT_LT(distance_from_z_frames(expected * actual.adjoint(), nodes), 1e-8);
    }
}

TEST(TranslationStep, ControlledGatesReachTheMergeAsTwoQubitKinds)
{
    const BasicTranslationPass pass("default", 1);
    // A controlled X on target 1 under control 0 reaches the merge as a CNOT with the control
    // first in its target list.
    MergeInput in = merge_input(pass, {X(1).control(Qubits{0})});
    ASSERT_EQ(in.gates.size(), 1u);
    EXPECT_EQ(in.gates[0].gate_type(), CNOT_GATE);
    EXPECT_EQ(in.gates[0].target_qubits(), (Qubits{0, 1}));
    EXPECT_EQ(in.kinds, (std::unordered_set<GateType>{CNOT_GATE}));
    EXPECT_EQ(in.max_qubit, 1u);
    // A single CNOT weighs 0, while 2001 SWAPs weigh 2001 in total.
    EXPECT_EQ(in.weighted_count, 0u);
    EXPECT_EQ(merge_input(pass, std::vector<QGate>(2001, SWAP(0, 1))).weighted_count, 2001u);
    // An empty input gives max_qubit 0.
    EXPECT_EQ(merge_input(pass, {}).max_qubit, 0u);
    // A gate with two controls and one target is three qubits wide and is rejected.
    expect_runtime_error([&] { merge_input(pass, {X(2).control(Qubits{0, 1})}); },
                         "BasicTranslationPass only supports one and two qubit gates.");
}

TEST(TranslationStep, PublicFormsWriteTheBasis)
{
    QProg prog;
    prog << H(0) << CNOT(0, 1) << T(1).dagger() << RZZ(1, 2, 0.4) << TOFFOLI(0, 1, 2) << QMeasure(0, 0)
         << QMeasure(2, 1);
    const Edges line = generate_topology(3, "linear");
    const CouplingGraph graph = chip(line).coupling_graph;
    for (const int level : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        // No chip, named basis: qubits stay, equivalence up to a phase.
        const QProg free = Transpiler().transpile(prog, {}, {}, level, {"CZ", "H", "U3"});
        const std::vector<QGate> free_gates = gates_of(free);
        expect_kinds_in(free_gates, {CZ_GATE, H_GATE, U3_GATE}, "free");
        std::vector<QGate> input_gates = prog.gate_operations();
        // The input's gate list, measurements aside, must match the output up to a global phase on
        // three qubits.
        EXPECT_LT(diff_up_to_phase(reference_unitary(input_gates, 3), reference_unitary(free_gates, 3)), 1e-8);

        // On a chip: edges and basis.
        const QProg routed = Transpiler().transpile(prog, line, {}, level, {"CNOT", "U3"});
        expect_kinds_in(gates_of(routed), {CNOT_GATE, U3_GATE}, "routed");
        expect_on_edges(gates_of(routed), graph);

        // A chip description with RPHI and CZ.
        ChipBackend backend;
        backend.chip_topology = line;
        backend.basic_gates = {"RPHI", "CZ"};
        // Compensation angles are given for both edges of the line, keyed by the smaller node
        // first.
        backend.cz_compensation = {{{0, 1}, {0.1, 0.2}}, {{1, 2}, {-0.3, 0.4}}};
        const QProg native = Transpiler().transpile(prog, backend, {}, level);
        expect_kinds_in(gates_of(native), {RPHI_GATE, CZ_GATE}, "chip");
        expect_on_edges(gates_of(native), graph);
        // Both measurements pass through the chip form.
        EXPECT_EQ(count_kind(gates_of(native), MEASURE_GATE), 2u);
    }
    // Basis names are matched as written, so lowercase "h" is rejected.
    expect_runtime_error([] { Transpiler().transpile(QProg(), {}, {}, 1, {"h"}); }, "h not supported by the basic_gates");
    // A basis nothing reaches.
    QProg h;
    h << H(0);
    // No chain of rules turns H into CZ alone, so this basis is reported as unreachable.
    expect_runtime_error([&] { Transpiler().transpile(h, {}, {}, 0, {"CZ"}); },
                         "Cannot convert to the current basic gates: no chain of rules takes H into the basis [CZ]");
}

} // namespace
} // namespace Tavrin3
