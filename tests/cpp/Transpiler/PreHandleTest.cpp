/*
 * Tests `pre_handle`, which rewrites a DAG's gates into the kinds listed by `pre_handle_basis`.
 * `pre_handled` appends gates to a fresh DAG without building edges, runs `pre_handle` and returns
 * the resulting gate list; `in_basis` checks one kind against the basis. The tests check several
 * things. Basis gates pass through untouched, even with controls and adjoint marks. An adjoint
 * gate expands to the plain expansion reversed and toggled. Controlled gates are reproduced
 * exactly, phase included. An unregistered kind is refused before any change. A long list handled
 * at once equals the same list handled in two parts. Random controlled circuits keep their unitary
 * once the recorded global phase is applied.
 */
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/PreHandle.h"
#include "Transpiler/TranslationPassTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// No `build()` call, so the DAG handed to `pre_handle` has nodes but no edges.
std::vector<QGate> pre_handled(const std::vector<QGate>& gates)
{
    DAGQCircuit dag;
    for (const QGate& g : gates)
        dag.append_node(g);
    pre_handle(dag);
    return dag.gate_list();
}

// Fetches the basis afresh on every call and searches it linearly, so it tests membership only,
// not position.
bool in_basis(GateType kind)
{
    const std::vector<GateType> basis = pre_handle_basis();
    return std::find(basis.begin(), basis.end(), kind) != basis.end();
}

// The vectors are compared with `EXPECT_EQ`, so the order of the 26 kinds matters as well as their
// set.
TEST(PreHandle, BasisHoldsTheTwentySixKinds)
{
    const std::vector<GateType> expected = {I_GATE,  X_GATE,  Y_GATE,   Z_GATE,   X1_GATE,     Y1_GATE,
                                            Z1_GATE, H_GATE,  T_GATE,   S_GATE,   P_GATE,      RX_GATE,
                                            RY_GATE, RZ_GATE, U1_GATE,  U2_GATE,  U3_GATE,     U4_GATE,
                                            CNOT_GATE, CZ_GATE, CU_GATE, CP_GATE, ORACLE_GATE, TOFFOLI_GATE,
                                            BARRIER_GATE, MEASURE_GATE};
    EXPECT_EQ(pre_handle_basis(), expected);
}

TEST(PreHandle, BasisGatesComeOutUnchanged)
{
    std::mt19937_64 rng(7);
    // Every gate here is already a basis kind, including an H with two controls and an adjoint
    // mark, an adjoint oracle on qubits in descending order, and a CU with an added control.
    const std::vector<QGate> gates = {H(1).control(Qubits{0, 2}).dagger(),
                                      TOFFOLI(0, 1, 2),
                                      QOracle({2, 0}, random_unitary(4, rng)).dagger(),
                                      QGate(MEASURE_GATE, Qubits{1}, {0.0}),
                                      BARRIER({0, 1, 2}),
                                      CU(2, 1, 0.1, 0.2, 0.3, 0.4).control(Qubits{0}),
                                      RZ(0, 0.5).dagger()};
    DAGQCircuit dag;
    for (const QGate& g : gates)
        dag.append_node(g);
    // Edges are built and a one-entry layout is set before the call, so the checks below show what
    // `pre_handle` does to each.
    dag.build();
    dag.layout = {{0, 2}};
    pre_handle(dag);
    expect_same_gates(dag.gate_list(), gates);
    // Expects node ids renumbered 0..6 and all edges gone after `pre_handle`, while the layout
    // entry survives.
    EXPECT_EQ(dag.nodes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(dag.edges().empty());
    EXPECT_EQ(dag.layout.size(), 1u);
}

TEST(PreHandle, EmptyCircuitStaysEmpty)
{
    DAGQCircuit dag;
    pre_handle(dag);
    EXPECT_EQ(dag.get_num_gates(), 0u);
    // `next_index` stays 0: an empty DAG allocates no node id.
    EXPECT_EQ(dag.next_index, 0u);
}

TEST(PreHandle, AdjointGateComesOutReversedAndToggled)
{
    const std::vector<QGate> plain = pre_handled({RZX(0, 1, 0.7)});
    const std::vector<QGate> adjoint = pre_handled({RZX(0, 1, 0.7).dagger()});
    ASSERT_EQ(adjoint.size(), plain.size());
    // A one-gate expansion would make the reversal check trivial, so the plain expansion must hold
    // at least two gates.
    ASSERT_GT(plain.size(), 1u);
    for (size_t i = 0; i < plain.size(); ++i) {
        // Position i of the adjoint output must equal position n-1-i of the plain output with its
        // adjoint mark flipped, e.g. with 3 gates, adjoint[0] pairs with plain[2].
        QGate expected = plain[plain.size() - 1 - i];
        expected.dagger_in_place();
        expect_same_gate(adjoint[i], expected, "position " + std::to_string(i));
    }
}

// Under controls a translation's global phase becomes a relative phase, so
// every controlled case must reproduce its gate exactly, phase included.
TEST(PreHandle, ControlledGatesAreExactWithTheirControls)
{
    // This RY with one control is passed through `handle_control` first. A further control on
    // qubit 3 is then pushed straight into `m_controls`, so `pre_handle` receives an
    // already-handled gate carrying an extra control.
    std::vector<QGate> ry49 = {RY(1, 0.9).control(Qubits{0})};
    BasicTranslationPass("default", 1).handle_control(ry49[0]);
    QGate ry49_more = ry49[0];
    ry49_more.m_controls.push_back(3);

    struct Case {
        QGate gate;      ///< what pre_handle is given
        QGate reference; ///< the operator it stands for
    };
    std::vector<Case> cases;
    // Ten controlled gates, each tried plain and adjoint, give 20 cases whose reference is the
    // gate itself. The two cases built from `ry49_more` bring the total to 22.
    for (const QGate& g : {RPHI(0, 0.7, 0.3).control(Qubits{2}), RPHI(0, 0.7, 0.3).control(Qubits{3, 2}),
                           SWAP(0, 1).control(Qubits{2}), ISWAP(1, 0).control(Qubits{3, 2}),
                           SQISWAP(2, 3).control(Qubits{0}), RXX(0, 1, 0.4).control(Qubits{2}),
                           RYY(1, 2, 1.3).control(Qubits{0}), RZZ(0, 3, -0.8).control(Qubits{1, 2}),
                           RZX(3, 0, 2.1).control(Qubits{1}), MS(1, 2).control(Qubits{3})})
        for (bool dagger : {false, true}) {
            QGate d = g;
            d.set_dagger(dagger);
            cases.push_back({d, d});
        }
    cases.push_back({ry49_more, RY(1, 0.9).control(Qubits{0, 3})});
    QGate ry49_more_dagger = ry49_more;
    ry49_more_dagger.set_dagger(true);
    cases.push_back({ry49_more_dagger, RY(1, 0.9).control(Qubits{0, 3}).dagger()});

    for (const Case& c : cases) {
        const std::vector<QGate> out = pre_handled({c.gate});
        for (const QGate& h : out)
            EXPECT_TRUE(in_basis(h.gate_type())) << c.gate.name() << ": " << h.name();
        // Compares 4-qubit reference matrices entry by entry with no phase freedom and without
        // `global_phase`, so any phase the translation drops shows up here.
        EXPECT_LT((translation_reference(out, 4) - translation_reference({c.reference}, 4)).cwiseAbs().maxCoeff(),
                  1e-9)
            << c.gate.name() << (c.gate.is_dagger() ? " adjoint" : "") << " on " << c.gate.qubits_num()
            << " qubits";
    }
}

// ECHO has no registration. The refusal must come before H is rewritten, so the DAG still holds
// two gates afterwards.
TEST(PreHandle, KindWithoutRegistrationFailsBeforeTheDagIsTouched)
{
    DAGQCircuit dag;
    dag.append_node(H(0));
    dag.append_node(ECHO(1));
    try {
        pre_handle(dag);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message is compared character for character, including the missing space after
        // "type".
        EXPECT_EQ(std::string(e.what()), "gate typeECHO cannot convert to the current basic gates");
    }
    EXPECT_EQ(dag.get_num_gates(), 2u);
}

TEST(PreHandle, TenSlicesGiveTheSerialOutput)
{
    std::mt19937_64 rng(161803);
    TranslationGateSpec spec;
    spec.qubits = 4;
    spec.max_controls = 2;
    spec.control_two_qubit = true;
    // 2001 gates on 4 qubits, with up to two controls and controlled two-qubit gates allowed.
    const std::vector<QGate> all = random_translation_gates(spec, 2001, rng);
    // Handles the first 2000 gates as one DAG and the last gate alone, then joins the two outputs;
    // handling all 2001 at once must give the same gates.
    std::vector<QGate> serial = pre_handled(std::vector<QGate>(all.begin(), all.end() - 1));
    const std::vector<QGate> last = pre_handled({all.back()});
    serial.insert(serial.end(), last.begin(), last.end());
    expect_same_gates(pre_handled(all), serial);
}

TEST(PreHandle, RandomControlledCircuitsKeepTheirUnitary)
{
    std::mt19937_64 rng(4242);
    TranslationGateSpec spec;
    spec.max_controls = 2;
    spec.control_two_qubit = true;
    spec.control_share = 0.5;
    for (int round = 0; round < 150; ++round) {
        // Each round draws a width of 2 to 4 qubits and 8 gates, half of them controlled.
        spec.qubits = std::uniform_int_distribution<int>(2, 4)(rng);
        const std::vector<QGate> gates = random_translation_gates(spec, 8, rng);
        DAGQCircuit dag;
        for (const QGate& g : gates)
            dag.append_node(g);
        pre_handle(dag);
        const std::vector<QGate> out = dag.gate_list();
        for (const QGate& h : out)
            EXPECT_TRUE(in_basis(h.gate_type())) << "round " << round << ": " << h.name();
        // Exact with the recorded phase.
        const Mat recorded = std::polar(1.0, dag.global_phase) * translation_reference(out, spec.qubits);
        EXPECT_LT((recorded - translation_reference(gates, spec.qubits)).cwiseAbs().maxCoeff(), 1e-5)
            << "round " << round;
    }
}

} // namespace
} // namespace Tavrin3
