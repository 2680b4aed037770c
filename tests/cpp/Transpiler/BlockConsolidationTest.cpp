// Optimisation pass, level 2: two-qubit blocks become their unitary. Judged
// by the textbook unitary of the result, by the absence of blocks left to
// consolidate, and by the threaded path agreeing with block-by-block work.

#include <algorithm>
#include <complex>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/LU>
#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Transpiler/DagTestSupport.h"
#include "Transpiler/OptimizationPass.h"
#include "Utils/ParallelFor.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

size_t two_qubit_count(const std::vector<QGate>& gates)
{
    return static_cast<size_t>(
        std::count_if(gates.begin(), gates.end(), [](const QGate& g) { return g.qubits_num() == 2; }));
}

/// No block of the DAG holds two or more two-qubit gates.
void expect_fully_consolidated(const DAGQCircuit& dag)
{
    for (const Block2q& b : dag.collect_2q_blocks()) {
        size_t two = 0;
        for (const size_t k : b.nodes)
            two += dag.node_slots[k]->gate.qubits_num() == 2 ? 1 : 0;
        EXPECT_LT(two, 2u) << "block seeded at node " << b.nodes.front();
    }
}

TEST(BlockConsolidation, SmallBlocks)
{
    Mat swap = Mat::Zero(4, 4);
    swap(0, 0) = swap(3, 3) = swap(1, 2) = swap(2, 1) = 1;
    struct Case {
        const char* what;
        std::vector<QGate> gates;
        std::vector<std::string> kinds; ///< names of the remaining gates
    };
    const std::vector<Case> cases = {
        {"CZ CZ vanishes", {CZ(0, 1), CZ(0, 1)}, {}},
        {"T on the control between CNOTs becomes one U4", {CNOT(0, 1), T(0), CNOT(0, 1)}, {"U4"}},
        {"three CNOTs make a SWAP oracle", {CNOT(0, 1), CNOT(1, 0), CNOT(0, 1)}, {"ORACLE"}},
        {"one two-qubit gate stays", {H(0), CNOT(0, 1), X(1), Y(0)}, {"H", "CNOT", "X", "Y"}},
        {"measurement splits the block", {CNOT(0, 1), QGate(MEASURE_GATE, Qubits{1}, GateParams{0}), CNOT(0, 1)},
         {"CNOT", "Measure", "CNOT"}},
        {"local gates on both sides join", {H(1), CNOT(1, 2), RZ(2, 0.3), CNOT(1, 2), H(1)}, {"ORACLE"}},
        {"product of two local gates", {CNOT(0, 1), X(0), Y(1), CNOT(0, 1)}, {"U4", "U4"}},
    };
    const OptimizationPass pass("post", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAGQCircuit dag = built(c.gates);
        pass.operate(dag, optimization_level(2));
        std::vector<std::string> kinds;
        for (const QGate& g : dag.gate_list())
            kinds.push_back(g.name());
        EXPECT_EQ(kinds, c.kinds);
        const int n = width(c.gates);
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(dag.gate_list(), n), reference_unitary(c.gates, n), 1e-12));
        expect_fully_consolidated(dag);
    }

    DAGQCircuit three = built({CNOT(0, 1), CNOT(1, 0), CNOT(0, 1)});
    ASSERT_TRUE(pass.unitary_synthesis(three));
    const QGate oracle = three.gate_list().at(0);
    EXPECT_EQ(oracle.target_qubits(), (Qubits{0, 1}));
    EXPECT_TRUE(equal_up_to_phase(oracle.oracle_matrix(), swap, 1e-12));
    EXPECT_EQ(three.nodes(), (std::vector<int>{0}));

    DAGQCircuit t_block = built({CNOT(0, 1), T(0), CNOT(0, 1)});
    pass.unitary_synthesis(t_block);
    const std::vector<double> p = t_block.gate_list().at(0).parameters();
    EXPECT_EQ(t_block.gate_list().at(0).target_qubits(), (Qubits{0}));
    EXPECT_TRUE(equal_up_to_phase(ref_u4(p[0], p[1], p[2], p[3]), phase_t(), 1e-12));
}

TEST(BlockConsolidation, NothingToDoLeavesTheDagUntouched)
{
    const OptimizationPass pass("pre", 1);
    DAGQCircuit dag = built({H(0), CNOT(0, 1), CNOT(1, 2), X(2)});
    const auto edges = dag.edges();
    EXPECT_FALSE(pass.unitary_synthesis(dag));
    EXPECT_EQ(dag.edges(), edges);
    EXPECT_EQ(dag.get_num_gates(), 4u);
}

TEST(BlockConsolidation, PreAndPostPassesAndTheLayoutFlag)
{
    // "pre" works on the edges as they are: without edges there is no block.
    DAGQCircuit pre = built({CZ(0, 1), CZ(0, 1)}, false);
    OptimizationPass("pre", 1).operate(pre, optimization_level(2));
    EXPECT_EQ(pre.get_num_gates(), 2u);

    DAGQCircuit post = built({CZ(0, 1), CZ(0, 1)}, false);
    OptimizationPass("post", 1).operate(post, optimization_level(2));
    EXPECT_EQ(post.get_num_gates(), 0u);

    DAGQCircuit skipped = built({CZ(0, 1), CZ(0, 1)}, false);
    skipped.layout_set = true;
    OptimizationPass("post", 1).operate(skipped, optimization_level(2));
    EXPECT_EQ(skipped.get_num_gates(), 2u);
}

TEST(BlockConsolidation, PostPassSkipsOnlyAnUnchangedSettledDag)
{
    // "pre" then "post" at level 2, with an edit before and one between them:
    // the post pass may skip its round only when the last round found nothing
    // on edges made by build and nothing has changed since.
    using Edit = std::function<void(DAGQCircuit&)>;
    struct Case {
        const char* what;
        std::vector<QGate> gates;
        bool edges;
        Edit before_pre;
        Edit between;
        size_t after_pre;
        size_t after_post;
    };
    const Edit nothing = [](DAGQCircuit&) {};
    // The CNOT on (1, 2) keeps the two CZs in blocks of their own.
    const std::vector<QGate> apart = {CZ(0, 1), CNOT(1, 2), CZ(0, 1)};
    const std::vector<Case> cases = {
        {"nothing to replace, nothing changed", apart, true, nothing, nothing, 3, 3},
        {"pre saw no edges", {CZ(0, 1), CZ(0, 1)}, false, nothing, nothing, 2, 0},
        {"pre saw an edge removed", {CZ(0, 1), CZ(0, 1)}, true, [](DAGQCircuit& dag) { dag.remove_edge(0, 1); },
         nothing, 2, 0},
        {"gate appended after pre", apart, true, nothing, [](DAGQCircuit& dag) { dag.append_node(CZ(0, 1)); },
         3, 2},
        {"node removed after pre", apart, true, nothing, [](DAGQCircuit& dag) { dag.remove_vertex(size_t(1)); },
         3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DAGQCircuit dag = built(c.gates, c.edges);
        c.before_pre(dag);
        OptimizationPass("pre", 1).operate(dag, optimization_level(2));
        ASSERT_EQ(dag.get_num_gates(), c.after_pre);
        c.between(dag);
        OptimizationPass("post", 1).operate(dag, optimization_level(2));
        EXPECT_EQ(dag.get_num_gates(), c.after_post);
        expect_fully_consolidated(dag);
    }
}

TEST(BlockConsolidation, RandomCircuitsKeepTheirUnitary)
{
    const OptimizationPass pass("post", 1);
    for (uint64_t seed = 0; seed < 40; ++seed) {
        RandomCircuitSpec spec;
        spec.qubits = 2 + static_cast<int>(seed % 4);
        spec.gates = 25 + static_cast<int>(seed % 4) * 15;
        spec.two_qubit_share = 0.45;
        spec.tiny_angles = seed % 3 == 1;
        spec.clifford_t = seed % 3 == 2;
        spec.adjacent_repeats = seed % 2 == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << " qubits " << spec.qubits);
        std::mt19937_64 rng(60606 + seed);
        const std::vector<QGate> gates = random_gates(spec, rng);
        DAGQCircuit dag = built(gates, false);
        pass.operate(dag, optimization_level(2));
        const std::vector<QGate> after = dag.gate_list();
        EXPECT_LE(after.size(), gates.size());
        EXPECT_LE(two_qubit_count(after), two_qubit_count(gates));
        EXPECT_EQ(dag.nodes().size(), dag.next_index);
        expect_fully_consolidated(dag);
        // Factors within the identity test (about 3e-6) are dropped, hence
        // the looser bound with tiny angles.
        const double tol = spec.tiny_angles ? 1e-5 : 1e-9;
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, spec.qubits),
                                      reference_unitary(gates, spec.qubits), tol));
    }
}

TEST(BlockConsolidation, NearProductBlocksAreNeverReplacedByAnotherUnitary)
{
    // Local gates around a tiny entangler: the block is a product only to
    // within the entangler's angle, which the product test may accept.
    const OptimizationPass pass("post", 1);
    std::mt19937_64 rng(2024);
    auto random_u4 = [&rng](uint64_t q) {
        const std::vector<double> p = random_angles(4, rng);
        return U4(q, p[0], p[1], p[2], p[3]);
    };
    for (const double eps : {1e-12, 1e-10, 3e-9, 1e-8, 1e-7, 5e-7, 2e-6, 1e-5}) {
        for (int rep = 0; rep < 6; ++rep) {
            SCOPED_TRACE(testing::Message() << "eps " << eps << " rep " << rep);
            const std::vector<QGate> gates = {random_u4(0), rep % 2 ? X(1) : random_u4(1),
                                              CNOT(0, 1),   RZ(1, eps),
                                              CNOT(0, 1),   random_u4(0),
                                              rep % 3 ? Y(1) : H(1)};
            DAGQCircuit dag = built(gates);
            pass.operate(dag, optimization_level(2));
            const Mat want = reference_unitary(gates, 2);
            const Mat got = reference_unitary(dag.gate_list(), 2);
            // Factors replace the block only when they reproduce it to 1e-9;
            // a factor with the wrong sign would be off by order one.
            EXPECT_TRUE(equal_up_to_phase(got, want, 1e-8)) << "kept " << dag.get_num_gates() << " gates";
        }
    }
}

TEST(BlockConsolidation, TensorProductHelpers)
{
    std::mt19937_64 rng(31337);
    std::vector<std::pair<Mat, Mat>> factors = {{pauli_x(), pauli_y()}, {mat2(0, 1, -1, 0), hadamard()},
                                                {pauli_i(), pauli_x()}, {rz(1e-7), rx(2.0)}};
    for (int i = 0; i < 20; ++i)
        factors.emplace_back(random_unitary(2, rng), random_unitary(2, rng));
    for (const auto& [high, low] : factors) {
        const Eigen::Matrix4cd u = kron(high, low);
        EXPECT_TRUE(is_tensor_product(u));
        Eigen::Matrix2cd a, b;
        decomposeTensorProduct(u, a, b);
        EXPECT_TRUE(Mat(kron(a, b)).isApprox(Mat(u), 1e-12));
        EXPECT_NEAR(std::abs(b.determinant() - 1.0), 0.0, 1e-12);
    }
    Mat cnot = Mat::Identity(4, 4);
    cnot(1, 1) = cnot(3, 3) = 0;
    cnot(1, 3) = cnot(3, 1) = 1;
    EXPECT_FALSE(is_tensor_product(Eigen::Matrix4cd(cnot)));
    EXPECT_FALSE(is_tensor_product(Eigen::Matrix4cd(random_unitary(4, rng))));
}

TEST(BlockConsolidation, TensorProductThresholdOnEntanglingPower)
{
    // exp(-i e/2 Z(x)Z) between local unitaries: the block's second operator
    // Schmidt coefficient is 2 sin(e/2), about e, whatever the local factors;
    // only below 1e-6 is the block a product. The cases around the threshold
    // and far from it fix the answer of the test whichever way it reaches it.
    std::mt19937_64 rng(4242);
    const std::vector<std::pair<double, bool>> cases = {
        {0.0, true}, {3e-7, true}, {9e-7, true}, {1.1e-6, false}, {2.5e-6, false}, {1e-5, false}, {0.3, false}};
    for (const auto& [angle, product] : cases) {
        for (int rep = 0; rep < 4; ++rep) {
            Eigen::Matrix4cd zz = Eigen::Matrix4cd::Zero();
            for (int k = 0; k < 4; ++k)
                zz(k, k) = std::polar(1.0, (k == 0 || k == 3 ? -angle : angle) / 2);
            const Eigen::Matrix4cd before = kron(random_unitary(2, rng), random_unitary(2, rng));
            const Eigen::Matrix4cd after = kron(random_unitary(2, rng), random_unitary(2, rng));
            EXPECT_EQ(is_tensor_product(after * zz * before), product) << "angle " << angle;
        }
    }
}

TEST(BlockConsolidation, BlockTaskLeavesNonUnitaryAndSmallBlocksAlone)
{
    DAGQCircuit dag = built({CNOT(0, 1), QGate(MEASURE_GATE, Qubits{0}, GateParams{0}), CNOT(0, 1), H(2)});
    std::vector<QCircuit> results(3);
    std::vector<uint8_t> changed(3, 0);
    task(dag, Block2q{{0, 1}, {0, 1, 2}}, 0, results, changed);
    task(dag, Block2q{{0, 1}, {0}}, 1, results, changed);
    EXPECT_EQ(changed, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(results[0].gate_operations(false).empty());

    DAGQCircuit off = built({CNOT(0, 1), H(2), CNOT(0, 1)});
    try {
        task(off, Block2q{{0, 1}, {0, 1, 2}}, 2, results, changed);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unitary_synthesis error");
    }
}

/// n separate blocks, each CNOT, a local gate, CNOT on alternating pairs; the
/// local gates cycle through kinds that give oracles, U4 gates and nothing.
std::vector<QGate> many_blocks(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> ang(-M_PI, M_PI);
    std::vector<QGate> gates;
    for (size_t k = 0; k < n; ++k) {
        const uint64_t lo = k % 2, hi = lo + 1;
        gates.push_back(CNOT(lo, hi));
        switch (k % 4) {
        case 0: gates.push_back(RY(hi, ang(rng))); break;
        case 1: gates.push_back(RZ(lo, ang(rng))); break; // on the control: a product
        case 2: gates.push_back(Z(lo)); break;
        default: {
            const std::vector<double> p = random_angles(4, rng);
            gates.push_back(U4(hi, p[0], p[1], p[2], p[3]));
            break;
        }
        }
        gates.push_back(CNOT(lo, hi));
    }
    return gates;
}

std::string describe(const QGate& g)
{
    std::string s = g.name();
    for (const uint64_t q : g.qubits())
        s += " q" + std::to_string(q);
    for (const double p : g.parameters())
        s += " " + std::to_string(p);
    return s;
}

TEST(BlockConsolidation, FourThreadSplitAgreesWithBlockByBlockWork)
{
    const OptimizationPass pass("pre", 1);
    for (const size_t n : {999u, 1000u, 1003u}) {
        SCOPED_TRACE(testing::Message() << n << " blocks");
        const std::vector<QGate> gates = many_blocks(n, 400 + n);
        DAGQCircuit dag = built(gates);
        ASSERT_EQ(dag.collect_2q_blocks().size(), n);
        ASSERT_TRUE(pass.unitary_synthesis(dag));
        const std::vector<QGate> after = dag.gate_list();

        // The same blocks, one at a time, on the serial path.
        std::vector<QGate> expected;
        for (size_t k = 0; k < n; ++k) {
            DAGQCircuit one = built({gates[3 * k], gates[3 * k + 1], gates[3 * k + 2]});
            ASSERT_TRUE(pass.unitary_synthesis(one));
            for (const QGate& g : one.gate_list())
                expected.push_back(g);
        }
        ASSERT_EQ(after.size(), expected.size());
        for (size_t i = 0; i < after.size(); ++i) {
            ASSERT_EQ(describe(after[i]), describe(expected[i])) << "gate " << i;
            ASSERT_EQ(after[i].oracle_matrix(), expected[i].oracle_matrix()) << "gate " << i;
        }
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, 3), reference_unitary(gates, 3), 1e-9));
    }
}

TEST(BlockConsolidation, FailureInAWorkerReachesTheCallerAndChangesNothing)
{
    std::vector<QGate> gates = many_blocks(1200, 99);
    gates[3 * 700 + 1] = QGate(GATE_NOP, Qubits{gates[3 * 700 + 1].qubits()[0]}, GateParams{});
    DAGQCircuit dag = built(gates);
    const size_t before = dag.get_num_gates();
    EXPECT_THROW(OptimizationPass("pre", 1).unitary_synthesis(dag), std::runtime_error);
    EXPECT_EQ(dag.get_num_gates(), before);
    EXPECT_EQ(dag.gate_list()[3 * 700 + 1].gate_type(), GATE_NOP);
}

TEST(BlockConsolidation, RefusedThreadStartPartWayLeavesTheWorkToTheOthers)
{
    // Only one worker thread may start: the caller and that thread share the
    // blocks, and a failure still reaches the caller after both joined.
    struct OneStart {
        OneStart() { ParallelDetail::set_thread_start_limit(1); }
        ~OneStart() { ParallelDetail::set_thread_start_limit(~size_t(0)); }
    };
    const OptimizationPass pass("pre", 1);
    const std::vector<QGate> gates = many_blocks(1003, 5);
    DAGQCircuit free_dag = built(gates);
    ASSERT_TRUE(pass.unitary_synthesis(free_dag));
    std::vector<QGate> failing = gates;
    failing[3 * 900 + 1] = QGate(GATE_NOP, Qubits{failing[3 * 900 + 1].qubits()[0]}, GateParams{});

    const OneStart limit;
    DAGQCircuit dag = built(gates);
    ASSERT_TRUE(pass.unitary_synthesis(dag));
    const std::vector<QGate> got = dag.gate_list(), want = free_dag.gate_list();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(describe(got[i]), describe(want[i])) << "gate " << i;

    DAGQCircuit bad = built(failing);
    EXPECT_THROW(pass.unitary_synthesis(bad), std::runtime_error);
    EXPECT_EQ(bad.get_num_gates(), failing.size());
}

} // namespace
} // namespace Tavrin3
