/*
 * Checks the basic translation pass on DAGs built by dag_of. handle_control turns singly
 * controlled gates into two-qubit kinds or relabelled controlled kinds and refuses three-qubit
 * gates. operate rewrites the DAG into a list of basic kinds, refuses unreachable bases before any
 * change, gives the serial result when the list is cut into slices above 2000 gates, and keeps the
 * unitary in a seeded fuzz. Results are judged by comparing translation_reference unitaries, with
 * the DAG's global_phase multiplied back where the pass records one. The program form is checked
 * for leaving one-qubit gates, writing measurements as QMeasure and adding directives to the
 * basis.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/DefaultTranspilationPasses.h"
#include "Transpiler/TranslationPassTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Every argument except the basis is the string "default" or 0, so the list of basic kinds is the
// only thing that varies between tests.
TranspilationParameter basis(std::vector<GateType> kinds)
{
    return TranspilationParameter({}, "default", "default", "default", "default", "default", "default", 0,
                                  std::move(kinds));
}

// Appends the gates as nodes in input order. build() runs only when edges is true, so tests that
// check edges pass true and the rest get nodes with no edges.
DAGQCircuit dag_of(const std::vector<QGate>& gates, bool edges = false)
{
    DAGQCircuit dag;
    for (const QGate& g : gates)
        dag.append_node(g);
    if (edges)
        dag.build();
    return dag;
}

// Runs operate on a DAG without edges and returns its gates in order. The global phase is dropped,
// so callers compare the result up to phase.
std::vector<QGate> translated(const BasicTranslationPass& pass, const std::vector<QGate>& gates,
                              std::vector<GateType> kinds)
{
    DAGQCircuit dag = dag_of(gates);
    pass.operate(dag, basis(std::move(kinds)));
    return dag.gate_list();
}

const BasicTranslationPass& shared_pass()
{
    // A single pass built on first call and shared by all tests through a const reference.
    static const BasicTranslationPass pass("default", 1);
    return pass;
}

// ---- handle_control -----------------------------------------------------

TEST(BasicTranslationPass, HandleControlMakesTheTwoQubitKinds)
{
    // Each case pairs a singly controlled gate with the kind handle_control must give it and the
    // parameters that kind must keep.
    struct Case {
        QGate gate;
        GateType kind;
        std::vector<double> params;
    };
    const std::vector<Case> cases = {
        {X(5).control(Qubits{3}), CNOT_GATE, {}},
        {Z(5).control(Qubits{3}), CZ_GATE, {}},
        {P(5, 0.3).control(Qubits{3}), CP_GATE, {0.3}},
        {U4(5, 0.1, 0.2, 0.3, 0.4).control(Qubits{3}), CU_GATE, {0.1, 0.2, 0.3, 0.4}},
    };
    // Both adjoint settings are run, because the new kind must carry the mark over and still give
    // the same matrix.
    for (bool dagger : {false, true})
        for (const Case& c : cases) {
            QGate g = c.gate;
            g.set_dagger(dagger);
            const Mat before = translation_reference({g}, 6);
            shared_pass().handle_control(g);
            EXPECT_EQ(g.gate_type(), c.kind);
            // The former control 3 comes first and the former target 5 second in the two-qubit
            // gate's targets.
            EXPECT_EQ(g.target_qubits(), (Qubits{3, 5}));
            EXPECT_TRUE(g.control_qubits().empty());
            EXPECT_EQ(g.parameters(), c.params);
            EXPECT_EQ(g.is_dagger(), dagger);
            // The same operator, phase included.
            EXPECT_LT((translation_reference({g}, 6) - before).cwiseAbs().maxCoeff(), 1e-12) << g.name();
        }
}

TEST(BasicTranslationPass, HandleControlRelabelsTheOtherOneTargetKinds)
{
    // These one-target kinds keep their control and target and change only their gate type, to the
    // integer beside each gate. Every case is made adjoint to check that the mark survives.
    const std::vector<std::pair<QGate, int>> cases = {
        {Y(5), 40},          {X1(5), 41},      {Y1(5), 42},           {Z1(5), 43},
        {H(5), 44},          {T(5), 45},       {S(5), 46},            {RX(5, 0.3), 48},
        {RY(5, 0.3), 49},    {RZ(5, 0.3), 50}, {RPHI(5, 0.3, 0.2), 51}, {U1(5, 0.3), 52},
        {U2(5, 0.3, 0.2), 53}, {U3(5, 0.3, 0.2, 0.1), 54},
    };
    for (const auto& [plain, kind] : cases) {
        QGate g = plain.control(Qubits{3}).dagger();
        shared_pass().handle_control(g);
        EXPECT_EQ(int(g.gate_type()), kind) << plain.name();
        EXPECT_EQ(g.control_qubits(), Qubits{3});
        EXPECT_EQ(g.target_qubits(), Qubits{5});
        EXPECT_EQ(g.parameters(), plain.parameters());
        EXPECT_TRUE(g.is_dagger());
    }
}

TEST(BasicTranslationPass, HandleControlLeavesOthersAndRefusesThreeQubits)
{
    for (QGate g : {H(2), CNOT(0, 1), I(1).control(Qubits{0}), SWAP(0, 1)}) {
        const QGate before = g;
        shared_pass().handle_control(g);
        expect_same_gate(g, before, before.name());
    }
    // Two controls on X, or one control on CNOT, make three qubits. Both are refused with this
    // text and the gate is left unchanged.
    for (QGate g : {X(2).control(Qubits{0, 1}), CNOT(1, 2).control(Qubits{0})}) {
        const QGate before = g;
        try {
            shared_pass().handle_control(g);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "BasicTranslationPass only supports one and two qubit gates.");
        }
        expect_same_gate(g, before, "refused gate unchanged");
    }
}

// ---- operate, DAG form --------------------------------------------------

TEST(BasicTranslationPass, CircuitFormIsDeprecated)
{
    try {
        shared_pass().operate(QCircuit(), basis({U3_GATE}));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "DAGQCircuit BasicTranslationPass::operate() has been deprecated");
    }
}

TEST(BasicTranslationPass, EmptyBasisLeavesTheDagAsItWas)
{
    // An empty basis returns at once: gates, edges and even the controlled X, which would
    // otherwise be converted, all stay as built.
    DAGQCircuit dag = dag_of({H(0), X(1).control(Qubits{0}), CNOT(0, 1)}, true);
    const auto edges = dag.edges();
    const auto before = dag.gate_list();
    shared_pass().operate(dag, basis({}));
    expect_same_gates(dag.gate_list(), before);
    EXPECT_EQ(dag.edges(), edges);
}

TEST(BasicTranslationPass, BasicKindsMeasurementsAndBarriersPass)
{
    QGate measure(MEASURE_GATE, Qubits{1}, {2.0});
    const std::vector<QGate> gates = {U3(0, 0.1, 0.2, 0.3).dagger(), CNOT(1, 0), measure, BARRIER({0, 1})};
    DAGQCircuit dag = dag_of(gates, true);
    dag.layout = {{0, 4}, {1, 7}};
    dag.layout_set = true;
    shared_pass().operate(dag, basis({U3_GATE, CNOT_GATE}));
    // An adjoint U3, a CNOT, a measurement and a barrier are all basic or pass through, so the
    // list is identical to the input.
    expect_same_gates(dag.gate_list(), gates);
    // Renumbered from 0, no edges, layout untouched.
    EXPECT_EQ(dag.nodes(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(dag.edges().empty());
    // next_index is the node count after renumbering, so the next node appended would get index 4.
    EXPECT_EQ(dag.next_index, 4u);
    EXPECT_EQ(dag.layout.size(), 2u);
    EXPECT_TRUE(dag.layout_set);
}

TEST(BasicTranslationPass, AdjointGateComesOutReversedAndToggled)
{
    // Y1 into {RZ, X1}: RZ(-pi/2), X1, RZ(pi/2).
    const std::vector<QGate> plain = translated(shared_pass(), {Y1(0)}, {RZ_GATE, X1_GATE});
    const std::vector<QGate> adjoint = translated(shared_pass(), {Y1(0).dagger()}, {RZ_GATE, X1_GATE});
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(adjoint.size(), 3u);
    // Position i of the adjoint output is position 2 - i of the plain output with its mark
    // toggled, because for a chain A B C, (ABC) adjoint is C-adjoint B-adjoint A-adjoint.
    for (size_t i = 0; i < 3; ++i) {
        QGate expected = plain[2 - i];
        expected.dagger_in_place();
        expect_same_gate(adjoint[i], expected, "position " + std::to_string(i));
    }
    EXPECT_TRUE(equal_up_to_phase(translation_reference(adjoint, 1), translation_reference({Y1(0).dagger()}, 1)));
}

TEST(BasicTranslationPass, ControlledGatesAreTranslatedThroughTheirControlledKinds)
{
    const std::vector<QGate> gates = {RY(2, 0.7).control(Qubits{0}), H(1).control(Qubits{2}).dagger(),
                                      X(0).control(Qubits{1}), RPHI(0, 0.4, 1.1).control(Qubits{2})};
    const std::vector<GateType> kinds = {U3_GATE, CNOT_GATE};
    const std::vector<QGate> out = translated(shared_pass(), gates, kinds);
    for (const QGate& g : out) {
        EXPECT_TRUE(g.control_qubits().empty()) << g.name();
        EXPECT_TRUE(g.gate_type() == U3_GATE || g.gate_type() == CNOT_GATE) << g.name();
    }
    // Controlled RY, adjoint controlled H, controlled X and controlled RPHI all reduce to U3 and
    // CNOT with no control left, equal to the input up to phase.
    EXPECT_TRUE(equal_up_to_phase(translation_reference(out, 3), translation_reference(gates, 3), 1e-9));
}

TEST(BasicTranslationPass, OneTargetOraclesTranslateAsTheirU4)
{
    std::mt19937_64 rng(7331);
    // Under one control: CU on [control, target], the same operator with its
    // phase (which is no global phase under a control), adjoint mark kept.
    for (const bool dagger : {false, true}) {
        for (const auto& [control, target] : {std::pair<uint64_t, uint64_t>{1, 0}, {0, 2}}) {
            QGate g = QOracle({target}, random_unitary(2, rng)).control(Qubits{control});
            g.set_dagger(dagger);
            QGate made = g;
            shared_pass().handle_control(made);
            EXPECT_EQ(made.gate_type(), CU_GATE);
            EXPECT_TRUE(made.control_qubits().empty());
            // The qubits come out as [control, target] whatever their numbers, whether the control
            // is above the target (1, 0) or below it (0, 2).
            EXPECT_EQ(made.qubits(), (Qubits{control, target}));
            EXPECT_EQ(made.is_dagger(), dagger);
            EXPECT_LT((gate_reference(made, 3) - gate_reference(g, 3)).cwiseAbs().maxCoeff(), 1e-10);
        }
    }
    // Alone, daggered or controlled, into several bases: every gate basic,
    // and the recorded phase makes the translation exact.
    const std::vector<QGate> gates = {QOracle({0}, random_unitary(2, rng)),
                                      QOracle({1}, random_unitary(2, rng)).control(Qubits{0}).dagger(),
                                      QOracle({2}, random_unitary(2, rng)).dagger(),
                                      QOracle({0}, random_unitary(2, rng)).control(Qubits{2})};
    const std::vector<std::vector<GateType>> bases = {{U3_GATE, CNOT_GATE},
                                                      {RZ_GATE, X1_GATE, CZ_GATE},
                                                      {U4_GATE, CZ_GATE},
                                                      {RPHI_GATE, RZ_GATE, CZ_GATE},
                                                      {U1_GATE, U3_GATE, CP_GATE}};
    for (const std::vector<GateType>& kinds : bases) {
        DAGQCircuit dag = dag_of(gates);
        shared_pass().operate(dag, basis(kinds));
        const std::vector<QGate> out = dag.gate_list();
        for (const QGate& g : out)
            EXPECT_NE(std::find(kinds.begin(), kinds.end(), g.gate_type()), kinds.end()) << g.name();
        // global_phase holds the phase the pass took off, so multiplying it back in makes the
        // comparison exact instead of up to phase.
        const Mat phased = std::exp(cd(0, dag.global_phase)) * translation_reference(out, 3);
        EXPECT_LT((phased - translation_reference(gates, 3)).cwiseAbs().maxCoeff(), 1e-9)
            << gate_type_name(kinds[0]);
    }
}

TEST(BasicTranslationPass, UnreachableBasisFailsBeforeTheDagIsTouched)
{
    const std::vector<QGate> gates = {H(0), X(0)};
    DAGQCircuit dag = dag_of(gates, true);
    try {
        shared_pass().operate(dag, basis({U2_GATE, CNOT_GATE}));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // H reaches U2; X does not.
        EXPECT_EQ(std::string(e.what()),
                  "Cannot convert to the current basic gates: no chain of rules takes X into the basis [U2, CNOT]");
    }
    expect_same_gates(dag.gate_list(), gates);
    // The single edge that dag_of built between H(0) and X(0) is still there, so the refusal left
    // the graph as it was.
    EXPECT_EQ(dag.edges().size(), 1u);
}

/// The two-qubit decomposer that translates oracles draws its own random
/// seeds, so its output may differ from call to call: the basis of the
/// order tests keeps oracles (and the controlled RPHI that becomes one).
const std::vector<GateType> kOrderBasis = {RZ_GATE, X1_GATE, CZ_GATE, U4_GATE, ORACLE_GATE};

/// The 2000 gates of a list, then one more.
std::vector<QGate> threshold_gates(uint64_t seed)
{
    // Draws 2001 random gates on four qubits, one more than the serial limit, and places a
    // measurement at index 1000 and a barrier at 1500 so the slices cross directives. The same
    // seed always gives the same list.
    std::mt19937_64 rng(seed);
    TranslationGateSpec spec;
    spec.qubits = 4;
    std::vector<QGate> gates = random_translation_gates(spec, 2001, rng);
    gates[1000] = QGate(MEASURE_GATE, Qubits{3}, {1.0});
    gates[1500] = BARRIER({0, 2});
    return gates;
}

TEST(BasicTranslationPass, TenSlicesGiveTheSerialOutput)
{
    const std::vector<QGate> all = threshold_gates(2718);
    const std::vector<QGate> first(all.begin(), all.end() - 1);
    const std::vector<GateType> kinds = kOrderBasis;

    // 2000 gates run serially; 2001 in ten slices; the last gate alone serially.
    DAGQCircuit first_dag = dag_of(first);
    // The first 2000 gates stay under the limit and run serially. Adding the lone last gate gives
    // the reference that the sliced run of all 2001 must reproduce exactly.
    shared_pass().operate(first_dag, basis(kinds));
    DAGQCircuit last_dag = dag_of({all.back()});
    shared_pass().operate(last_dag, basis(kinds));
    std::vector<QGate> serial = first_dag.gate_list();
    const std::vector<QGate> last = last_dag.gate_list();
    serial.insert(serial.end(), last.begin(), last.end());

    DAGQCircuit dag = dag_of(all);
    shared_pass().operate(dag, basis(kinds));
    expect_same_gates(dag.gate_list(), serial);
    // The phases of the two serial runs add up, and the sliced run must record their sum.
    EXPECT_NEAR(dag.global_phase, first_dag.global_phase + last_dag.global_phase, 1e-9);
    std::vector<int> expected(serial.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = int(i);
    // Nodes are renumbered 0 to size minus 1 in output order, and next_index follows the last one.
    EXPECT_EQ(dag.nodes(), expected);
    EXPECT_EQ(dag.next_index, serial.size());
}

TEST(BasicTranslationPass, SliceFailureLeavesNoNodes)
{
    // An oracle on three qubits makes its rule fail in the middle of slice 6;
    // without it the list translates.
    std::vector<QGate> gates = threshold_gates(99);
    DAGQCircuit whole = dag_of(gates);
    EXPECT_NO_THROW(shared_pass().operate(whole, basis({RZ_GATE, X1_GATE, CZ_GATE, U4_GATE})));
    std::mt19937_64 rng(99);
    // Gate 1300 becomes a three-qubit oracle, whose rule fails. operate must throw, and the DAG
    // must hold no gates afterwards instead of a partly translated list.
    gates[1300] = QOracle({0, 1, 2}, random_unitary(8, rng));
    DAGQCircuit dag = dag_of(gates);
    EXPECT_ANY_THROW(shared_pass().operate(dag, basis({RZ_GATE, X1_GATE, CZ_GATE, U4_GATE})));
    EXPECT_EQ(dag.get_num_gates(), 0u);
}

TEST(BasicTranslationPass, DefaultPassSetHoldsOneOutsideThePassList)
{
    const BasicTranslationPass& pass = DefaultTranspilationPasses::m_translation_pass;
    EXPECT_EQ(pass.pass_name, "default");
    EXPECT_EQ(pass.int_option, 1);
    // The default set keeps its translation pass apart: no entry of the pass list is the same
    // object.
    for (const TranspilationPass& p : DefaultTranspilationPasses().get_transpilation_passes())
        EXPECT_NE(&p, static_cast<const TranspilationPass*>(&pass));
    const std::vector<QGate> out = translated(pass, {CNOT(1, 0)}, {CZ_GATE, RZ_GATE, X1_GATE});
    // CNOT(1, 0) in the basis CZ, RZ and X1 uses exactly one CZ, with the rest made of one-qubit
    // gates.
    EXPECT_EQ(count_if(out.begin(), out.end(), [](const QGate& g) { return g.gate_type() == CZ_GATE; }), 1);
    EXPECT_TRUE(equal_up_to_phase(translation_reference(out, 2), translation_reference({CNOT(1, 0)}, 2)));
}

// ---- the seeded fuzz ------------------------------------------------------

/// A random basis: one two-qubit kind and one to four one-qubit kinds.
std::vector<GateType> random_basis(std::mt19937_64& rng)
{
    static const std::vector<GateType> two = {CNOT_GATE, CZ_GATE, CP_GATE};
    static const std::vector<GateType> one = {U3_GATE, U4_GATE, U2_GATE, U1_GATE, RX_GATE, RY_GATE,
                                              RZ_GATE, X1_GATE, H_GATE, P_GATE, RPHI_GATE, S_GATE};
    // Starts with one of the three two-qubit kinds, then draws one-qubit kinds, skipping repeats,
    // until count distinct ones are present. count is at most 4 and there are 12 choices, so the
    // loop ends.
    std::vector<GateType> kinds = {two[std::uniform_int_distribution<size_t>(0, two.size() - 1)(rng)]};
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    while (int(kinds.size()) < count + 1) {
        const GateType k = one[std::uniform_int_distribution<size_t>(0, one.size() - 1)(rng)];
        if (std::find(kinds.begin(), kinds.end(), k) == kinds.end())
            kinds.push_back(k);
    }
    return kinds;
}

TEST(BasicTranslationPass, RandomCircuitsIntoRandomReachableBasesKeepTheirUnitary)
{
    std::mt19937_64 rng(20261214);
    TranslationGateSpec spec;
    int translated_circuits = 0;
    std::set<std::vector<GateType>> bases_used;
    for (int round = 0; round < 300; ++round) {
        spec.qubits = std::uniform_int_distribution<int>(2, 3)(rng);
        const std::vector<QGate> gates = random_translation_gates(spec, 8, rng);
        // handle_control runs on a copy only to learn the kinds the pass will face. The
        // still-controlled originals are what operate translates.
        std::vector<QGate> normalised = gates;
        GateKindSet sources;
        for (QGate& g : normalised) {
            shared_pass().handle_control(g);
            sources.insert(g.gate_type());
        }
        std::vector<GateType> kinds;
        // Up to 40 random bases are tried. basic_search throws when no chain reaches a basis, and
        // MEASURE and BARRIER are added because they pass through without rules.
        for (int attempt = 0; attempt < 40 && kinds.empty(); ++attempt) {
            std::vector<GateType> candidate = random_basis(rng);
            std::vector<GateType> with = candidate;
            with.push_back(MEASURE_GATE);
            with.push_back(BARRIER_GATE);
            try {
                shared_pass().library().basic_search(sources, with);
                kinds = candidate;
            } catch (const std::runtime_error&) {
            }
        }
        if (kinds.empty())
            continue;
        ++translated_circuits;
        bases_used.insert(kinds);
        DAGQCircuit dag = dag_of(gates);
        // Starting the phase at 0.25 checks that the pass adds its phase to the one already there
        // instead of replacing it.
        dag.global_phase = 0.25;
        shared_pass().operate(dag, basis(kinds));
        const std::vector<QGate> out = dag.gate_list();
        for (const QGate& g : out)
            EXPECT_TRUE(std::find(kinds.begin(), kinds.end(), g.gate_type()) != kinds.end())
                << "round " << round << ": " << g.name() << " outside the basis";
        // Exact with the phase the pass records on top of the one the DAG had.
        const Mat recorded = std::polar(1.0, dag.global_phase - 0.25) * translation_reference(out, spec.qubits);
        EXPECT_LT((recorded - translation_reference(gates, spec.qubits)).cwiseAbs().maxCoeff(), 1e-5)
            << "round " << round;
    }
    // At least 250 of the 300 rounds must find a reachable basis and more than 50 distinct bases
    // must be used, so the fuzz cannot pass by skipping rounds.
    EXPECT_GT(translated_circuits, 250);
    EXPECT_GT(bases_used.size(), 50u);
}

// ---- operate, program form ----------------------------------------------

TEST(BasicTranslationPass, ProgramFormLeavesOneQubitGatesAndMakesMeasurements)
{
    const std::vector<QGate> gates = {H(0), QGate(MEASURE_GATE, Qubits{4}, {2.0}), X(1).control(Qubits{0}),
                                      SWAP(0, 4)};
    DAGQCircuit dag = dag_of(gates, true);
    QProg prog;
    prog << Z(3);
    std::vector<GateType> kinds = {U3_GATE, CZ_GATE};
    // This form writes into prog and does not rewrite the DAG.
    shared_pass().operate(dag, prog, kinds);
    // The DAG is read only.
    expect_same_gates(dag.gate_list(), gates);

    const auto ops = prog.operations();
    ASSERT_GE(ops.size(), 4u);
    expect_same_gate(std::get<QGate>(ops[0]), Z(3), "earlier operation stays in front");
    expect_same_gate(std::get<QGate>(ops[1]), H(0), "one-qubit gate left for merging");
    // The measurement gate on qubit 4 with parameter 2.0 becomes a QMeasure of qubit 4 into
    // classical bit 2.
    EXPECT_EQ(std::get<QMeasure>(ops[2]).get_qubit(), 4u);
    EXPECT_EQ(std::get<QMeasure>(ops[2]).get_cbit(), 2u);
    std::vector<QGate> rest;
    // Operations from index 3 onward are the translated controlled X and the SWAP.
    for (size_t i = 3; i < ops.size(); ++i)
        rest.push_back(std::get<QGate>(ops[i]));
    // The CNOT and SWAP come out in CZ and U3 (one-qubit gates of rules are
    // translated too; only the input's one-qubit gates are left).
    for (const QGate& g : rest)
        EXPECT_TRUE(g.gate_type() == CZ_GATE || g.gate_type() == U3_GATE) << g.name();
    EXPECT_TRUE(equal_up_to_phase(translation_reference(rest, 5),
                                  translation_reference({CNOT(0, 1), SWAP(0, 4)}, 5), 1e-9));
}

TEST(BasicTranslationPass, ProgramFormAddsDirectivesToTheBasisOnce)
{
    const std::vector<QGate> gates = {CNOT(0, 1)};
    std::vector<GateType> kinds = {U3_GATE, CZ_GATE};
    QProg prog;
    DAGQCircuit dag = dag_of(gates);
    shared_pass().operate(dag, prog, kinds);
    shared_pass().operate(dag, prog, kinds);
    // Two calls append MEASURE and BARRIER to the caller's list only once, in that order, after
    // the kinds it already held.
    EXPECT_EQ(kinds, (std::vector<GateType>{U3_GATE, CZ_GATE, MEASURE_GATE, BARRIER_GATE}));

    std::vector<GateType> none;
    QProg untouched;
    // An empty basis is left empty and nothing is written, so directives are added only to a
    // non-empty basis.
    shared_pass().operate(dag, untouched, none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(untouched.operations().empty());
}

TEST(BasicTranslationPass, ProgramFormSlicesGiveTheSerialOutput)
{
    const std::vector<QGate> all = threshold_gates(31415);
    const std::vector<QGate> first(all.begin(), all.end() - 1);
    auto run = [](const std::vector<QGate>& gates) {
        DAGQCircuit dag = dag_of(gates);
        QProg prog;
        std::vector<GateType> kinds = kOrderBasis;
        shared_pass().operate(dag, prog, kinds);
        return prog.operations();
    };
    auto serial = run(first);
    const auto last = run({all.back()});
    serial.insert(serial.end(), last.begin(), last.end());
    const auto parallel = run(all);
    ASSERT_EQ(parallel.size(), serial.size());
    for (size_t i = 0; i < serial.size(); ++i) {
        // index() compares which variant alternative is held, so a gate and a measurement in the
        // same position fail here before their contents are compared.
        ASSERT_EQ(parallel[i].index(), serial[i].index()) << i;
        if (const QGate* g = std::get_if<QGate>(&serial[i]))
            expect_same_gate(std::get<QGate>(parallel[i]), *g, "operation " + std::to_string(i));
        else
            EXPECT_EQ(std::get<QMeasure>(parallel[i]).get_qubit(), std::get<QMeasure>(serial[i]).get_qubit());
    }
}

} // namespace
} // namespace Tavrin3
