// Optimisation pass, levels 0 and 1 and the one-qubit clean-up: judged by the
// unitary of the result against the textbook reference, up to a global phase.

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Transpiler/DagTestSupport.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Only the exact string "pre" sets `is_pre`. Levels outside 0..2 throw and leave the DAG alone.
// Level 0 changes nothing. The QCircuit overload of `operate` throws.
TEST(OptimizationPassLevels, NameLevelAndCircuitForm)
{
    EXPECT_TRUE(OptimizationPass("pre", 1).is_pre);
    // "Pre" and "pre " both give false, so the match is case-sensitive and ignores no whitespace.
    for (const char* name : {"Pre", "post", "default", "pre "})
        EXPECT_FALSE(OptimizationPass(name, 1).is_pre) << name;

    const OptimizationPass pass("post", 1);
    DAGQCircuit dag = built({CNOT(0, 1), CNOT(0, 1), H(0)});
    // Both 3 and -1 must be rejected. The gate names are checked after each attempt, so a partial
    // rewrite by the first bad level would be caught before the second runs.
    for (const int bad : {3, -1}) {
        expect_runtime_error([&] { pass.operate(dag, optimization_level(bad)); },
                             "optimization_level only supports 0,1,2");
        EXPECT_EQ(names(dag), (std::vector<std::string>{"CNOT", "CNOT", "H"}));
    }
    // Level 0 leaves the CNOT pair that level 1 would cancel, and keeps the DAG's edge count at 2.
    pass.operate(dag, optimization_level(0));
    EXPECT_EQ(names(dag), (std::vector<std::string>{"CNOT", "CNOT", "H"}));
    EXPECT_EQ(dag.edges().size(), 2u);

    QCircuit c;
    c << H(0);
    // The QCircuit overload is expected to throw at level 1 with this full message.
    expect_runtime_error([&] { pass.operate(c, optimization_level(1)); },
                         "OptimizationPass::operate(const QCircuit& circuit, const TranspilationParameter& "
                         "param) is an unimplemented function");
}

// One table row: a label for `SCOPED_TRACE`, the input gates, and the expected "name qubits"
// strings after level 1.
struct CleanupCase {
    const char* what;
    std::vector<QGate> gates;
    std::vector<std::string> after; ///< name and qubits of each remaining gate
};

/// Level 1 on the case's gates leaves the expected gates, renumbered 0..n-1,
/// without edges, with the operator of the gates it was given.
void expect_level_one_result(const CleanupCase& c)
{
    DAGQCircuit dag = built(c.gates);
    OptimizationPass("pre", 1).operate(dag, optimization_level(1));
    EXPECT_EQ(names_and_qubits(dag), c.after);
    // Level 1 is expected to leave the DAG without edges, even though `built` created them.
    EXPECT_TRUE(dag.edges().empty());
    // Surviving node ids must be consecutive from 0. For example, two survivors out of five inputs
    // get ids 0 and 1, not their old ids.
    const std::vector<int> ids = dag.nodes();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], static_cast<int>(i)); // renumbered 0..n-1
    // The width comes from the input gates, so a qubit whose gates all cancel, such as qubit 0 in
    // "Z Z vanishes", still counts in both reference matrices.
    const int n = width(c.gates);
    // Compared up to a global phase because merged runs may differ by one. For example, X then Y
    // is Y·X = -iZ, which counts as Z here.
    EXPECT_TRUE(equal_up_to_phase(reference_unitary(dag.gate_list(), n), reference_unitary(c.gates, n), 1e-12));
}

TEST(OptimizationPassLevels, LevelOneOnSmallCircuits)
{
    const QGate measure(MEASURE_GATE, Qubits{0}, GateParams{0});
    // CNOT pairs cancel only on the same qubits in the same order. Each run of one-qubit gates
    // between other gates becomes one U4, and runs equal to the identity (Z Z, S S†) vanish.
    // Barrier, echo, idle and measurement gates break runs and stay. Runs left at the end come
    // after the other gates in ascending qubit order, so X(2), first in the input, comes out last.
    const std::vector<CleanupCase> cases = {
        {"equal CNOT pair vanishes", {CNOT(0, 1), CNOT(0, 1)}, {}},
        {"three leave one", {CNOT(0, 1), CNOT(0, 1), CNOT(0, 1)}, {"CNOT 0 1"}},
        {"reversed CNOTs stay", {CNOT(0, 1), CNOT(1, 0)}, {"CNOT 0 1", "CNOT 1 0"}},
        {"CNOT on other qubits is no partner", {CNOT(0, 1), CNOT(1, 2)}, {"CNOT 0 1", "CNOT 1 2"}},
        {"stretches become U4 around the CNOT", {H(0), T(0), CNOT(0, 1), X(1)}, {"U4 0", "CNOT 0 1", "U4 1"}},
        {"Z Z vanishes", {Z(0), CNOT(1, 2), Z(0)}, {"CNOT 1 2"}},
        {"X then Y is Z up to phase", {X(0), Y(0)}, {"U4 0"}},
        {"measurement ends a stretch", {H(0), measure}, {"U4 0", "Measure 0"}},
        {"S then its adjoint vanishes", {S(0), S(0).dagger()}, {}},
        {"barrier, echo and idle stay in place",
         {H(0), BARRIER({0}), H(0), ECHO(0), X(0), IDLE(0, 3.0), X(0)},
         {"U4 0", "BARRIER 0", "U4 0", "ECHO 0", "U4 0", "IDLE 0", "U4 0"}},
        {"trailing stretches in ascending qubit order", {X(2), CNOT(0, 1), Y(0), H(1)},
         {"CNOT 0 1", "U4 0", "U4 1", "U4 2"}},
    };
    for (const CleanupCase& c : cases) {
        // Labels any failure inside the helper with the row's text.
        SCOPED_TRACE(c.what);
        expect_level_one_result(c);
    }
}

// Unlike level 1, which is judged up to phase, `merge_q1_gate` alone must give U4 parameters whose
// matrix equals the product exactly.
TEST(OptimizationPassLevels, MergedU4EqualsTheProductIncludingPhase)
{
    DAGQCircuit dag = built({H(0), T(0), CNOT(0, 1), X(1)});
    // Only the one-qubit merge runs here; the CNOT is left alone, so the output holds three gates.
    OptimizationPass("pre", 1).merge_q1_gate(dag);
    const std::vector<QGate> gates = dag.gate_list();
    ASSERT_EQ(gates.size(), 3u);
    const std::vector<double> p = gates[0].parameters();
    // H is applied first, so the expected matrix is T·H, with the later gate on the left.
    EXPECT_TRUE(ref_u4(p[0], p[1], p[2], p[3]).isApprox(phase_t() * hadamard(), 1e-12));
    const std::vector<double> x = gates[2].parameters();
    // `gates[1]` is the CNOT; the third gate is the U4 made from X alone on qubit 1.
    EXPECT_TRUE(ref_u4(x[0], x[1], x[2], x[3]).isApprox(pauli_x(), 1e-12));
}

TEST(OptimizationPassLevels, WithoutEdgesOnlyTheStretchesMerge)
{
    // The `false` argument builds the DAG without edges.
    DAGQCircuit dag = built({CNOT(0, 1), CNOT(0, 1), H(0), H(0)}, false);
    OptimizationPass("post", 1).operate(dag, optimization_level(1));
    // Without edges the CNOT pair is expected to stay, while the H H run still vanishes.
    EXPECT_EQ(names_and_qubits(dag), (std::vector<std::string>{"CNOT 0 1", "CNOT 0 1"}));
}

TEST(OptimizationPassLevels, FailedMergeLeavesTheDagAsItWas)
{
    // The GATE_NOP sits inside the qubit-1 run, between X(1) and the CNOT.
    DAGQCircuit dag = built({H(0), X(1), QGate(GATE_NOP, Qubits{1}, GateParams{}), CNOT(0, 1)});
    // The edges are copied before the call so they can be compared afterwards.
    const std::vector<std::pair<int, int>> edges = dag.edges();
    // The throw is expected to leave every gate unmerged, including the H on qubit 0, whose run
    // holds no GATE_NOP.
    EXPECT_THROW(OptimizationPass("pre", 1).merge_q1_gate(dag), std::runtime_error);
    EXPECT_EQ(names(dag), (std::vector<std::string>{"H", "X", "GATE_NOP", "CNOT"}));
    EXPECT_EQ(dag.edges(), edges);
}

TEST(OptimizationPassLevels, EmptyDagStaysEmpty)
{
    const OptimizationPass pass("post", 1);
    // Every accepted level must accept a DAG without gates.
    for (const int l : {0, 1, 2}) {
        DAGQCircuit dag;
        pass.operate(dag, optimization_level(l));
        EXPECT_EQ(dag.get_num_gates(), 0u);
    }
    DAGQCircuit dag;
    // Each sub-step is also called on its own against an empty DAG. `commutation_cancel` and
    // `unitary_synthesis` return false there.
    pass.remove_h(dag);
    pass.merge_rx(dag);
    pass.merge_q1_gate(dag);
    EXPECT_FALSE(pass.commutation_cancel(dag));
    EXPECT_FALSE(pass.unitary_synthesis(dag));
}

TEST(OptimizationPassLevels, CachedCircuitFollowsTheMerge)
{
    // The accumulators are sized from the gates, never from a stale circuit.
    DAGQCircuit dag = built({H(0)});
    // Calling `circuit()` here produces a one-gate circuit before the X(5) nodes are appended.
    EXPECT_EQ(dag.circuit().gate_operations(false).size(), 1u);
    // Qubit 5 lies beyond the width of that earlier circuit. X X is the identity, so this run
    // vanishes.
    dag.append_node(X(5));
    dag.append_node(X(5));
    OptimizationPass("pre", 1).merge_q1_gate(dag);
    EXPECT_EQ(names_and_qubits(dag), (std::vector<std::string>{"U4 0"}));
    // After the merge, `circuit()` reports one gate, the single remaining U4.
    EXPECT_EQ(dag.circuit().gate_operations(false).size(), 1u);
}

TEST(OptimizationPassLevels, GateListMergeKeepsIdentityStretches)
{
    const OptimizationPass pass("pre", 1);
    const std::vector<QGate> gates = {Z(0), Z(0), CNOT(0, 1), H(1), Y(2)};
    // The gate-list overload takes the qubit count explicitly (3 here).
    const std::vector<QGate> merged = pass.merge_q1_gate(gates, 3);
    std::vector<std::string> got;
    // Only the first qubit of each gate is recorded, so the CNOT shows as "CNOT 0".
    for (const QGate& g : merged)
        got.push_back(g.name() + " " + std::to_string(g.qubits()[0]));
    // Unlike the DAG path, the Z Z run on qubit 0 stays as an identity U4. It comes before the
    // CNOT because it precedes it in the input.
    EXPECT_EQ(got, (std::vector<std::string>{"U4 0", "CNOT 0", "U4 1", "U4 2"}));
    EXPECT_TRUE(equal_up_to_phase(reference_unitary(merged, 3), reference_unitary(gates, 3), 1e-12));
}

TEST(OptimizationPassLevels, HadamardAndRotationCleanUp)
{
    const OptimizationPass pass("pre", 1);
    struct Case {
        const char* what;
        std::vector<QGate> gates;
        std::function<void(DAGQCircuit&)> run;
        std::vector<std::string> after;
    };
    // H pairs cancel per qubit: three on qubit 0 leave one, two on qubit 1 leave none. RX angles
    // 0.5 + 0.25 - 0.75 sum to 0 and one RX stays. RY gives 0.5 - 0.2 + 0.1 = 0.4 as one gate. The
    // RZ gates on different qubits stay apart.
    const std::vector<Case> cases = {
        {"H pair", {H(0), H(0), H(0), H(1), H(1)}, [&](DAGQCircuit& d) { pass.remove_h(d); }, {"H 0"}},
        {"RX angles add to zero and the gate stays", {RX(0, 0.5), RX(0, 0.25), RX(0, -0.75)},
         [&](DAGQCircuit& d) { pass.merge_rx(d); }, {"RX 0"}},
        {"adjoint RY turns back", {RY(1, 0.5), RY(1, 0.2).dagger(), RY(1, 0.1)},
         [&](DAGQCircuit& d) { pass.merge_ry(d); }, {"RY 1"}},
        {"RZ on different qubits do not merge", {RZ(0, 0.3), CNOT(0, 1), RZ(1, 0.3)},
         [&](DAGQCircuit& d) { pass.merge_rz(d); }, {"RZ 0", "CNOT 0 1", "RZ 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAGQCircuit dag = built(c.gates);
        // Each row runs only its own clean-up step, not a full level.
        c.run(dag);
        EXPECT_EQ(names_and_qubits(dag), c.after);
        const int n = width(c.gates);
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(dag.gate_list(), n), reference_unitary(c.gates, n), 1e-12));
    }
    DAGQCircuit rx = built({RX(0, 0.5), RX(0, 0.25), RX(0, -0.75)});
    pass.merge_rx(rx);
    // 0.5 + 0.25 - 0.75 is exact in binary floating point, so the kept RX angle must compare equal
    // to 0.0, not merely near it.
    EXPECT_EQ(rx.gate_list().at(0).parameters(), (GateParams{0.0}));
}

TEST(OptimizationPassLevels, LevelOnePreservesRandomCircuits)
{
    const OptimizationPass pass("pre", 1);
    for (uint64_t seed = 0; seed < 30; ++seed) {
        RandomCircuitSpec spec;
        // Seeds cycle widths of 2 to 5 qubits and lengths of 20, 30, 40, 50 and 60 gates.
        spec.qubits = 2 + static_cast<int>(seed % 4);
        spec.gates = 20 + static_cast<int>(seed % 5) * 10;
        // Seed mod 3 picks tiny angles (1), Clifford+T (2) or neither (0).
        spec.tiny_angles = seed % 3 == 1;
        spec.clifford_t = seed % 3 == 2;
        spec.adjacent_repeats = true;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " qubits " << spec.qubits);
        // Seeding each circuit from its seed makes a failing case reproducible from the trace
        // alone.
        std::mt19937_64 rng(5150 + seed);
        const std::vector<QGate> gates = random_gates(spec, rng);
        DAGQCircuit dag = built(gates);
        pass.operate(dag, optimization_level(1));
        const std::vector<QGate> after = dag.gate_list();
        EXPECT_LE(after.size(), gates.size());
        for (const QGate& g : after) {
            // Every one-qubit gate left after level 1 must be a U4.
            if (g.qubits_num() == 1) {
                EXPECT_EQ(g.gate_type(), U4_GATE);
            }
        }
        // A one-qubit stretch that is the identity to within the trace test
        // (rotations below about 3e-6) vanishes, hence the looser bound with tiny angles.
        const double tol = spec.tiny_angles ? 1e-5 : 1e-9;
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, spec.qubits),
                                      reference_unitary(gates, spec.qubits), tol));
    }
}

std::vector<QGate> repeated(const std::vector<QGate>& pattern, size_t times)
{
    // Concatenates `pattern` `times` times; `times` 0 gives an empty list.
    std::vector<QGate> out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), pattern.begin(), pattern.end());
    return out;
}

TEST(OptimizationPassLevels, LongCnotChainsCancelOrStayAtLevelOne)
{
    // The expected result for the alternating chain is the strings of its own input, since no pair
    // in it cancels.
    const std::vector<std::string> alternating = names_and_qubits(built(repeated({CNOT(0, 1), CNOT(1, 0)}, 1000)));
    const std::vector<CleanupCase> cases = {
        {"an even chain vanishes", repeated({CNOT(0, 1)}, 2000), {}},
        {"an odd chain leaves one", repeated({CNOT(0, 1)}, 2001), {"CNOT 0 1"}},
        {"an alternating chain keeps every gate", repeated({CNOT(0, 1), CNOT(1, 0)}, 1000), alternating},
        {"equal pairs of an alternating chain vanish",
         repeated({CNOT(0, 1), CNOT(0, 1), CNOT(1, 0), CNOT(1, 0)}, 500), {}},
        {"a one-qubit gate splits the chain into two that cancel apart",
         [] {
             // 1001 CNOTs, then X on the target qubit, then 999 more. Each side has an odd count
             // and leaves one CNOT, and the X stops pairs from cancelling across it.
             std::vector<QGate> gates = repeated({CNOT(0, 1)}, 1001);
             gates.push_back(X(1));
             const std::vector<QGate> tail = repeated({CNOT(0, 1)}, 999);
             gates.insert(gates.end(), tail.begin(), tail.end());
             return gates;
         }(),
         {"CNOT 0 1", "U4 1", "CNOT 0 1"}},
    };
    for (const CleanupCase& c : cases) {
        SCOPED_TRACE(c.what);
        expect_level_one_result(c);

        // The whole transpiler at level 1 agrees.
        QProg prog;
        for (const QGate& g : c.gates)
            prog << g;
        // The full transpiler at level 1 with default other arguments must leave as many gates as
        // the pass alone does.
        const std::vector<QGate> transpiled = Transpiler().transpile(prog, {}, {}, 1, {}).gate_operations();
        EXPECT_EQ(transpiled.size(), c.after.size());
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(transpiled, 2), reference_unitary(c.gates, 2)));
    }
}

TEST(OptimizationPassLevels, LevelsOneAndTwoOnMixedKinds)
{
    // Adjoint marks, controlled rotations, oracles on either qubit order,
    // three-qubit gates and barriers, as the shared gate reference draws them.
    for (uint64_t seed = 0; seed < 24; ++seed) {
        // Widths cycle from 2 to 5 qubits.
        const int n = 2 + static_cast<int>(seed % 4);
        SCOPED_TRACE(testing::Message() << "seed " << seed << " qubits " << n);
        std::mt19937_64 rng(11000 + seed);
        // Takes the shared reference menus for 40 gates and puts a barrier menu in front. Barriers
        // get a 1/12 share and no adjoint mark.
        RandomGateSpec spec = reference_gate_spec(n, 40);
        GateMenu barriers;
        barriers.share = 1.0 / 12;
        barriers.may_dagger = false;
        barriers.makers = {[](GateDraws& d) { return BARRIER({d.first()}); }};
        spec.menus.insert(spec.menus.begin(), barriers);
        const std::vector<QGate> gates = random_gate_list(spec, rng);
        for (const int l : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "level " << l);
            DAGQCircuit dag = built(gates);
            // Levels 1 and 2 run on the same input. Each must keep every barrier, never add gates,
            // and keep the unitary up to phase.
            OptimizationPass("post", 1).operate(dag, optimization_level(l));
            const std::vector<QGate> after = dag.gate_list();
            EXPECT_LE(after.size(), gates.size());
            EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                    [](const QGate& g) { return g.gate_type() == BARRIER_GATE; }),
                      std::count_if(gates.begin(), gates.end(),
                                    [](const QGate& g) { return g.gate_type() == BARRIER_GATE; }));
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, n), reference_unitary(gates, n), 1e-9));
        }
    }
}

TEST(OptimizationPassLevels, ProjectorsStayOutOfMergedRunsAndBlocks)
{
    // A projector amid one-qubit runs and inside a block of two-qubit gates:
    // merged into a U4 or an oracle it would be lost (or refused as not unitary).
    struct Case {
        GateType kind;
        Qubits qubits;
    };
    const std::vector<Case> cases = {
        {P0_GATE, {0}}, {P1_GATE, {0}}, {P0_GATE, {1}}, {P00_GATE, {0, 1}}, {P11_GATE, {1, 0}}};
    std::mt19937_64 rng(5150);
    for (const Case& c : cases) {
        const QGate projector(c.kind, c.qubits, GateParams{});
        // The projector appears twice: once inside a run of one-qubit gates, and once after the
        // block of two-qubit gates and the oracle.
        const std::vector<QGate> gates = {H(0),       T(0),      RY(1, 0.7), projector, S(0),
                                          RX(1, 0.3), CNOT(0, 1), CZ(1, 0),  QOracle({1}, random_unitary(2, rng)),
                                          CNOT(1, 0), H(1),       projector, X(0)};
        for (const int level : {1, 2}) {
            SCOPED_TRACE(testing::Message() << projector.name() << " on " << c.qubits[0] << ", level " << level);
            DAGQCircuit dag = built(gates);
            OptimizationPass("post", 1).operate(dag, optimization_level(level));
            const std::vector<QGate> after = dag.gate_list();
            // Both copies of the projector must survive at each level.
            EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                    [&](const QGate& g) { return g.gate_type() == c.kind; }),
                      2);
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, 2), reference_unitary(gates, 2), 1e-9));
        }
    }
    // A one-qubit oracle is a unitary like any other: it merges.
    DAGQCircuit dag = built({H(0), QOracle({0}, random_unitary(2, rng)), T(0)});
    OptimizationPass("pre", 1).operate(dag, optimization_level(1));
    EXPECT_EQ(names(dag), (std::vector<std::string>{"U4"}));
}

TEST(OptimizationPassLevels, OracleDecomposition)
{
    const OptimizationPass pass("pre", 1);
    std::mt19937_64 rng(4141);
    // The oracles cover both qubit orders, an adjoint mark, an identity matrix, and a one-qubit
    // oracle with a control.
    const std::vector<QGate> gates = {
        H(0),
        QOracle({0, 2}, random_unitary(4, rng)),
        QOracle({2, 1}, random_unitary(4, rng)), // stored with qubit 2 as the low bit
        QOracle({1, 0}, random_unitary(4, rng)).dagger(),
        CNOT(0, 1),
        QOracle({0, 1}, Mat::Identity(4, 4)),
        QOracle({1}, random_unitary(2, rng)).control(Qubits{2}),
        T(2)};
    DAGQCircuit dag = built(gates);
    pass.decompose_oracle(dag);
    const std::vector<QGate> after = dag.gate_list();
    // Afterwards no oracle may remain and no gate may span more than two qubits, including the
    // controlled one-qubit oracle.
    for (const QGate& g : after) {
        EXPECT_NE(g.gate_type(), ORACLE_GATE);
        EXPECT_LE(g.qubits_num(), 2u);
    }
    // Like level 1, the decomposition leaves no edges and renumbers the nodes from 0.
    EXPECT_TRUE(dag.edges().empty());
    const std::vector<int> ids = dag.nodes();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], static_cast<int>(i));
    EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, 3), reference_unitary(gates, 3), 1e-9));

    // Level 2 followed by the decomposition leaves U4 and at most three CZ per block.
    std::mt19937_64 rng2(4242);
    RandomCircuitSpec spec;
    spec.qubits = 3;
    spec.gates = 60;
    spec.two_qubit_share = 0.5;
    const std::vector<QGate> random = random_gates(spec, rng2);
    DAGQCircuit level2 = built(random);
    OptimizationPass("post", 1).operate(level2, optimization_level(2));
    pass.decompose_oracle(level2);
    // Only the unitary is checked for the level-2 output after decomposition.
    EXPECT_TRUE(equal_up_to_phase(reference_unitary(level2.gate_list(), 3), reference_unitary(random, 3), 1e-9));

    // A three-qubit oracle is refused and the DAG stays as it was.
    DAGQCircuit wide = built({H(0), X(0), QOracle({0, 1, 2}, random_unitary(8, rng))});
    try {
        pass.decompose_oracle(wide);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Expected a 4x4 matrix for target.");
    }
    // After the refusal, the names and the single edge are expected unchanged.
    EXPECT_EQ(names(wide), (std::vector<std::string>{"H", "X", "ORACLE"}));
    EXPECT_EQ(wide.edges().size(), 1u);
}

TEST(MatrixToU4, ReproducesRandomUnitariesWithPhase)
{
    std::mt19937_64 rng(808);
    // Besides random unitaries: -S has a determinant away from 1, rz(1e-9) is almost the identity,
    // and mat2(0, 1, -1, 0) is a real rotation.
    std::vector<Mat> cases = {pauli_x(), pauli_y(), hadamard(), -phase_s(), rz(1e-9), mat2(0, 1, -1, 0)};
    for (int i = 0; i < 20; ++i)
        cases.push_back(random_unitary(2, rng));
    for (const Mat& m : cases) {
        const QGate g = matrix_to_u4(3, Eigen::Matrix2cd(m));
        EXPECT_EQ(g.gate_type(), U4_GATE);
        EXPECT_EQ(g.target_qubits(), (Qubits{3}));
        const std::vector<double> p = g.parameters();
        // The U4 must reproduce the matrix exactly, phase included, within 1e-12.
        EXPECT_TRUE(ref_u4(p[0], p[1], p[2], p[3]).isApprox(m, 1e-12)) << m;
    }
}

} // namespace
} // namespace Tavrin3
