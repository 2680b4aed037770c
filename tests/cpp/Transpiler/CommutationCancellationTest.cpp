// Optimisation pass: commutation test and the cancellation of equal
// self-inverse gates across commuting neighbours, judged by the textbook
// unitary of the result.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Transpiler/DagTestSupport.h"
#include "Transpiler/OptimizationPass.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

TEST(CommutationCancellation, Keys)
{
    // The block key is the gate name, the number, the literal "qubit_wire" and the wire index,
    // joined with no separator: ("H", 5, 0) gives "H5qubit_wire0".
    EXPECT_EQ(block_index_map_key("H", 5, 0), "H5qubit_wire0");
    QGate cnot = CNOT(0, 1);
    // The cancellation key is the gate name, then each qubit prefixed with "q", then the two
    // integers after commas. CNOT on qubits 0 and 1 with (3, 1) gives "CNOTq0q1,3,1".
    EXPECT_EQ(cancellation_map_key(cnot, 0, 3, 1), "CNOTq0q1,3,1");
    QGate h = H(2);
    // A negative trailing integer is written as is, so (0, -1) for H on qubit 2 gives "Hq2,0,-1".
    EXPECT_EQ(cancellation_map_key(h, 0, 0, -1), "Hq2,0,-1");
}

TEST(CommutationCancellation, CommutationTest)
{
    // Each case pairs two gates with whether the pass is expected to report that they commute. The
    // matrix check below holds every expectation to the same answer.
    struct Case {
        const char* what;
        QGate a, b;
        bool commute;
    };
    const std::vector<Case> cases = {
        {"disjoint qubits", H(0), X(1), true},
        {"CNOT and CZ sharing one qubit", CNOT(0, 1), CZ(1, 2), false},
        {"CNOTs on the same pair, reversed", CNOT(0, 1), CNOT(1, 0), false},
        {"Z on the control", Z(0), CNOT(0, 1), true},
        {"X on the target", CNOT(0, 1), X(1), true},
        {"H on the control", H(0), CNOT(0, 1), false},
        {"X on the control", X(0), CNOT(0, 1), false},
        {"Z and RZ", Z(3), RZ(3, 0.7), true},
        {"X and Z commute up to a sign", X(0), Z(0), true},
        {"Z and a small X rotation", Z(0), RX(0, 1e-5), false},
        {"H and Z", H(0), Z(0), false},
        {"CZ is symmetric", CZ(0, 1), CZ(1, 0), true},
        {"T on the high qubit of CZ", CZ(2, 5), T(5), true},
        {"SWAP and CNOT", SWAP(0, 1), CNOT(0, 1), false},
    };
    // The node indices 0 and 1 are the two gates in circuit order, as built from the two-gate
    // list.
    const OptimizationPass pass("pre", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAGQCircuit dag = built({c.a, c.b});
        EXPECT_EQ(pass.check_commutation(dag, 0, 1, 0), c.commute);
        // Swapping the node arguments must not change the answer, so the check is expected to be
        // symmetric.
        EXPECT_EQ(pass.check_commutation(dag, 1, 0, 0), c.commute);
        // The reference agrees.
        const int n = width({c.a, c.b});
        const Mat ma = reference_operator(c.a, n), mb = reference_operator(c.b, n);
        // The matrix products are compared up to a global phase at 1e-9. That is why X and Z count
        // as commuting: XZ = -ZX differs only by the phase -1. Z against RX(1e-5) leaves a
        // difference of order 1e-5, well above the tolerance, so it counts as not commuting.
        EXPECT_EQ(equal_up_to_phase(ma * mb, mb * ma, 1e-9), c.commute);
    }
    // A three-qubit gate must make the check throw a runtime_error with exactly this message.
    // Reaching ADD_FAILURE means nothing was thrown.
    DAGQCircuit wide = built({TOFFOLI(0, 1, 2), X(2)});
    try {
        pass.check_commutation(wide, 0, 1, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OptimizationPass::check_commutation only supports single and double gate");
    }
}

TEST(CommutationCancellation, SmallCircuits)
{
    struct Case {
        const char* what;
        std::vector<QGate> gates;
        std::vector<std::string> after;
    };
    // The expected result lists each surviving gate as "name qubits" in circuit order. Only pairs
    // whose product is the identity disappear: RZ(0.4) twice is RZ(0.8), T T is S and S S is Z, so
    // all of these stay.
    const std::vector<Case> cases = {
        {"H H", {H(0), H(0)}, {}},
        {"H Z H stays", {H(0), Z(0), H(0)}, {"H 0", "Z 0", "H 0"}},
        {"CNOT pair across Z on the control", {CNOT(0, 1), Z(0), CNOT(0, 1)}, {"Z 0"}},
        {"CNOT pair across X on the target and T on the control",
         {CNOT(0, 1), X(1), T(0), CNOT(0, 1)}, {"X 1", "T 0"}},
        {"equal RZ stay", {RZ(0, 0.4), RZ(0, 0.4)}, {"RZ 0", "RZ 0"}},
        {"three CNOTs leave the first", {CNOT(0, 1), CNOT(0, 1), CNOT(0, 1)}, {"CNOT 0 1"}},
        {"T T is S, not the identity", {T(0), T(0)}, {"T 0", "T 0"}},
        {"S S is Z", {S(0), S(0)}, {"S 0", "S 0"}},
        {"P gates with other angles stay", {P(0, 0.3), P(0, -0.5)}, {"P 0", "P 0"}},
        {"SWAP pair", {SWAP(0, 1), SWAP(0, 1)}, {}},
        {"CZ pair across T on either qubit", {CZ(0, 1), T(1), S(0), CZ(0, 1)}, {"T 1", "S 0"}},
        {"a gate of another kind splits the group", {Z(0), U4(0, 0.1, 0, 0, 0), Z(0)},
         {"Z 0", "U4 0", "Z 0"}},
        {"neighbour commutation is not transitive", {X(0), Z(0), RZ(0, 0.3), Z(0), X(0)},
         {"X 0", "Z 0", "RZ 0", "Z 0", "X 0"}},
        {"Z pair across RZ", {Z(0), RZ(0, 0.3), Z(0)}, {"RZ 0"}},
        {"a small rotation does not commute", {Z(0), RX(0, 1e-5), Z(0)}, {"Z 0", "RX 0", "Z 0"}},
    };
    const OptimizationPass pass("pre", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAGQCircuit dag = built(c.gates);
        const bool removed = pass.commutation_cancel(dag);
        // The returned flag must be true exactly when the gate list got shorter.
        EXPECT_EQ(removed, c.after.size() != c.gates.size());
        EXPECT_EQ(names_and_qubits(dag), c.after);
        const int n = width(c.gates);
        // Whatever is removed, the remaining gates must have the same unitary as the input, up to
        // a global phase, within 1e-12.
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(dag.gate_list(), n), reference_unitary(c.gates, n), 1e-12));
    }
}

// Both cases hold a cancellable H(3) pair, yet the pass must throw and leave the gate count
// unchanged.
TEST(CommutationCancellation, FailuresLeaveTheDagUnchanged)
{
    const OptimizationPass pass("pre", 1);
    struct Case {
        std::vector<QGate> gates;
        const char* message;
    };
    // In the second case an H(0) shares a qubit with the Toffoli, and the expected message then
    // comes from check_commutation instead of commutation_cancel.
    const std::vector<Case> cases = {
        {{H(3), H(3), TOFFOLI(0, 1, 2)}, "commutation_cancel: only support 1q_gate and 2q_gate"},
        {{H(3), H(3), H(0), TOFFOLI(0, 1, 2)},
         "OptimizationPass::check_commutation only supports single and double gate"},
    };
    for (const Case& c : cases) {
        DAGQCircuit dag = built(c.gates);
        try {
            pass.commutation_cancel(dag);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The count after the throw must equal the input count. So nothing may be removed before
        // the error, not even the H(3) pair.
        EXPECT_EQ(dag.get_num_gates(), c.gates.size());
    }
}

TEST(CommutationCancellation, RandomCircuitsKeepTheirUnitary)
{
    const OptimizationPass pass("pre", 1);
    size_t removed_total = 0;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        RandomCircuitSpec spec;
        // Seed 7 gives 2 + 3 = 5 qubits, 20 + 2 * 10 = 40 gates and tiny angles (7 % 3 == 1).
        // Seeds with seed % 3 != 1 use Clifford+T gates instead.
        spec.qubits = 2 + static_cast<int>(seed % 4);
        spec.gates = 20 + static_cast<int>(seed % 5) * 10;
        spec.tiny_angles = seed % 3 == 1;
        spec.clifford_t = seed % 3 != 1;
        spec.adjacent_repeats = true;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " qubits " << spec.qubits);
        std::mt19937_64 rng(7300 + seed);
        const std::vector<QGate> gates = random_gates(spec, rng);
        DAGQCircuit dag = built(gates);
        // The pass is repeated until it reports no removal. The loop ends because a true result
        // means the finite gate list shrank, as the SmallCircuits test requires.
        while (pass.commutation_cancel(dag)) {
        }
        const std::vector<QGate> after = dag.gate_list();
        EXPECT_LE(after.size(), gates.size());
        removed_total += gates.size() - after.size();
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, spec.qubits),
                                      reference_unitary(gates, spec.qubits), 1e-9));
    }
    // Across all 40 seeds at least one gate must go, so the unitary checks are not comparing
    // untouched circuits. Adjacent repeats make cancellable pairs likely.
    EXPECT_GT(removed_total, 0u);
}

} // namespace
} // namespace Tavrin3
