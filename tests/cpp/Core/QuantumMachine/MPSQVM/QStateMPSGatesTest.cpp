#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/MPSQVM/MPSTestSupport.h"
#include "Utils/RandomEngine.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using TestSupport::Mat;
using TestSupport::SideBySide;
using TestSupport::Vec;
using TestSupport::to_vec;
using Qubits = std::vector<uint64_t>;
using Flat = std::vector<std::complex<double>>;

Flat flat(const Mat& m)
{
    Flat f;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            f.push_back(m(r, c));
    return f;
}

double norm_of(const QStateMPS& s) { return to_vec(s.get_state_vector()).norm(); }

TEST(QStateMPSInit, ZeroStateAndHeldVectors)
{
    QStateMPS s;
    s.init_state(0, 0, 4);
    EXPECT_EQ(s.qubits_num, 4u);
    ASSERT_EQ(s.lambdas.size(), 3u);
    for (const auto& l : s.lambdas)
        EXPECT_TRUE(is_trivial_bond(l));
    Vec zero = Vec::Zero(16);
    zero[0] = 1.0;
    EXPECT_EQ(to_vec(s.get_state_vector()), zero);

    // A held Bell state: one bond of two equal values, position 0 holding the
    // highest qubit, and the held amplitudes back.
    const double h = 1 / std::sqrt(2.0);
    s.init_state(2, Flat{h, 0, 0, h});
    EXPECT_EQ(s.qubits_num, 4u); // the chain waits for a rebuild
    s.init_state(0, 0, 2);
    ASSERT_EQ(s.lambdas.size(), 1u);
    ASSERT_EQ(s.lambdas[0].size(), 2);
    EXPECT_NEAR(s.lambdas[0][0], h, 1e-12);
    EXPECT_NEAR(s.lambdas[0][1], h, 1e-12);
    EXPECT_EQ(s.qubit_order, (Qubits{1, 0}));
    EXPECT_EQ(s.qubit_location, (Qubits{1, 0}));
    EXPECT_LT((to_vec(s.get_state_vector()) - Vec(Eigen::Vector4cd(h, 0, 0, h))).norm(), 1e-12);

    // Random held states of several sizes come back unchanged, again at every rebuild.
    std::mt19937_64 rng(11);
    for (int n : {1, 3, 6}) {
        const Vec v = TestSupport::random_state(n, rng);
        s.init_state(uint64_t(n), Flat(v.data(), v.data() + v.size()));
        s.init_state(0, 0, uint64_t(n));
        EXPECT_LT((to_vec(s.get_state_vector()) - v).norm(), 1e-12) << n;
        s.apply_single_gate(0, Flat{0, 1, 1, 0}, false, X_GATE);
        s.init_state();
        EXPECT_LT((to_vec(s.get_state_vector()) - v).norm(), 1e-12) << n;
    }

    // Copying takes the chain and placement, not the held vector.
    QStateMPS copy;
    copy.init_state(s);
    EXPECT_TRUE(copy.held_state.empty());
    EXPECT_EQ(copy.get_state_vector(), s.get_state_vector());
    copy.init_state(copy);
    EXPECT_EQ(copy.get_state_vector(), s.get_state_vector());
}

TEST(QStateMPSInit, Refusals)
{
    QStateMPS s;
    TestSupport::expect_failure([&] { s.init_state(1, Flat{1.0 + 1e-6, 0}); }, "state error",
                                "QStateMPS 342 init_state");
    TestSupport::expect_failure([&] { s.init_state(1, Flat{std::nan(""), 0}); }, "state error");
    EXPECT_TRUE(s.held_state.empty());
    EXPECT_FALSE(s.holding_init_state);
    s.init_state(1, Flat{std::sqrt(1 + 5e-7), 0});
    EXPECT_TRUE(s.holding_init_state);
    EXPECT_EQ(s.held_state.size(), 2u);
    s.init_state(1, Flat{});
    EXPECT_TRUE(s.held_state.empty());
    EXPECT_TRUE(s.holding_init_state);

    // Nothing works before a chain exists; a held vector must fit the qubit count.
    TestSupport::expect_failure([&] { s.apply_single_gate(0, Flat{0, 1, 1, 0}, false, X_GATE); },
                                "the matrix product state has no chain yet");
    TestSupport::expect_failure([&] { s.get_state_vector(); }, "the matrix product state has no chain yet");
    TestSupport::expect_failure([&] { s.init_state(0, 0, 0); }, "a matrix product state needs at least one qubit");
    s.init_state(2, Flat{1, 0, 0, 0});
    TestSupport::expect_failure([&] { s.init_state(0, 0, 3); }, "a held state of 4 amplitudes does not fit 3 qubits");

    TestSupport::expect_failure([&] { QStateMPS().init_matrix_state(2, MPSMatrix::Zero(1, 4)); }, "svd error",
                                "QStateMPS 401 init_matrix_state");
}

TEST(QStateMPSGates, ArgumentsAreCheckedBeforeAnythingChanges)
{
    QStateMPS s;
    s.init_state(0, 0, 3);
    s.apply_single_gate(1, flat(TestSupport::hadamard()), false, H_GATE);
    const auto before = s.get_state_vector();
    const Flat x{0, 1, 1, 0};
    TestSupport::expect_failure([&] { s.apply_single_gate(3, x, false, X_GATE); },
                                "qubit 3 is out of range for a state of 3 qubits");
    TestSupport::expect_failure([&] { s.apply_single_gate(0, Flat{1, 0, 0}, false, X_GATE); },
                                "matrix of 3 entries cannot act on 1 qubits");
    TestSupport::expect_failure([&] { s.apply_double_gate(1, 1, Flat(16, 0.0), false, SWAP_GATE); },
                                "Repeated qubit positions found.");
    TestSupport::expect_failure([&] { s.apply_single_gate_with_control(2, {0, 2}, x, false, X_GATE); },
                                "Repeated qubit positions found.");
    TestSupport::expect_failure([&] { s.apply_gate({0, 2}, x, false); },
                                "matrix of 4 entries cannot act on 2 qubits");
    EXPECT_EQ(s.get_state_vector(), before);
    EXPECT_EQ(s.qubit_order, (Qubits{0, 1, 2}));
}

TEST(QStateMPSGates, RandomCircuitsMatchTheDenseState)
{
    // Seeded circuits of one- and two-qubit gates on adjacent and distant
    // qubits, nested adjoint and controlled parts, and wider gates.
    std::mt19937_64 rng(2024);
    for (int n : {2, 3, 5, 7, 10}) {
        for (int round = 0; round < 3; ++round) {
            SideBySide both(n);
            const QCircuit c = TestSupport::wide_random_circuit(rng, n, n <= 5 ? 40 : 60);
            both.run(c);
            SCOPED_TRACE(testing::Message() << n << " qubits, round " << round);
            both.expect_equal();
            EXPECT_NEAR(norm_of(both.mps.state()), 1.0, 1e-9);
        }
    }
}

TEST(QStateMPSGates, FromHeldStatesAndUnderOrderOfQubits)
{
    std::mt19937_64 rng(7);
    for (int n : {3, 6}) {
        SideBySide both(n, TestSupport::random_state(n, rng));
        both.expect_equal();
        both.run(TestSupport::wide_random_circuit(rng, n, 30));
        both.expect_equal();
    }
    // Two-qubit kinds whose matrix is not symmetric in its qubits, with the
    // second qubit on either side of the first, near and far.
    SideBySide both(5);
    for (uint64_t q = 0; q < 5; ++q)
        both.gate(RY(q, 0.3 + 0.2 * double(q)));
    for (const auto& [a, b] : std::vector<std::pair<uint64_t, uint64_t>>{{0, 1}, {1, 0}, {0, 4}, {4, 1}, {3, 0}}) {
        both.gate(CNOT(a, b));
        both.gate(RZX(a, b, 0.7));
        both.gate(CU(a, b, 0.1, 0.2, 0.3, 0.4).dagger());
        both.gate(QOracle({a, b}, TestSupport::random_unitary(4, rng)));
        both.gate(CRY(a, b, 1.3));
        both.expect_equal();
    }
}

TEST(QStateMPSGates, KrausOperatorsThroughTheVisitor)
{
    // The same seed gives both states the same draws, so both choose the
    // same operator; the weights and the renormalised state must agree.
    std::mt19937_64 rng(5);
    const Vec start = TestSupport::random_state(4, rng);
    const double p = 0.35;
    const Mat u1 = TestSupport::random_unitary(4, rng), u2 = TestSupport::random_unitary(4, rng);
    const Karus two({3, 1}, {flat(std::sqrt(p) * u1), flat(std::sqrt(1 - p) * u2)});
    const double g = 0.4;
    const Karus damping({2}, {Flat{1, 0, 0, std::sqrt(1 - g)}, Flat{0, std::sqrt(g), 0, 0}});
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SideBySide both(4, start);
        for (auto* side : {static_cast<QProgProcessor*>(&both.mps), static_cast<QProgProcessor*>(&both.dense)}) {
            Utils::seed_random_engines(seed);
            side->process_karus(two);
            side->process_karus(damping);
            side->process_karus(two);
        }
        both.expect_equal();
        EXPECT_NEAR(both.mps_vector().norm(), 1.0, 1e-9);
        Flat k0 = two.karus_matrices()[0];
        EXPECT_NEAR(both.mps.state().get_expectation_value(Qubits{3, 1}, k0),
                    both.dense.state().get_expectation_value(Qubits{3, 1}, k0), 1e-10);
    }
    Utils::unseed_random_engines();
}

TEST(QStateMPSMoves, DistantGatesMoveTheSecondQubit)
{
    QStateMPS s;
    s.init_state(0, 0, 4);
    s.apply_double_gate(0, 3, flat(Mat::Identity(4, 4)), false, RXX_GATE);
    EXPECT_EQ(s.qubit_order, (Qubits{0, 3, 1, 2}));
    EXPECT_EQ(s.qubit_location, (Qubits{0, 2, 3, 1}));

    // The first qubit stays; the second comes to its side, here its left.
    SideBySide both(4);
    both.gate(H(3));
    both.gate(X(1));
    both.gate(CNOT(3, 0));
    EXPECT_EQ(both.mps.state().qubit_order, (Qubits{1, 2, 0, 3}));
    both.expect_equal();

    // A controlled one-qubit gate keeps its control in place; a gate on
    // three scattered qubits leaves them at the right end of their span, in
    // list order.
    QStateMPS c;
    c.init_state(0, 0, 6);
    c.apply_single_gate_with_control(3, {0}, Flat{0, 1, 1, 0}, false, X_GATE);
    EXPECT_EQ(c.qubit_order, (Qubits{0, 3, 1, 2, 4, 5}));
    QStateMPS g;
    g.init_state(0, 0, 6);
    g.apply_gate({5, 2, 4}, flat(Mat::Identity(8, 8)), false);
    EXPECT_EQ(g.qubit_order, (Qubits{0, 1, 3, 5, 2, 4}));

    QStateMPS t;
    t.init_state(0, 0, 4);
    t.swap_qubits_location(0, 3);
    EXPECT_EQ(t.qubit_order, (Qubits{3, 1, 2, 0}));
    EXPECT_EQ(t.qubit_location, (Qubits{3, 1, 2, 0}));
    t.change_qubits_location(3, 1);
    EXPECT_EQ(t.qubit_order, (Qubits{3, 0, 1, 2}));
    t.move_all_qubits_to_sorted_ordering();
    EXPECT_EQ(t.qubit_order, (Qubits{0, 1, 2, 3}));
}

TEST(QStateMPSMoves, GatheringBlocksKeepsTheState)
{
    std::mt19937_64 rng(9);
    SideBySide both(6);
    both.run(TestSupport::random_circuit(rng, 6, 30, 0, {}, false, false).circuit);
    QStateMPS& s = both.mps.state();
    const Vec before = both.mps_vector();

    // Positions 5, 2 and 4 end at 3, 4 and 5 in list order.
    Qubits order{0, 1, 2, 3, 4, 5}, targets(3);
    const Qubits was = s.qubit_order;
    s.move_qubits_to_right_end({5, 2, 4}, targets, order);
    EXPECT_EQ(targets, (Qubits{3, 4, 5}));
    EXPECT_EQ(s.qubit_order[3], was[5]);
    EXPECT_EQ(s.qubit_order[4], was[2]);
    EXPECT_EQ(s.qubit_order[5], was[4]);
    EXPECT_LT((both.mps_vector() - before).norm(), 1e-10);

    Qubits sorted, centred;
    const Qubits now = s.qubit_order;
    s.centralize_and_sort_qubits({5, 0, 2}, sorted, centred);
    EXPECT_EQ(sorted, (Qubits{0, 2, 5}));
    EXPECT_EQ(centred, (Qubits{1, 2, 3}));
    EXPECT_EQ(s.qubit_order[1], now[0]);
    EXPECT_EQ(s.qubit_order[2], now[2]);
    EXPECT_EQ(s.qubit_order[3], now[5]);
    EXPECT_LT((both.mps_vector() - before).norm(), 1e-10);

    // A three-qubit gate on scattered qubits then agrees with the dense state.
    const Mat u = TestSupport::random_unitary(8, rng);
    s.apply_gate({4, 0, 2}, flat(u), true);
    Flat m = flat(u);
    Qubits q{4, 0, 2};
    both.dense.state().apply_gate(q, m, true);
    both.expect_equal();
}

TEST(QStateMPSTruncation, DroppedSingularValuesKeepTheNorm)
{
    // A controlled rotation by 2e-10 leaves a Schmidt value of about 5e-11,
    // below the threshold: the bond stays of dimension 1 and the norm 1.
    SideBySide both(3);
    both.gate(H(0));
    both.gate(CRY(0, 2, 2e-10));
    for (const auto& l : both.mps.state().lambdas)
        EXPECT_EQ(l.size(), 1);
    EXPECT_NEAR(both.mps_vector().norm(), 1.0, 1e-15);
    both.expect_equal(1e-9);

    // Deep circuits stay normalised.
    std::mt19937_64 rng(3);
    SideBySide deep(8);
    for (int i = 0; i < 4; ++i) {
        deep.run(TestSupport::random_circuit(rng, 8, 50, 1, {}, false, false).circuit);
        EXPECT_NEAR(deep.mps_vector().norm(), 1.0, 1e-10);
    }
    deep.expect_equal();
}

TEST(QStateMPSGates, FailedSplitLeavesTheChain)
{
    // A zero matrix on one site makes the state zero; the next two-qubit
    // gate cannot split the pair and must leave the chain as it was.
    QStateMPS s;
    s.init_state(0, 0, 3);
    s.apply_single_gate(0, flat(TestSupport::hadamard()), false, H_GATE);
    s.apply_double_gate(0, 1, flat(TestSupport::kron(TestSupport::pauli_x(), TestSupport::pauli_i())), false,
                        CNOT_GATE);
    s.apply_single_gate(2, Flat{0, 0, 0, 0}, false, P0_GATE);
    const auto gammas = s.gammas;
    const auto lambdas = s.lambdas;
    TestSupport::expect_failure([&] { s.apply_double_gate(2, 1, Flat(16, 0.5), false, RXX_GATE); }, "svd  error",
                                "MPSTensor 124 decompose");
    ASSERT_EQ(s.gammas.size(), gammas.size());
    for (std::size_t i = 0; i < gammas.size(); ++i)
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_EQ(s.gammas[i].data[k], gammas[i].data[k]);
    EXPECT_EQ(s.lambdas, lambdas);
}

} // namespace
} // namespace Tavrin3
