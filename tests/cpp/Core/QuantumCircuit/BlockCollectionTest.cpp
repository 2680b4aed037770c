/*
 * Tests the block-collection routines: the local state-vector simulator apply_gates_locally and
 * its qubit-to-position map, block_gate, group_gate_blocks, collect_block_gates, the matching
 * QProg methods, and gate_local_matrix. Dense reference operators come from embedding each gate's
 * full matrix over n qubits and multiplying the gates in list order. Random gate lists use fixed
 * seeds and fixed one- and two-qubit menus, so every run draws the same gates. Results are checked
 * by matrix equality up to a tolerance, by exact exception messages, or by the rules
 * group_gate_blocks must keep.
 */
#include "Core/QuantumCircuit/BlockCollection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"

namespace Tavrin3 {
namespace {

using TestSupport::cd;
using TestSupport::DaggerCoin;
using TestSupport::GateDraws;
using TestSupport::GateMenu;
using TestSupport::Mat;
using TestSupport::RandomGateSpec;

// Full operator of a gate over n qubits: its complete matrix in library order
// acts with bit j on the j-th smallest of its qubits.
Mat full_operator(const QGate& gate, int n)
{
    // The qubits are sorted and duplicates removed, so embed receives ascending, distinct
    // positions, which gives the bit order described above.
    Qubits q = gate.qubits();
    std::sort(q.begin(), q.end());
    q.erase(std::unique(q.begin(), q.end()), q.end());
    return TestSupport::embed(gate.matrix(true), q, n);
}

Mat product(const std::vector<QGate>& gates, int n)
{
    // The product starts from the identity on 2^n amplitudes; for example, n = 6 gives a 64 by 64
    // matrix.
    Mat u = Mat::Identity(1 << n, 1 << n);
    // Each later gate multiplies on the left, so the first gate in the list acts first: the list
    // [A, B] yields B * A.
    for (const auto& g : gates)
        u = full_operator(g, n) * u;
    return u;
}

// Every gate once, and the concatenated block order meets every qubit's gates
// in their given order; every block within `limit` qubits.
void expect_valid_blocks(const std::vector<Qubits>& gates, const std::vector<std::vector<size_t>>& blocks,
                         size_t limit)
{
    // at[g] holds gate g's position in the concatenated block order, and -1 marks a gate not yet
    // placed.
    std::vector<int> at(gates.size(), -1);
    int next = 0;
    for (const auto& block : blocks) {
        // The width check counts distinct qubits across the whole block, so two gates on the same
        // qubit count it once.
        std::set<uint64_t> qubits;
        for (auto g : block) {
            ASSERT_LT(g, gates.size());
            ASSERT_EQ(at[g], -1) << "gate " << g << " placed twice";
            at[g] = next++;
            qubits.insert(gates[g].begin(), gates[g].end());
        }
        EXPECT_LE(qubits.size(), limit);
    }
    for (size_t g = 0; g < gates.size(); ++g)
        ASSERT_NE(at[g], -1) << "gate " << g << " dropped";
    // last maps each qubit to the block-order position of the latest gate on it in input order.
    // Example: for gates {0,1} then {1} at positions 0 and 1, qubit 1 records 0, and 0 < 1 passes.
    std::map<uint64_t, int> last;
    for (size_t g = 0; g < gates.size(); ++g)
        for (auto q : gates[g]) {
            auto it = last.find(q);
            if (it != last.end()) {
                EXPECT_LT(it->second, at[g]) << "qubit " << q << " out of order at gate " << g;
            }
            last[q] = at[g];
        }
}

// `count` gates on qubits 0 .. qubits-1, half of them on one qubit (H,
// adjoint T, RY, U3), half on two (CNOT, CZ, RZX, CRY, adjoint CU).
std::vector<QGate> random_gates(std::mt19937_64& rng, int qubits, int count)
{
    RandomGateSpec spec;
    spec.qubits = qubits;
    spec.gates = count;
    spec.dagger = DaggerCoin::None;
    GateMenu one, two;
    // Each menu gets half of the draws, so about half the gates are one-qubit and half are
    // two-qubit.
    one.share = two.share = 0.5;
    one.makers = {
        [](GateDraws& d) { return H(d.first()); },
        [](GateDraws& d) { return T(d.first()).dagger(); },
        [](GateDraws& d) { return RY(d.first(), d.angle()); },
        [](GateDraws& d) {
            const auto t = d.angles(3);
            return U3(d.first(), t[0], t[1], t[2]);
        },
    };
    two.min_qubits = 2;
    two.second_qubit_first = true;
    two.makers = {
        [](GateDraws& d) { return CNOT(d.first(), d.second()); },
        [](GateDraws& d) { return CZ(d.first(), d.second()); },
        [](GateDraws& d) { return RZX(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) { return CRY(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) {
            const auto t = d.angles(4);
            return CU(d.first(), d.second(), t[0], t[1], t[2], t[3]).dagger();
        },
    };
    spec.menus = {one, two};
    return TestSupport::random_gate_list(spec, rng);
}

std::vector<Qubits> qubits_of(const std::vector<QGate>& gates)
{
    std::vector<Qubits> out;
    for (const QGate& g : gates)
        out.push_back(g.qubits());
    return out;
}

TEST(LocalGates, BasisCasesAndPositions)
{
    std::vector<cd> amps{1, 0};
    LocalPositions positions{{5, 0}};
    // X on qubit 5, which the map puts at position 0, flips {1, 0} to {0, 1}.
    apply_gates_locally(amps, {X(5)}, {5}, positions);
    EXPECT_EQ(amps, (std::vector<cd>{0, 1}));

    std::vector<cd> four{0, 0, 1, 0};
    try {
        // A four-amplitude vector with one listed qubit is refused because the size must be 2^1.
        // The exact message is checked.
        apply_gates_locally(four, {X(5)}, {5}, positions);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "init_state.size() != std::pow(2, qubits.size())");
    }

    // Control 3 sits at position 1: indices 2 and 3 exchange.
    LocalPositions two{{1, 0}, {3, 1}};
    std::vector<cd> v{1, 2, 3, 4};
    // The control, qubit 3, is bit 1 and the target, qubit 1, is bit 0, so amplitudes 2 and 3
    // (control set) swap: {1,2,3,4} becomes {1,2,4,3}.
    apply_gates_locally(v, {CNOT(3, 1)}, {1, 3}, two);
    EXPECT_EQ(v, (std::vector<cd>{1, 2, 4, 3}));
    // CZ negates only index 3, where both bits are set, so the value 3 there becomes -3.
    apply_gates_locally(v, {CZ(3, 1)}, {1, 3}, two);
    EXPECT_EQ(v, (std::vector<cd>{1, 2, 4, -3.0}));

    // A qubit missing from the map acts on position 0 and joins the map.
    std::vector<cd> w{1, 0, 0, 0};
    // X(9) acts on bit 0 and moves the amplitude from index 0 to index 1. It then reads back
    // position 0 from the map.
    apply_gates_locally(w, {X(9)}, {1, 3}, two);
    EXPECT_EQ(w, (std::vector<cd>{0, 1, 0, 0}));
    EXPECT_EQ(two.at(9), 0);

    // Both gates touch three qubits: a Toffoli, and an X with two added controls. Both are refused
    // even though only two qubits are listed.
    for (const QGate& wide : {TOFFOLI(0, 1, 3), X(3).control({0, 1})}) {
        std::vector<cd> s(4, 0);
        s[0] = 1;
        try {
            apply_gates_locally(s, {wide}, {1, 3}, two);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "get_circuit_state not support circuits with more than two qubits");
        }
    }
}

TEST(LocalGates, PositionOutsideTheVectorIsRefused)
{
    std::vector<cd> amps{1, 0};
    LocalPositions positions{{2, 3}};
    // Position 3 lies outside a two-amplitude vector. The call throws and the amplitudes must stay
    // unchanged.
    EXPECT_THROW(apply_gates_locally(amps, {X(2)}, {2}, positions), std::runtime_error);
    EXPECT_EQ(amps, (std::vector<cd>{1, 0}));
}

TEST(BlockGate, OneQubitBlocksAreU4WithTheirExactMatrix)
{
    struct Case {
        QGate gate;
        GateParams params;
    };
    // Each case pairs a gate with the four U4 parameters expected from block_gate. They are
    // checked to 1e-12, together with the full matrix.
    const std::vector<Case> cases = {
        {H(4), {M_PI / 2, 0, M_PI / 2, M_PI}},
        {X(4), {M_PI / 2, -M_PI, M_PI, 0}},
        {T(4), {M_PI / 8, 0, 0, M_PI / 4}},
    };
    for (const auto& c : cases) {
        Qubits q{4};
        const QGate u4 = block_gate({c.gate}, q);
        EXPECT_EQ(u4.gate_type(), U4_GATE);
        EXPECT_EQ(u4.target_qubits(), Qubits{4});
        ASSERT_EQ(u4.parameters().size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(u4.parameters()[i], c.params[i], 1e-12) << c.gate.name() << " " << i;
        EXPECT_TRUE(u4.matrix(true).isApprox(c.gate.matrix(true), 1e-12)) << c.gate.name();
    }
    std::mt19937_64 rng(11);
    // Twenty random three-gate lists on qubit 0 must fold into one U4 whose matrix equals the
    // ordered product of the gates.
    for (int i = 0; i < 20; ++i) {
        const std::vector<QGate> gates = random_gates(rng, 1, 3);
        Qubits q{0};
        const QGate u4 = block_gate(gates, q);
        EXPECT_TRUE(u4.matrix(true).isApprox(product(gates, 1), 1e-10)) << i;
    }
}

TEST(BlockGate, WiderBlocksAreOraclesInLibraryOrder)
{
    Qubits q{3, 1};
    const QGate oracle = block_gate({CNOT(3, 1), H(1)}, q);
    // block_gate sorts the qubit vector it is given in place: {3, 1} comes back as {1, 3}.
    EXPECT_EQ(q, (Qubits{1, 3}));
    EXPECT_EQ(oracle.gate_type(), ORACLE_GATE);
    EXPECT_EQ(oracle.target_qubits(), (Qubits{1, 3}));
    // Qubit 1 is bit 0 of the library order.
    const Mat expected = TestSupport::embed(TestSupport::hadamard(), {0}, 2) *
                         TestSupport::embed_controlled(TestSupport::pauli_x(), {0}, {1}, 2);
    // Read right to left, the expected matrix is first CNOT with control bit 1 (qubit 3) and
    // target bit 0 (qubit 1), then H on bit 0.
    EXPECT_TRUE(oracle.matrix(true).isApprox(expected, 1e-12));

    Qubits pair{0, 1};
    // An empty gate list over two qubits yields the 4 by 4 identity.
    EXPECT_TRUE(block_gate({}, pair).matrix(true).isApprox(Mat::Identity(4, 4)));

    Qubits p0{0, 1};
    EXPECT_THROW(
        {
            try {
                // P0 is not unitary, so the two-qubit oracle path throws. The catch checks the
                // message and rethrows, so that EXPECT_THROW still sees the exception type.
                block_gate({QGate(P0_GATE, {0}, {})}, p0);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Non-unitary matrix for QOracle-gate.");
                throw;
            }
        },
        std::invalid_argument);
    Qubits single{0};
    // The same P0 over a single qubit goes the U4 route and is not refused.
    EXPECT_EQ(block_gate({QGate(P0_GATE, {0}, {})}, single).gate_type(), U4_GATE);

    Qubits twice{2, 2};
    // Stderr is captured because the duplicate-qubit refusal also writes a log line, and that line
    // is compared exactly.
    testing::internal::CaptureStderr();
    try {
        block_gate({H(2)}, twice);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the QOracle qubit_vector has duplicate members");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QGate.h 473 Oracle the QOracle qubit_vector has duplicate members\n");
}

TEST(BlockGrouping, DocumentedShapes)
{
    // Six disjoint H gates with n = 4: qubits 0-3, then 4-5.
    std::vector<Qubits> hs;
    for (uint64_t q = 0; q < 6; ++q)
        hs.push_back({q});
    EXPECT_EQ(group_gate_blocks(hs, 4), (std::vector<std::vector<size_t>>{{0, 1, 2, 3}, {4, 5}}));

    // Three gates on one qubit form a single block.
    EXPECT_EQ(group_gate_blocks({{3}, {3}, {3}}, 4), (std::vector<std::vector<size_t>>{{0, 1, 2}}));
    // A two-qubit gate followed by a gate on one of its qubits stays in one block.
    EXPECT_EQ(group_gate_blocks({{0, 1}, {1}}, 4), (std::vector<std::vector<size_t>>{{0, 1}}));
    EXPECT_TRUE(group_gate_blocks({}, 4).empty());
}

TEST(BlockGrouping, MutuallyWaitingBlocksAreSplitNotDropped)
{
    // This order makes the grouping put (2, 4) and (1, 5) in one block while
    // another block must run between them.
    const std::vector<Qubits> gates = {{1, 2}, {1}, {7, 0}, {1, 6}, {2, 4}, {2, 6},
                                       {4},    {4}, {0, 1}, {4},    {1, 5}};
    // Only the rules are checked here, not a particular split: every gate is placed once,
    // per-qubit order holds, and each block has at most 4 qubits.
    expect_valid_blocks(gates, group_gate_blocks(gates, 4), 4);
}

TEST(BlockGrouping, RandomGateListsKeepEveryGateInOrder)
{
    std::mt19937_64 rng(2024);
    for (int trial = 0; trial < 300; ++trial) {
        // rng() % 10 gives 0 to 9, so each trial uses 2 to 11 qubits and 1 to 80 gates.
        const int qubits = 2 + static_cast<int>(rng() % 10);
        const auto gates = qubits_of(random_gates(rng, qubits, 1 + static_cast<int>(rng() % 80)));
        for (int32_t n : {2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << " n " << n);
            expect_valid_blocks(gates, group_gate_blocks(gates, n), static_cast<size_t>(n));
            // The loop stops at the first failure, so one bad grouping does not flood the output
            // across the remaining trials.
            if (testing::Test::HasFailure())
                return;
        }
    }
}

TEST(BlockCollection, BlockGatesKeepTheUnitary)
{
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 12; ++trial) {
        const int n = 6;
        std::vector<QGate> gates = random_gates(rng, n, 40);
        const std::size_t drawn = gates.size();
        // The appended BARRIER and ECHO must add nothing to the blocks' unitary, because the
        // blocks are later compared with the drawn gates alone.
        gates.push_back(BARRIER({0, 1, 2}));
        gates.push_back(ECHO(4));
        const auto blocks = collect_block_gates(gates, 4);
        // With 40 gates on 6 qubits and blocks of up to 4 qubits, fewer blocks than drawn gates
        // means at least some gates were merged.
        EXPECT_LT(blocks.size(), drawn);
        for (const auto& b : blocks) {
            EXPECT_LE(b.qubits_num(), 4u);
            // A one-qubit block must be U4, and an oracle appears only for blocks of two or more
            // qubits.
            EXPECT_TRUE(b.gate_type() == U4_GATE || (b.gate_type() == ORACLE_GATE && b.qubits_num() > 1));
        }
        // The appended BARRIER and ECHO are trimmed before the reference product is built.
        gates.erase(gates.begin() + static_cast<std::ptrdiff_t>(drawn), gates.end());
        EXPECT_TRUE(product(blocks, n).isApprox(product(gates, n), 1e-9)) << "trial " << trial;
    }
}

TEST(BlockCollection, RefusesWideGates)
{
    // The Toffoli is refused whether built by its helper or by the raw QGate constructor.
    for (const QGate& wide : {TOFFOLI(0, 1, 2), QGate(TOFFOLI_GATE, {0, 1, 2}, {})}) {
        try {
            collect_block_gates({H(0), wide}, 4);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "QProg::collect_nq_blocks not support circuits with more than two qubits");
        }
    }
    // A list holding only a barrier and an idle yields no blocks.
    EXPECT_TRUE(collect_block_gates({BARRIER({0, 1, 2, 3}), IDLE(0, 5)}, 4).empty());
    // Every gate's width is refused before any gate's repeated qubit, wherever
    // they stand in the list.
    const QGate repeated = QGate(CNOT_GATE, {1, 1}, {});
    const std::vector<std::pair<std::vector<QGate>, std::string>> lists = {
        {{H(0), repeated, TOFFOLI(0, 1, 2)}, "QProg::collect_nq_blocks not support circuits with more than two qubits"},
        {{H(0), repeated, CNOT(0, 1)}, "Repeated qubit positions found."},
    };
    for (const auto& [gates, message] : lists) {
        try {
            collect_block_gates(gates, 4);
            ADD_FAILURE() << message;
        } catch (const std::exception& e) {
            // The message is matched as a substring, so extra text around it is allowed.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace Tavrin3

namespace Tavrin3 {
namespace {

TEST(QProgBlocks, ProgramOfBlockGatesThenTopLevelMeasurements)
{
    QProg nested;
    nested << X(2) << QMeasure(2, 5);
    QProg p;
    p << H(0) << BARRIER({0, 1}) << Karus({1}, {{0, 1, 1, 0}}) << nested << QMeasure(0, 0);
    // The nested program's X(2) shares a block with H(0). The barrier and Karus produce no output
    // operation of their own.
    const QProg blocks = p.collect_nq_blocks(4);
    const auto ops = blocks.operations();
    // Exactly two operations remain: one block gate and the top-level measurement on cbit 0.
    ASSERT_EQ(ops.size(), 2u);
    const QGate& block = std::get<QGate>(ops[0]);
    EXPECT_EQ(block.gate_type(), ORACLE_GATE); // H(0) and X(2) share a block
    EXPECT_EQ(block.target_qubits(), (Qubits{0, 2}));
    EXPECT_EQ(std::get<QMeasure>(ops[1]).get_cbit(), 0u);

    QProg only_measure;
    only_measure << QMeasure(3, 1);
    // A program holding only a measurement keeps that measurement.
    EXPECT_EQ(only_measure.collect_nq_blocks(4).operations().size(), 1u);
    EXPECT_TRUE(QProg().collect_nq_blocks(4).operations().empty());

    std::vector<std::complex<double>> amps{1, 0};
    std::unordered_map<int32_t, int32_t> positions{{5, 0}};
    // This mirrors the first local simulator case: X on qubit 5 at position 0 turns {1, 0} into
    // {0, 1}.
    p.get_circuit_state(amps, {X(5)}, {5}, positions);
    EXPECT_EQ(amps, (std::vector<std::complex<double>>{0, 1}));
    Qubits q{4};
    // A one-qubit list passed to generate_operation_oracle gives a U4, the same as block_gate
    // does.
    EXPECT_EQ(p.generate_operation_oracle({H(4)}, q).gate_type(), U4_GATE);
}

} // namespace
} // namespace Tavrin3

namespace Tavrin3 {
namespace {

// A gate's local matrix against the local simulator's columns (the unit
// vectors carried through apply_gates_locally), for kinds of every natural
// bit order, adjoint and controlled ones, qubits in either order.
TEST(GateLocalMatrix, EqualsTheLocalSimulatorsColumns)
{
    std::mt19937_64 rng(9);
    const Eigen::MatrixXcd oracle = TestSupport::random_unitary(4, rng);
    const std::vector<QGate> gates = {
        H(3),          RX(3, 0.4).dagger(), U3(5, 0.1, 0.2, 0.3).dagger(), S(2).dagger(), T(2),
        CNOT(5, 2),    CNOT(2, 5),          CZ(4, 1),                      CP(1, 4, 0.7).dagger(),
        SWAP(6, 3),    ISWAP(3, 6).dagger(), SQISWAP(6, 3),                RZZ(7, 2, 0.3),
        RXX(2, 7, 0.9).dagger(), CU(4, 0, 0.1, 0.2, 0.3, 0.4), CRY(0, 4, 0.6).dagger(),
        RX(1, 0.2).control(6), P(6, 0.5).control(1),
        QGate(oracle, {7, 3}),
    };
    for (const QGate& gate : gates) {
        Qubits ascending;
        // gate_local_matrix fills ascending with the gate's qubits, which must come back sorted.
        // It returns a row-major matrix with 2^k rows for k qubits.
        const std::vector<cd> m = gate_local_matrix(gate, ascending);
        ASSERT_TRUE(std::is_sorted(ascending.begin(), ascending.end())) << gate.name();
        const std::size_t dim = std::size_t{1} << ascending.size();
        ASSERT_EQ(m.size(), dim * dim) << gate.name();
        // Column c is found by running the unit vector e_c through the simulator, with each qubit
        // mapped to its index in ascending. For CNOT(5, 2), ascending is {2, 5}, dim is 4, and
        // four columns are checked.
        for (std::size_t c = 0; c < dim; ++c) {
            std::vector<cd> column(dim);
            column[c] = 1.0;
            LocalPositions positions;
            for (std::size_t j = 0; j < ascending.size(); ++j)
                positions[static_cast<int32_t>(ascending[j])] = static_cast<int32_t>(j);
            apply_gates_locally(column, {gate}, ascending, positions);
            for (std::size_t r = 0; r < dim; ++r)
                EXPECT_LT(std::abs(m[r * dim + c] - column[r]), 1e-14) << gate.name() << " row " << r << " column " << c;
        }
    }
}

} // namespace
} // namespace Tavrin3
