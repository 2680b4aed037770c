/*
 * Checks the matrix-product-state simulator's reading and measuring calls against a dense state
 * vector run side by side on the same circuits. Most tests start from scrambled(), which drives
 * both simulators through one random circuit plus a CNOT between the end qubits, then compare
 * probabilities, reduced density matrices, expectation values, collapsing and non-collapsing
 * measurements, and amplitudes of named basis states. Collapsing tests reseed the shared random
 * engines before each simulator measures, so both consume the same draws, and the fixture's
 * TearDown unseeds them after every test. The last test calls the 128-bit text parser and the
 * bit-string formatter directly.
 */
#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

#include <cmath>
#include <map>
#include <random>
#include <stdexcept>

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
using cd = std::complex<double>;

// Flattens row by row into the list form the expectation calls take: a 2x2 [[a,b],[c,d]] becomes
// {a,b,c,d}.
Flat flat(const Mat& m)
{
    Flat f;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            f.push_back(m(r, c));
    return f;
}

// An entangled state on n qubits whose chain is out of sorted order.
SideBySide scrambled(int n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    SideBySide both(n);
    // 8n gates at depth 1; the two false flags leave controlled sub-circuits wide and skip the
    // reference unitary, since the dense twin already gives the expected state.
    both.run(TestSupport::random_circuit(rng, n, 8 * n, 1, {}, false, false).circuit);
    both.gate(CNOT(0, uint64_t(n - 1)));
    return both;
}

class QStateMPSMeasure : public testing::Test {
protected:
    // Tests that seed the shared engines would otherwise leave them seeded for every later test.
    void TearDown() override { Utils::unseed_random_engines(); }
};

TEST_F(QStateMPSMeasure, ProbabilitiesOfAnyQubitListMatchTheDenseState)
{
    SideBySide both = scrambled(6, 1);
    const QStateMPS& s = both.mps.state();
    // The comparisons below only exercise reordering if the chain really is unsorted, so stop if
    // it is not.
    ASSERT_NE(s.qubit_order, (Qubits{0, 1, 2, 3, 4, 5}));
    const Vec v = both.dense_vector();
    // Copies of the chain order and site tensors, compared after all the reads below.
    const Qubits order = s.qubit_order;
    const auto gammas = s.gammas;
    for (const Qubits& qubits : std::vector<Qubits>{{0}, {5}, {1, 0}, {0, 1}, {4, 1}, {5, 0, 3}, {2, 3, 4},
                                                    {3, 5, 1, 0}, {0, 1, 2, 3, 4, 5}, {}}) {
        // Starts with a junk entry so the size check shows pmeasure replaces the contents rather
        // than appending.
        std::vector<double> probs{42.0};
        s.pmeasure(qubits, probs);
        const auto expected = TestSupport::dense_probabilities(v, qubits);
        ASSERT_EQ(probs.size(), expected.size());
        for (std::size_t i = 0; i < probs.size(); ++i)
            EXPECT_NEAR(probs[i], expected[i], 1e-10) << testing::PrintToString(qubits) << " entry " << i;
        // Reduced density matrices are compared only for lists of two or three qubits.
        if (qubits.size() >= 2 && qubits.size() <= 3) {
            const MPSMatrix rho = s.density_matrix(qubits);
            EXPECT_LT((Mat(rho) - TestSupport::dense_reduced(v, qubits)).cwiseAbs().maxCoeff(), 1e-10)
                << testing::PrintToString(qubits);
        }
    }
    // Reading leaves the chain exactly as it was.
    EXPECT_EQ(s.qubit_order, order);
    for (std::size_t i = 0; i < gammas.size(); ++i)
        EXPECT_EQ(s.gammas[i].data[0], gammas[i].data[0]);

    // Only q1 in state 1: (q1, q0) puts it on index 1, (q0, q1) on index 2.
    QStateMPS t;
    t.init_state(0, 0, 2);
    t.apply_single_gate(1, Flat{0, 1, 1, 0}, false, X_GATE);
    std::vector<double> p;
    // The first listed qubit is the lowest bit of the outcome index: with (1, 0), q1 = 1 gives
    // index 1; with (0, 1) it gives index 2.
    t.pmeasure({1, 0}, p);
    EXPECT_EQ(p, (std::vector<double>{0, 1, 0, 0}));
    t.pmeasure({0, 1}, p);
    EXPECT_EQ(p, (std::vector<double>{0, 0, 1, 0}));
}

TEST_F(QStateMPSMeasure, ExpectationValues)
{
    SideBySide both = scrambled(5, 2);
    const QStateMPS& s = both.mps.state();
    const Vec v = both.dense_vector();
    // Reference <v|O|v> with the operator embedded on the listed qubits of the five-qubit dense
    // vector.
    auto dense_expectation = [&](const Mat& op, const Qubits& qubits) {
        return (v.adjoint() * TestSupport::embed(op, qubits, 5) * v)(0, 0);
    };
    for (uint64_t q = 0; q < 5; ++q)
        EXPECT_NEAR(std::abs(s.expectation_value_pauli({q}) - dense_expectation(TestSupport::pauli_z(), {q})), 0,
                    1e-10)
            << q;
    // Several qubits: the parity <Z...Z>.
    const Mat zz = TestSupport::kron(TestSupport::pauli_z(), TestSupport::pauli_z());
    EXPECT_NEAR(std::abs(s.expectation_value_pauli({3, 0}) - dense_expectation(zz, {3, 0})), 0, 1e-10);

    // Products of Pauli kinds over a run of positions (sorted chain: positions
    // are qubits); the kinds pair with the list in reverse, gaps get I.
    SideBySide sorted = scrambled(5, 3);
    QStateMPS& m = sorted.mps.state();
    // Sorting the chain makes each position equal its qubit, so the position range passed below
    // can be compared with plain qubit lists.
    m.move_all_qubits_to_sorted_ordering();
    const Vec w = sorted.dense_vector();
    auto dense_w = [&](const Mat& op, const Qubits& qubits) {
        return (w.adjoint() * TestSupport::embed(op, qubits, 5) * w)(0, 0);
    };
    const cd xy = m.expectation_value_pauli_internal({2, 3}, {X_GATE, Y_GATE}, 2, 3, 0);
    EXPECT_NEAR(std::abs(xy - dense_w(TestSupport::kron(TestSupport::pauli_x(), TestSupport::pauli_y()), {2, 3})),
                0, 1e-10);
    // Positions 1 to 3 with Z on qubit 1 and X on qubit 3; qubit 2 between them contributes
    // identity, matching Z on 1 and X on 3.
    const cd gap = m.expectation_value_pauli_internal({1, 3, 2}, {Z_GATE, X_GATE}, 1, 3, 1);
    EXPECT_NEAR(std::abs(gap - dense_w(TestSupport::kron(TestSupport::pauli_z(), TestSupport::pauli_x()), {1, 3})),
                0, 1e-10);
    const cd y0 = m.expectation_value_pauli_internal({0}, {Y_GATE}, 0, 0, 0);
    EXPECT_NEAR(std::abs(y0 - dense_w(TestSupport::pauli_y(), {0})), 0, 1e-10);
    MPS_Tensor site = m.gammas[0];
    // Only Pauli kinds are accepted; a Hadamard is refused with invalid_argument.
    EXPECT_THROW(QStateMPS::apply_pauli(site, H_GATE), std::invalid_argument);

    // Squared norms after one- and two-qubit matrices, in the dense state's order.
    std::mt19937_64 rng(4);
    // Halving a unitary makes k1 non-unitary, so the result below is the squared norm 0.25 rather
    // than 1.
    const Mat k1 = TestSupport::random_unitary(2, rng) * 0.5;
    // The diagonal (1, 0.5, 0.25, 0) makes k2 non-unitary with one zero direction, so the squared
    // norm depends on the state.
    const Mat k2 = TestSupport::random_unitary(4, rng) * TestSupport::kron(TestSupport::phase_s(), TestSupport::hadamard()) *
                   Mat(Eigen::Vector4cd(1, 0.5, 0.25, 0).asDiagonal());
    for (const Qubits& qubits : std::vector<Qubits>{{2}, {0, 4}, {4, 0}, {1, 2}, {2, 1}}) {
        const Mat& k = qubits.size() == 1 ? k1 : k2;
        Flat kf = flat(k);
        const double dense = both.dense.state().get_expectation_value(qubits, kf);
        EXPECT_NEAR(s.get_expectation_value(qubits, flat(k)), dense, 1e-10) << testing::PrintToString(qubits);
        // Both simulators return the squared norm of K applied to the state, checked here against
        // the dense vector directly.
        EXPECT_NEAR(dense, (TestSupport::embed(k, qubits, 5) * v).squaredNorm(), 1e-10);
    }
    // A normalised state under the identity gives squared norm 1.
    EXPECT_NEAR(s.get_expectation_value({3}, flat(Mat::Identity(2, 2))), 1.0, 1e-10);
    std::vector<double> p3;
    s.pmeasure({3}, p3);
    // The projector diag(0, 1) on qubit 3 gives exactly the probability of reading 1 there.
    EXPECT_NEAR(s.get_expectation_value({3}, Flat{0, 0, 0, 1}), p3[1], 1e-10);

    // Three qubits are refused even with a matching 64-entry matrix; expect_failure checks both
    // the thrown message and the logged text.
    TestSupport::expect_failure([&] { s.get_expectation_value({0, 1, 2}, Flat(64, 0.0)); },
                                "expectation_value param error", "QStateMPS 1264 get_expectation_value");
    // A repeated qubit is refused.
    TestSupport::expect_failure([&] { s.double_expectation_value({2, 2}, MPSMatrix::Identity(4, 4)); },
                                "insert error", "QStateMPS 54 insert");
}

TEST_F(QStateMPSMeasure, CollapseMatchesTheDenseStateDrawForDraw)
{
    // Both states draw u from the same seeded engine and choose 1 exactly when
    // u exceeds p0, so outcomes and collapsed states agree.
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        // Each seed gets its own scrambled state.
        SideBySide both = scrambled(6, 10 + seed);
        std::mt19937_64 rng(seed);
        Qubits qubits{0, 1, 2, 3, 4, 5};
        std::shuffle(qubits.begin(), qubits.end(), rng);
        // Keeps 1 + seed % 4 shuffled qubits, e.g. seed 3 measures four qubits in random order.
        qubits.resize(1 + seed % 4);
        Utils::seed_random_engines(seed);
        const auto mps_bits = both.mps.state().apply_measure(qubits);
        // Reseeding to the same value hands the dense simulator the same draws the MPS one just
        // used.
        Utils::seed_random_engines(seed);
        const auto dense_bits = both.dense.state().apply_measure(qubits);
        EXPECT_EQ(mps_bits, dense_bits);
        // After measuring, qubit_location reads as the identity mapping.
        EXPECT_EQ(both.mps.state().qubit_location, (Qubits{0, 1, 2, 3, 4, 5}));
        both.expect_equal(1e-9);
        // The canonical form survives: marginals of unmeasured sets still agree.
        std::vector<double> p;
        both.mps.state().pmeasure({5, 0, 2}, p);
        const auto expected = TestSupport::dense_probabilities(both.dense_vector(), {5, 0, 2});
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i], expected[i], 1e-9);
    }
}

TEST_F(QStateMPSMeasure, SingleQubitCases)
{
    Utils::seed_random_engines(5);
    // A qubit in state 0 always gives 0 and the state stays.
    QStateMPS s;
    s.init_state(0, 0, 3);
    // Only qubit 1 is put in superposition, so qubit 0 stays exactly 0.
    s.apply_single_gate(1, flat(TestSupport::hadamard()), false, H_GATE);
    const auto before = s.get_state_vector();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(s.apply_measure(0));
    // Measuring a certain qubit must leave every amplitude unchanged.
    EXPECT_LT((to_vec(s.get_state_vector()) - to_vec(before)).norm(), 1e-14);

    // One qubit of a Bell pair: the bond drops to one value and the partner
    // becomes certain, equal to the outcome.
    int ones = 0;
    for (int i = 0; i < 40; ++i) {
        // A fresh Bell pair each round, so every round draws a new outcome.
        SideBySide bell(2);
        bell.gate(H(0));
        bell.gate(CNOT(0, 1));
        QStateMPS& b = bell.mps.state();
        const bool bit = b.qubit_measure(1);
        ones += bit;
        // After the measurement the bond between the two sites keeps a single Schmidt value.
        EXPECT_EQ(b.lambdas[0].size(), 1);
        std::vector<double> p;
        b.pmeasure({0}, p);
        EXPECT_NEAR(p[bit ? 1 : 0], 1.0, 1e-12);
        // Measuring the partner now returns the same bit every time.
        EXPECT_EQ(b.measure_one_collapsing(0), bit);
    }
    // Loose bounds on 40 fair draws; they fail only if outcomes are nearly all one value.
    EXPECT_GT(ones, 5);
    EXPECT_LT(ones, 35);
}

TEST_F(QStateMPSMeasure, SamplingWithoutCollapseFollowsTheDistribution)
{
    Utils::seed_random_engines(99);
    SideBySide both = scrambled(5, 4);
    QStateMPS& s = both.mps.state();
    const Vec before = both.dense_vector();
    const Qubits qubits{4, 1, 2};
    const uint64_t shots = 3000;
    // 3000 samples without collapsing the state.
    const auto rows = s.measure_all_noncollapsing(qubits, int(shots));
    ASSERT_EQ(rows.size(), shots);
    std::unordered_map<std::string, uint64_t> counts;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 3u);
        std::string key;
        // Builds the key from the last entry to the first, so row[0], the first listed qubit, is
        // the rightmost character.
        for (std::size_t i = row.size(); i-- > 0;)
            key += row[i] ? '1' : '0';
        ++counts[key];
    }
    const auto probs = TestSupport::dense_probabilities(before, qubits);
    std::map<std::string, double> expected;
    for (std::size_t j = 0; j < probs.size(); ++j) {
        std::string key;
        // Outcome index j written with bit 2 leftmost, so index bit 0 is rightmost as in the
        // sampled keys; j = 6 gives "110".
        for (int b = 2; b >= 0; --b)
            key += ((j >> b) & 1U) ? '1' : '0';
        // Zero-probability outcomes are left out, so expect_frequencies demands they never occur.
        if (probs[j] > 1e-12)
            expected[key] = probs[j];
    }
    TestSupport::expect_frequencies(counts, shots, expected);
    // The amplitudes never change; only the order of the chain may.
    EXPECT_LT((both.mps_vector() - before).norm(), 1e-10);

    EXPECT_TRUE(s.measure_all_noncollapsing(qubits, 0).empty());
    // A negative shot count throws length_error.
    EXPECT_THROW(s.measure_all_noncollapsing(qubits, -1), std::length_error);
}

TEST_F(QStateMPSMeasure, ProgramsWithMeasurementsThroughTheVisitor)
{
    // Collapsing measurements write classical bits; deferred ones are sampled
    // from the saved final amplitudes.
    Utils::seed_random_engines(8);
    QuantumState<QStateMPS> visitor;
    visitor.state().init_state(0, 0, 3);
    QProg prog;
    // q0 and q2 form a Bell pair and X sets q1; q2 goes to c0, q0 to c1 and q1 to c2.
    prog << H(0) << CNOT(0, 2) << X(1) << QMeasure(2, 0) << QMeasure(0, 1) << QMeasure(1, 2);
    for (int i = 0; i < 10; ++i) {
        visitor.state().init_state(0, 0, 3);
        visitor.process_program(prog);
        // Bit 7 is never written by the program.
        CBits bits{0, 1, 2, 7};
        const auto values = visitor.get_cbit_vals(bits);
        // Bits from the Bell pair always agree.
        EXPECT_EQ(values[0], values[1]);
        EXPECT_TRUE(values[2]);
        EXPECT_FALSE(values[3]);
    }

    visitor.state().init_state(0, 0, 3);
    visitor.m_result = QResult();
    visitor.m_result.m_qubits = {0, 1, 2};
    // Reset result fields and switch to the deferred path, where measurements are sampled later
    // from saved amplitudes.
    visitor.set_optimize_status(true);
    visitor.process_program(prog);
    visitor.m_result.m_amplitudes = visitor.state().get_state_vector();
    visitor.measure_noncollapsing(2000);
    EXPECT_EQ(visitor.m_result.m_shots, 2000u);
    // c2 is always 1 and c1 equals c0, with the highest bit leftmost, so only "100" and "111"
    // occur, each half the time.
    TestSupport::expect_frequencies(visitor.m_result.m_counts, 2000, {{"100", 0.5}, {"111", 0.5}});
}

TEST_F(QStateMPSMeasure, AmplitudesOfNamedBasisStates)
{
    SideBySide both = scrambled(3, 6);
    const QStateMPS& s = both.mps.state();
    const Vec v = both.dense_vector();
    for (uint64_t i = 0; i < 8; ++i) {
        const std::string bits = QStateMPS::to_bit_string(i, 3);
        // A bit string names the index most significant bit first, so "101" reads v[5].
        EXPECT_NEAR(std::abs(s.pmeasure_bin_index(bits) - v[Eigen::Index(i)]), 0, 1e-12) << bits;
    }
    const cd five = v[5];
    // Decimal, hex with either prefix case, leading-zero octal, a plus sign and a digit separator
    // all spell five.
    for (const char* text : {"5", "0x5", "0X5", "05", "+5", "0'5"})
        EXPECT_NEAR(std::abs(s.pmeasure_dec_index(text) - five), 0, 1e-12) << text;
    // Not an integer: every bit set.
    for (const char* text : {"-5", "5z", "09x"})
        EXPECT_NEAR(std::abs(s.pmeasure_dec_index(text) - v[7]), 0, 1e-12) << text;
    EXPECT_NEAR(std::abs(s.pmeasure_dec_index("0") - v[0]), 0, 1e-12);
    // Amplitudes come back in the order the texts were given.
    const auto subset = s.pmeasure_dec_subset({"1", "6", "0x3"});
    ASSERT_EQ(subset.size(), 3u);
    EXPECT_NEAR(std::abs(subset[1] - v[6]), 0, 1e-12);
    EXPECT_NEAR(std::abs(s.pmeasure_bin_subset({"011", "010"})[0] - v[3]), 0, 1e-12);

    // Strings shorter or longer than the qubit count are refused.
    for (const std::string& bad : {std::string("01"), std::string("0101")})
        try {
            s.pmeasure_bin_index(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "pmeasure_bin_index str size error");
        }
    try {
        // A character other than 0 or 1 is refused.
        s.pmeasure_bin_subset({"000", "012"});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "pmeasure_bin_index str error");
    }
    try {
        s.pmeasure_bin_subset({"0x0", "00"}); // lengths are checked before characters
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "pmeasure_bin_index str size error");
    }
}

TEST(QStateMPSText, UnsignedIntegerTexts)
{
    using U = unsigned __int128;
    const U max = ~U(0);
    const std::vector<std::tuple<std::string, bool, U>> cases{
        {"", true, 0},         {"0", true, 0},       {"+", true, 0},         {"0x", true, 0},
        {"42", true, 42},      {"017", true, 15},    {"08", true, 8},        {"0x1F", true, 31},
        {"0Xff", true, 255},   {"1'000", true, 1000}, {"-1", false, 0},      {"12a", false, 12},
        {"0x1g", false, 1},    {"++1", false, 0},
        {"340282366920938463463374607431768211455", true, max},
        {"340282366920938463463374607431768211456", true, 0}};
    for (const auto& [text, ok, value] : cases) {
        // Returns whether the text parsed and the value read.
        const auto [got_ok, got] = QStateMPS::parse_unsigned_128(text);
        EXPECT_EQ(got_ok, ok) << text;
        if (ok) {
            EXPECT_TRUE(got == value) << text;
        }
    }
    // Most significant bit first and zero-padded to the width; width 0 gives an empty string.
    EXPECT_EQ(QStateMPS::to_bit_string(5, 4), "0101");
    EXPECT_EQ(QStateMPS::to_bit_string(5, 0), "");
    // A width beyond 128 pads with leading zeros: two here.
    EXPECT_EQ(QStateMPS::to_bit_string(max, 130), "00" + std::string(128, '1'));
}

} // namespace
} // namespace Tavrin3
