/*
 * Tests the gate-fusion pass on circuits and programs. Random and nested circuits must keep their
 * unitary while shrinking, checked against a dense reference product built from the gate list
 * before fusion. Further tests drive single stages by hand: the merge pass `merge_gate_runs` with
 * a run width, and the cost-driven aggregation into windows through `window_cost`,
 * `distance_cost`, `set_cost` and `aggreate`. Others cover operations without a matrix splitting
 * runs, the eighteen-qubit limit on merging, and failures that must leave a program unchanged.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QCircuitFusion.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgNode.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "support/DenseReference.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using TestSupport::cd;
using TestSupport::embed;
using TestSupport::embed_controlled;
using TestSupport::kI1;
using TestSupport::kron;
using TestSupport::Mat;

// Largest allowed entrywise difference between a fused matrix and its reference.
constexpr double kTol = 1e-10;

using TestSupport::circuit_reference;
using TestSupport::kind_reference;
using TestSupport::random_qcircuit;
using TestSupport::reference_gate_spec;

double distance(const Mat& a, const Mat& b)
{
    // Largest absolute entry of the difference, with no allowance for a global phase, so fusion
    // must keep the phase exactly; matrices that differ by 1e-12 in one entry give 1e-12.
    return (a - b).cwiseAbs().maxCoeff();
}

std::vector<QGate> prog_gates(const QProg& prog)
{
    std::vector<QGate> gates;
    for (const auto& op : prog.m_operations)
        gates.push_back(std::get<QGate>(op));
    return gates;
}

QProg gates_prog(const std::vector<QGate>& gates)
{
    QProg prog;
    for (const auto& g : gates)
        prog << g;
    return prog;
}

void expect_no_wide_gate(const std::vector<QGate>& gates)
{
    for (const auto& g : gates) {
        // Only fusion products may be wide: any gate on more than three qubits must be a U4 or an
        // oracle, and no gate may exceed the window limit.
        EXPECT_LE(g.qubits_num(), OCircuitFusion::kMaxWindowQubits) << g.name();
        EXPECT_TRUE(g.gate_type() == U4_GATE || g.gate_type() == ORACLE_GATE || g.qubits_num() <= 3)
            << g.name();
    }
}

} // namespace

TEST(Fusion, RandomCircuitsKeepTheirUnitary)
{
    struct Case {
        int qubits;
        int gates;
        uint64_t seed;
    };
    // Each case is {qubits, gates, seed}; fixed seeds make every circuit and failure reproducible.
    const Case cases[] = {{1, 12, 1}, {2, 20, 2}, {3, 30, 3}, {4, 40, 4}, {5, 40, 5}, {6, 60, 6}, {7, 50, 7}};
    for (const auto& cs : cases) {
        SCOPED_TRACE("qubits " + std::to_string(cs.qubits) + " seed " + std::to_string(cs.seed));
        std::mt19937_64 rng(cs.seed);
        QCircuit circuit = random_qcircuit(reference_gate_spec(cs.qubits, cs.gates), rng);
        const std::vector<QGate> before = circuit.gate_operations();
        const int n = cs.qubits;
        // The reference is built from the gates before fusion, so it does not depend on the fused
        // result.
        const Mat expected = circuit_reference(before, n);

        circuit.fusion();
        const std::vector<QGate> after = circuit.gate_operations();
        EXPECT_LE(after.size(), before.size());
        // Stricter than the line above: each listed seed happens to yield at least one fusible
        // pair, so changing a seed or the gate spec can break this check without a fault in
        // fusion.
        EXPECT_LT(after.size(), before.size()) << "every case has something to fuse";
        expect_no_wide_gate(after);
        EXPECT_LT(distance(circuit_reference(after, n), expected), kTol);
    }
}

TEST(Fusion, NestedAdjointAndControlledCircuits)
{
    std::mt19937_64 rng(11);
    QCircuit inner;
    // The random 4x4 oracle makes fusion absorb an existing matrix gate as well as named kinds.
    inner << H(0) << CNOT(0, 1) << RY(1, 0.7) << T(1) << QOracle({0, 1}, TestSupport::random_unitary(4, rng));
    QCircuit outer;
    // The adjoint and the controlled copy of `inner` make flattening reverse the order and add
    // control qubit 3 before fusion sees the gates.
    outer << X(2) << inner.dagger() << inner.control({3}) << S(2) << CZ(2, 0);
    const std::vector<QGate> before = outer.gate_operations();
    const Mat expected = circuit_reference(before, 4);
    const Mat simulated = outer.matrix();
    // This confirms the circuit's own simulation agrees with the reference first, so later
    // mismatches point at fusion.
    EXPECT_LT(distance(simulated, expected), kTol);

    OCircuitFusion fusion;
    fusion.fusion(outer);
    const std::vector<QGate> after = outer.gate_operations();
    EXPECT_LT(after.size(), before.size());
    expect_no_wide_gate(after);
    EXPECT_LT(distance(circuit_reference(after, 4), expected), kTol);
    // After fusion the circuit's own matrix must still match what it simulated before.
    EXPECT_LT(distance(outer.matrix(), simulated), kTol) << "same unitary on the state-vector machine";
}

TEST(Fusion, ExamplesOfTheMergePassesAndTheAggregation)
{
    struct Case {
        const char* what;
        std::vector<QGate> gates;
        GateType kind;
        Qubits qubits;
        Mat matrix; // on `qubits`, bit j on qubits[j]
    };
    const Mat h = TestSupport::hadamard(), x = TestSupport::pauli_x();
    // Target qubit 1, control qubit 0. Qubit 0 is the low bit, so for {0,1,2,3} the second
    // CNOT(2,3) is the left factor of the kron.
    const Mat cnot01 = embed_controlled(x, {1}, {0}, 2);
    // H on qubit 0, the low (right) kron factor.
    const Mat h0 = kron(Mat::Identity(2, 2), h);
    // A one-qubit product becomes a U4; any wider window becomes one uncontrolled ORACLE, even
    // when a gate inside it had a control. For example, "H 0, X 1, H 0" gives kron(x, I): H*H
    // cancels on qubit 0 and X stays on qubit 1.
    const Case cases[] = {
        {"H then S: one U4", {H(0), S(0)}, U4_GATE, {0}, TestSupport::phase_s() * h},
        {"S dagger then T", {S(0).dagger(), T(0)}, U4_GATE, {0},
         TestSupport::phase_t() * TestSupport::phase_s().adjoint()},
        {"X on 0 and 5: window of two qubits", {X(0), X(5)}, ORACLE_GATE, {0, 5}, kron(x, x)},
        {"X on 0, 1, 2", {X(0), X(1), X(2)}, ORACLE_GATE, {0, 1, 2}, kron(x, kron(x, x))},
        {"two CNOTs on four qubits", {CNOT(0, 1), CNOT(2, 3)}, ORACLE_GATE, {0, 1, 2, 3},
         kron(cnot01, cnot01)},
        {"H 0, X 1, H 0", {H(0), X(1), H(0)}, ORACLE_GATE, {0, 1}, kron(x, Mat::Identity(2, 2))},
        {"H 0, CNOT, H 0", {H(0), CNOT(0, 1), H(0)}, ORACLE_GATE, {0, 1}, h0 * cnot01 * h0},
        {"controlled gate in a window", {CRX(0, 1, 0.4), H(1)}, ORACLE_GATE, {0, 1},
         kron(h, Mat::Identity(2, 2)) * embed_controlled(TestSupport::rx(0.4), {1}, {0}, 2)},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        QProg prog = gates_prog(cs.gates);
        prog.fusion();
        const std::vector<QGate> gates = prog_gates(prog);
        // ASSERT so that gates[0] exists for the checks below.
        ASSERT_EQ(gates.size(), 1u);
        EXPECT_EQ(gates[0].gate_type(), cs.kind);
        EXPECT_EQ(gates[0].target_qubits(), cs.qubits);
        EXPECT_TRUE(gates[0].control_qubits().empty());
        EXPECT_LT(distance(kind_reference(gates[0]), cs.matrix), kTol);
    }
}

TEST(Fusion, MergePassGathersAcrossOtherQubitsAndGetsPlacedAtTheAnchor)
{
    // The first pass passes over the X and puts the two H gates (the
    // identity) after it; without the aggregation that is all there is.
    OCircuitFusion fusion;
    std::vector<QGate> gates = {H(0), X(1), H(0)};
    // Width 1 limits the run to gates on a single qubit.
    fusion.merge_gate_runs(gates, 1);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[0].gate_type(), X_GATE);
    // The merged identity comes after the X it passed over.
    EXPECT_EQ(gates[1].gate_type(), U4_GATE);
    EXPECT_LT(distance(kind_reference(gates[1]), Mat::Identity(2, 2)), kTol);

    // A CNOT touching a qubit outside the run ends the scan.
    gates = {H(0), CNOT(0, 1), H(0)};
    fusion.merge_gate_runs(gates, 1);
    // Width 1 cannot take the CNOT, so all three gates remain.
    EXPECT_EQ(gates.size(), 3u);
    // Width 2 covers qubits 0 and 1, so H, CNOT and H collapse into one oracle.
    fusion.merge_gate_runs(gates, 2);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].gate_type(), ORACLE_GATE);

    // A controlled gate is no anchor and ends every scan.
    gates = {H(1), CRX(0, 1, 0.3), H(1)};
    fusion.merge_gate_runs(gates, 1);
    fusion.merge_gate_runs(gates, 2);
    // Neither width merges anything, so the controlled gate blocks both scans.
    EXPECT_EQ(gates.size(), 3u);
}

TEST(Fusion, AggregationCosts)
{
    OCircuitFusion fusion;
    // Default costs by window width: one and two qubits cost 1.0, three 1.1, four 3.0, five 5.832
    // (1.8 cubed).
    EXPECT_DOUBLE_EQ(fusion.window_cost(1), 1.0);
    EXPECT_DOUBLE_EQ(fusion.window_cost(2), 1.0);
    EXPECT_DOUBLE_EQ(fusion.window_cost(3), 1.1);
    EXPECT_DOUBLE_EQ(fusion.window_cost(4), 3.0);
    EXPECT_NEAR(fusion.window_cost(5), 5.832, 1e-12);
    const std::vector<QGate> row = {X(0), X(1), X(2), CNOT(3, 4), H(5)};
    // The first three checks equal window_cost of the qubits that gates i through j touch: 2, 3
    // and 4. Gates 0 to 4 touch six qubits and cost 1.8^4.
    EXPECT_DOUBLE_EQ(fusion.distance_cost(row, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(fusion.distance_cost(row, 0, 2), 1.1);
    EXPECT_DOUBLE_EQ(fusion.distance_cost(row, 1, 3), 3.0);
    EXPECT_NEAR(fusion.distance_cost(row, 0, 4), std::pow(1.8, 4), 1e-12);

    // Two three-qubit oracles would make a window of six qubits: nothing to do.
    std::mt19937_64 rng(5);
    std::vector<QGate> wide = {QOracle({0, 1, 2}, TestSupport::random_unitary(8, rng)),
                               QOracle({3, 4, 5}, TestSupport::random_unitary(8, rng))};
    const std::vector<QGate> kept = wide;
    // A false return goes with an unchanged gate list: same size and same targets.
    EXPECT_FALSE(fusion.aggreate(wide));
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].target_qubits(), kept[0].target_qubits());
    EXPECT_EQ(wide[1].target_qubits(), kept[1].target_qubits());

    // Explicit costs change the decision: X on 0 and 5 stay apart when a
    // two-qubit window costs more than two gates alone.
    std::vector<QGate> pair = {X(0), X(5)};
    // At 10.0 a two-qubit window costs more than the two X gates apart, so nothing merges.
    fusion.set_cost(2, 10.0);
    EXPECT_FALSE(fusion.aggreate(pair));
    EXPECT_EQ(pair[0].gate_type(), X_GATE);
    fusion.set_cost(2, -1.0);
    // With the cost set to -1.0 the pair merges again.
    EXPECT_TRUE(fusion.aggreate(pair));
    // The merged gate takes the later slot and the earlier slot becomes a GATE_NOP, so the vector
    // keeps its size.
    EXPECT_EQ(pair[0].gate_type(), GATE_NOP);
    EXPECT_EQ(pair[1].gate_type(), ORACLE_GATE);

    // Ties: a window wins over its gates alone, and the window reaching
    // furthest back wins over a shorter one.
    pair = {X(0), X(5)};
    // Twice cost_factor ties the window with the two gates apart (per the comment above), and the
    // window wins.
    fusion.set_cost(2, 2 * fusion.cost_factor);
    EXPECT_TRUE(fusion.aggreate(pair));
    EXPECT_EQ(pair[1].gate_type(), ORACLE_GATE);
    fusion.set_cost(2, -1.0);
    std::vector<QGate> three = {X(0), X(1), X(2)};
    // The three-qubit window now ties with a two-qubit window plus one lone gate; the longer
    // window reaching back to gate 0 wins.
    fusion.set_cost(3, fusion.window_cost(2) + fusion.cost_factor);
    EXPECT_TRUE(fusion.aggreate(three));
    EXPECT_EQ(three[0].gate_type(), GATE_NOP);
    EXPECT_EQ(three[1].gate_type(), GATE_NOP);
    EXPECT_EQ(three[2].target_qubits(), Qubits({0, 1, 2}));

    // Costs can be set only for widths 1 to 64; 0 and 65 fail with the range in the message.
    TestSupport::expect_failure([&] { fusion.set_cost(0, 1.0); },
                                "window cost for 0 qubits; 1 to 64 allowed.");
    TestSupport::expect_failure([&] { fusion.set_cost(65, 1.0); },
                                "window cost for 65 qubits; 1 to 64 allowed.");
}

TEST(Fusion, EmptyAndSingleGateProgramsStayAsTheyAre)
{
    QProg empty;
    // The name is saved to check that fusion leaves it as it was.
    const std::string name = empty.m_name;
    empty.fusion();
    EXPECT_TRUE(empty.m_operations.empty());
    EXPECT_EQ(empty.m_name, name);

    QProg one;
    one << RX(3, 0.25);
    one.fusion();
    const std::vector<QGate> gates = prog_gates(one);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].gate_type(), RX_GATE);
    EXPECT_EQ(gates[0].target_qubits(), Qubits({3}));
    // A single gate has nothing to merge with and keeps its kind, qubit and parameter rather than
    // becoming a U4.
    EXPECT_EQ(gates[0].parameters(), GateParams({0.25}));
}

TEST(Fusion, ProgramsOfEighteenQubitsSkipTheMergePasses)
{
    // The two H gates on qubit 0 are six qubits apart: only the merge pass
    // can bring them together.
    const std::vector<QGate> gates = {H(0), X(1), X(2), X(3), X(4), X(5), H(0)};
    auto gates_on_0 = [](const QProg& prog) {
        int count = 0;
        for (const auto& op : prog.m_operations)
            if (const auto* g = std::get_if<QGate>(&op))
                for (auto q : g->qubits())
                    count += q == 0;
        return count;
    };
    // Measuring qubit 17 makes the program span 18 qubits (0 to 17), while 16 gives 17 qubits.
    for (uint64_t last : {uint64_t{17}, uint64_t{16}}) {
        SCOPED_TRACE("measured qubit " + std::to_string(last));
        QProg prog = gates_prog(gates);
        prog << QMeasure(last, 0);
        const Mat expected = circuit_reference(gates, 6);
        prog.fusion();
        // At 18 qubits the merge pass is skipped, so the two H gates on qubit 0 stay in separate
        // gates; at 17 they end up in one gate.
        EXPECT_EQ(gates_on_0(prog), last == 17 ? 2 : 1);
        // Aggregation still runs at 18 qubits, so the operation count drops below the original
        // gates plus the measurement.
        EXPECT_LT(prog.m_operations.size(), gates.size() + 1);
        // The measurement stays in the last position.
        ASSERT_TRUE(std::holds_alternative<QMeasure>(prog.m_operations.back()));
        EXPECT_LT(distance(circuit_reference(prog.gate_operations(), 6), expected), kTol);
    }
}

TEST(Fusion, OperationsWithoutAMatrixStayInPlace)
{
    auto qif = std::make_shared<QIFNode>();
    qif->m_cbits = {0};
    qif->m_body = {H(0), H(0)};
    QIFNode other;
    other.m_node_kind = QIFNode::kElse;
    other.m_body = {X(1)};
    qif->m_branches = {other};
    const QProg branch = QProg::from_qprog_qifnode(qif);

    auto loop = std::make_shared<QWhileNode>();
    loop->m_cbits = {1};
    loop->m_body = {X(0), QMeasure(0, 1)};
    const QProg repeat = QProg::from_qprog_qwhilenode(loop);

    // A channel on qubit 1 is not a QGate, so it counts as a fixed operation that splits runs.
    const Karus channel({1}, {{1, 0, 0, std::sqrt(0.5)}, {0, std::sqrt(0.5), 0, 0}});

    QCircuit circuit;
    circuit << H(1) << CNOT(1, 0);
    QProg nested;
    nested << T(0) << QMeasure(1, 1) << S(1);

    QProg prog;
    prog << H(0) << S(0) << X(1) << QMeasure(0, 0) << H(0) << channel << X(1) << X(1)
         << BARRIER({0, 1}) << circuit << H(0) << branch << ECHO(1) << T(0) << T(0) << IDLE(1, 20)
         << nested << repeat << CZ(0, 1) << RZ(1, 0.5);
    // The flattened program is the baseline, because fusion's output is laid out like the
    // flattened operations.
    const std::vector<ProgOperation> flat = prog.flatten().m_operations;

    // Non-matrix operations of the flattened program split it into runs.
    auto is_run_gate = [](const ProgOperation& op) {
        const auto* g = std::get_if<QGate>(&op);
        return g != nullptr && has_gate_matrix(g->gate_type());
    };
    auto runs_and_fixed = [&](const std::vector<ProgOperation>& ops) {
        // Runs start with one empty run, and each fixed operation closes the current run and opens
        // a new one. That gives one more run than fixed operations, with empty runs between
        // adjacent fixed ones.
        std::vector<std::vector<QGate>> runs(1);
        std::vector<std::string> fixed;
        for (const auto& op : ops) {
            if (is_run_gate(op)) {
                runs.back().push_back(std::get<QGate>(op));
                continue;
            }
            // The tag joins the variant index with the gate or program name, so both the kind and
            // the order of fixed operations are compared.
            std::string tag = std::to_string(op.index());
            if (const auto* g = std::get_if<QGate>(&op))
                tag += g->name();
            else if (const auto* p = std::get_if<QProg>(&op))
                tag += p->m_name;
            fixed.push_back(tag);
            runs.emplace_back();
        }
        return std::make_pair(runs, fixed);
    };
    const auto [runs_before, fixed_before] = runs_and_fixed(flat);

    prog.fusion();
    const auto [runs_after, fixed_after] = runs_and_fixed(prog.m_operations);

    EXPECT_EQ(fixed_after, fixed_before);
    ASSERT_EQ(runs_after.size(), runs_before.size());
    std::size_t before_count = 0, after_count = 0;
    for (std::size_t r = 0; r < runs_before.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        EXPECT_LE(runs_after[r].size(), runs_before[r].size());
        // Each run keeps its unitary; two qubits suffice because the program only uses qubits 0
        // and 1.
        EXPECT_LT(distance(circuit_reference(runs_after[r], 2), circuit_reference(runs_before[r], 2)), kTol);
        before_count += runs_before[r].size();
        after_count += runs_after[r].size();
    }
    // Across all runs at least one merge must happen.
    EXPECT_LT(after_count, before_count);

    // Kept operations are unchanged: the branch program with its bodies and
    // the measurement with its bits.
    bool saw_branch = false;
    for (const auto& op : prog.m_operations) {
        if (const auto* p = std::get_if<QProg>(&op); p != nullptr && p->is_qif()) {
            saw_branch = true;
            // The branch still holds H, H and X: bodies of conditional programs are not fused.
            EXPECT_EQ(p->gate_operations().size(), 3u) << "bodies are not fused";
        }
    }
    EXPECT_TRUE(saw_branch);
    // Index 1 is the first measurement, which shows that H, S and X before it became one gate.
    const auto& measure = std::get<QMeasure>(prog.m_operations[1]);
    EXPECT_EQ(measure.get_qubit(), 0u);
    EXPECT_EQ(measure.get_cbit(), 0u);
    // The classical bits used by the measurements, the branch and the loop are unchanged.
    EXPECT_EQ(prog.cbits(), CBits({0, 1}));
}

TEST(Fusion, AggregationOnlyStageKeepsMatrixlessGates)
{
    QProg prog;
    prog << H(0) << X(1) << ECHO(0) << H(0) << H(0) << BARRIER({0});
    OCircuitFusion fusion;
    // Only the aggregation stage runs; ECHO and BARRIER have no matrix and keep their positions.
    fusion.multi_bit_gate_fusion(prog);
    ASSERT_EQ(prog.m_operations.size(), 4u);
    const std::vector<QGate> gates = prog_gates(prog);
    // H(0) and X(1) form a two-qubit oracle. The two H gates after ECHO form one U4.
    EXPECT_EQ(gates[0].gate_type(), ORACLE_GATE);
    EXPECT_EQ(gates[1].gate_type(), ECHO_GATE);
    EXPECT_EQ(gates[2].gate_type(), U4_GATE);
    EXPECT_EQ(gates[3].gate_type(), BARRIER_GATE);
}

TEST(Fusion, NonUnitaryOneQubitProductsStayExact)
{
    // A projector has no U4 form; the fused gate carries the product itself.
    QProg prog;
    // The projector has no unitary U4 form.
    prog << H(0) << QGate(P0_GATE, {0}, {});
    prog.fusion();
    const std::vector<QGate> gates = prog_gates(prog);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].gate_type(), ORACLE_GATE);
    // The later gate is the left factor: P0 times H.
    const Mat expected = TestSupport::mat2(1, 0, 0, 0) * TestSupport::hadamard();
    EXPECT_LT(distance(gates[0].oracle_matrix(), expected), kTol);
}

TEST(Fusion, AFailedFusionLeavesTheProgramUntouched)
{
    // An oracle naming one qubit twice has no matrix over its qubits.
    QProg prog;
    // The duplicated qubit makes fusion throw when it builds the matrix of that run.
    prog << H(0) << X(0) << QOracle({1, 1}, Mat::Identity(4, 4)) << H(1) << QMeasure(0, 0);
    const std::string name = prog.m_name;
    // The failure is logged to stderr; capturing keeps it out of the test output, and the text is
    // discarded.
    testing::internal::CaptureStderr();
    EXPECT_THROW(prog.fusion(), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(prog.m_name, name);
    // All five operations remain, including the gates before the bad oracle that could have
    // merged.
    ASSERT_EQ(prog.m_operations.size(), 5u);
    EXPECT_EQ(std::get<QGate>(prog.m_operations[0]).gate_type(), H_GATE);
    EXPECT_EQ(std::get<QGate>(prog.m_operations[1]).gate_type(), X_GATE);
    EXPECT_EQ(std::get<QGate>(prog.m_operations[3]).gate_type(), H_GATE);

    QCircuit circuit;
    circuit << H(0) << S(0) << QOracle({2, 2}, Mat::Identity(4, 4)) << H(2);
    const std::string circuit_name = circuit.m_name;
    testing::internal::CaptureStderr();
    EXPECT_THROW(circuit.fusion(), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(circuit.m_name, circuit_name);
    EXPECT_EQ(circuit.m_operations.size(), 4u);
}

TEST(Fusion, FusedMatrixOfAMatrixlessKindFails)
{
    // A kind without a matrix fails with its gate identifier in the message.
    TestSupport::expect_failure([] { fused_matrix({BARRIER({0})}, 1); },
                                "QGate::matrix() error gate identifier : 55");
    // fused_matrix accepts blocks of 1 to 5 qubits; 6 fails even for a single H.
    TestSupport::expect_failure([] { fused_matrix({H(0)}, 6); },
                                "fused block of 6 qubits; 1 to 5 allowed.");
}

} // namespace Tavrin3
