/*
 * Tests the CPU state-vector simulator QStateCPU in double and float precision. It covers
 * initialisation, including a held initial state that later argument-free init_state calls
 * restore, and refusal of bad sizes, norms, qubits and matrices. It also covers measurement and
 * reset, marginal probabilities, expectation values and the index helpers. Failures go through
 * expect_failure, which requires both the thrown runtime_error text and a matching line on
 * standard error. Tests that measure derive from SeededEngine so their random outcomes repeat from
 * run to run, and most of them call init_state() before each trial so every shot starts from the
 * same held amplitudes.
 */
#include <cmath>
#include <functional>
#include <string>

#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"
#include "Utils/RandomEngine.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

/// Runs `call`, expecting a runtime_error with `message` and a failure line on
/// standard error that ends with "<function> <message>".
void expect_failure(const std::function<void()>& call, const std::string& function, const std::string& message)
{
    // Capture starts before the call so the line written on failure is collected; it is read back
    // below whether the call threw or returned.
    testing::internal::CaptureStderr();
    try {
        call();
        // Reached only when the call returned normally, which the caller counts as a failure.
        ADD_FAILURE() << "no failure for " << function;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The leading space and trailing newline make the match cover the whole tail of one line, e.g.
    // " init_state init_state qubits num error.\n".
    EXPECT_NE(err.find(" " + function + " " + message + "\n"), std::string::npos) << err;
}

// Seeds the library's random engines before each test and unseeds them after, so measurement
// outcomes repeat and the seed does not carry into other tests.
class SeededEngine : public ::testing::Test {
protected:
    void SetUp() override { Utils::seed_random_engines(12345); }
    void TearDown() override { Utils::unseed_random_engines(); }
};

TEST(QStateCPUInit, StartsInZeroBasisState)
{
    QStateCPU<double> s(2);
    // Without a list the state is the all-zero basis state; the 3-qubit call below also changes
    // the qubit count and gives eight entries.
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0, 0.0, 0.0}));
    s.init_state(3, {});
    EXPECT_EQ(s.qubits_num(), 3U);
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
}

TEST(QStateCPUInit, HeldStateIsRestoredAndSizeChecked)
{
    QStateCPU<double> s(2);
    // Passing a list makes it the held state: the _X below changes the amplitudes, but the
    // argument-free init_state brings back {0, 0, 0, 1} rather than |00>.
    s.init_state(2, {0.0, 0.0, 0.0, 1.0});
    s._X(0);
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (Matrix{0.0, 0.0, 0.0, 1.0}));

    // This size error is thrown without any line on standard error, unlike the failures checked
    // through expect_failure; the inner catch checks the text and rethrows so EXPECT_THROW still
    // sees it.
    testing::internal::CaptureStderr();
    EXPECT_THROW(
        try { s.init_state(2, {1.0, 0.0, 0.0}); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Error: init_state size.");
            throw;
        },
        std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The refused three-entry list did not replace the held one.
    s.init_state();  // still holding the four-entry state
    EXPECT_EQ(s.get_state_vector(), (Matrix{0.0, 0.0, 0.0, 1.0}));

    // Three qubits no longer match the held four-entry state, so restoring it fails; with one
    // qubit it succeeds and the held state's two qubits win.
    s.set_qubits_num(3);
    expect_failure([&] { s.init_state(); }, "init_state", "init_state qubits num error.");
    s.set_qubits_num(1);
    s.init_state();
    EXPECT_EQ(s.qubits_num(), 2U);

    // An empty list drops the held state, so the next argument-free call builds the 8-entry zero
    // state.
    s.init_state(3, {});
    s.init_state();
    EXPECT_EQ(s.get_state_vector().size(), 8U) << "an empty list stops holding";
    s.init_state(1, {0.0, 1.0});
    // After disabling holding, the held {0, 1} is no longer restored and the state is |0>.
    s.disable_holding_init_state();
    s.init_state();
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0}));
}

TEST(QStateCPUInit, MatrixStateIsFlattenedIdentity)
{
    QStateCPU<double> s;
    s.init_matrix_state(2, {});
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0, 0.0, 1.0}));
    // With a four-entry list the state takes the list, and the qubit count becomes 2.
    s.init_matrix_state(4, {1.0, 0.0, 0.0, 1.0});
    EXPECT_EQ(s.qubits_num(), 2U);
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0, 0.0, 1.0}));
    s.init_matrix_state(4, {});
    const auto v = s.get_state_vector();
    // Sixteen entries read row-major as a 4x4 identity: the diagonal entries 0, 5, 10 and 15 are
    // exactly those with i % 5 == 0.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], (i % 5 == 0) ? cd(1, 0) : cd(0, 0)) << i;
}

TEST(QStateCPUInit, FloatStateRoundsGivenAmplitudes)
{
    QStateCPU<float> s;
    // In float, 0.6 is stored as the nearest float, which widened back to double differs from the
    // double 0.6; the three checks pin down that rounding.
    s.init_state(1, {0.6, 0.8});
    const auto v = s.get_state_vector();
    EXPECT_EQ(v[0], cd(static_cast<double>(0.6f), 0));
    EXPECT_EQ(v[1], cd(static_cast<double>(0.8f), 0));
    EXPECT_NE(v[0], cd(0.6, 0));
}

// A state whose squared norm is not 1 would make sampling lose or invent
// shots: it is refused, in both precisions, and the state stays as it was.
TEST(QStateCPUInit, RefusesStatesWhoseNormIsNotOne)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double r = std::sqrt(0.5);
    struct Case {
        Matrix state;
        const char* deviation; // the text the refusal quotes; empty when accepted
    };
    // Deviation is |squared norm - 1| against a limit of 1e-6: {1, 2e-3} gives 1 + 4e-6, so
    // "4e-06"; {1 + 4e-7, 0} gives about 8e-7 and {1, 5e-4} gives 2.5e-7, both accepted; sqrt(0.9)
    // gives 0.1, zero gives 1 and 2.0 gives 4 - 1 = 3.
    const Case cases[] = {
        {{r, cd(0, r)}, ""},
        {{1.0 + 4e-7, 0.0}, ""},
        {{1.0, 5e-4}, ""},
        {{1.0, 2e-3}, "4e-06"},
        {{std::sqrt(0.9), 0.0}, "0.1"},
        {{0.0, 0.0}, "1"},
        {{2.0, 0.0}, "3"},
        {{nan, 0.0}, "nan"},
        {{inf, 0.0}, "inf"},
        {{cd(0, inf), 0.0}, "inf"},
    };
    // Generic over precision; it first holds {0, 1} so a refusal can be shown to leave that held
    // state in place.
    auto check = [](auto& s, const Case& c) {
        s.init_state(1, {0.0, 1.0});
        if (*c.deviation == '\0') {
            s.init_state(1, c.state);
            s.init_state();
            const auto v = s.get_state_vector();
            // Float rounding of an accepted state can move the norm slightly, hence the 1e-5
            // margin.
            EXPECT_NEAR(std::norm(v[0]) + std::norm(v[1]), 1.0, 1e-5);
            return;
        }
        expect_failure([&] { s.init_state(1, c.state); }, "init_state",
                       std::string("init_state: the squared norm of the state differs from 1 by ") + c.deviation +
                           ", more than 1e-06.");
        s.init_state();
        EXPECT_EQ(s.get_state_vector(), (Matrix{0.0, 1.0})) << "the held state is kept";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviation);
        // Fresh objects per case, so no held state carries over from an earlier case.
        QStateCPU<double> d;
        QStateCPU<float> f;
        check(d, c);
        check(f, c);
    }
}

// Sizes that cannot be represented or allocated are refused and the previous
// state stays as it was.
TEST(QStateCPUInit, RefusesUnrepresentableAndUnallocatableSizes)
{
    QStateCPU<double> s;
    s.init_state(1, {0.0, 1.0});
    // Every refusal below is followed by intact(), which checks both the qubit count and the
    // amplitudes against this snapshot.
    const auto before = s.get_state_vector();
    auto intact = [&] {
        EXPECT_EQ(s.qubits_num(), 1U);
        EXPECT_EQ(s.get_state_vector(), before);
    };
    // From 63 qubits up, sizes are refused as unrepresentable, whatever the list or entry point;
    // 62 and 45 pass that check and fail only at allocation.
    expect_failure([&] { s.init_state(63, {}); }, "init_state", "a state of 63 qubits cannot be represented");
    intact();
    expect_failure([&] { s.init_state(64, {1.0}); }, "init_state", "a state of 64 qubits cannot be represented");
    intact();
    expect_failure([&] { s.init_matrix_state(70, {}); }, "init_matrix_state",
                   "a state of 70 qubits cannot be represented");
    intact();
    expect_failure([&] { s.init_state(62, {}); }, "init_state", "cannot allocate a state of 62 qubits");
    intact();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators abort on such a request instead of failing it.
    expect_failure([&] { s.init_state(45, {}); }, "init_state", "cannot allocate a state of 45 qubits");
    intact();
#endif
    // The float state is constructed with 63 qubits and never allocated, so after the refused init
    // its storage is still empty.
    QStateCPU<float> f(63);
    expect_failure([&] { f.init_state(); }, "init_state", "a state of 63 qubits cannot be represented");
    EXPECT_TRUE(f.current_state().empty());
}

// Every entry point checks its qubits before touching the state.
TEST(QStateCPUChecks, QubitsBeyondTheStateAreRefused)
{
    QStateCPU<double> s(3);
    s.init_state(3, {0, 1, 0, 0, 0, 0, 0, 0});
    const auto before = s.get_state_vector();
    Matrix m1 = row_major(hadamard());
    Matrix m2(16, 1.0), m3(64, 1.0);
    Qubits none, ctrl_bad{5}, big{0, 1, 7};
    std::vector<double> probs;
    // Each call names a qubit outside 0..2, as a target or as a control (5); the loop requires the
    // function's name and the range text on standard error and an unchanged state.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"apply_single_gate", [&] { s.apply_single_gate(3, m1, false, H_GATE); }},
        {"apply_single_gate_with_control", [&] { s.apply_single_gate_with_control(0, ctrl_bad, m1, false, X_GATE); }},
        {"_X", [&] { s._X(64); }},
        {"_H", [&] { s._H(9, m1); }},
        {"apply_double_gate", [&] { s.apply_double_gate(0, 3, m2, false, CNOT_GATE); }},
        {"apply_double_gate_with_control", [&] { s.apply_double_gate_with_control(0, 1, ctrl_bad, m2, false, CZ_GATE); }},
        {"_SWAP", [&] { s._SWAP(4, 1); }},
        {"apply_gate", [&] { s.apply_gate(big, m3, false); }},
        {"apply_control_gate", [&] { Qubits q{0, 1, 2}; s.apply_control_gate(q, {3}, m3, false); }},
        {"apply_measure", [&] { s.apply_measure(3); }},
        {"apply_measure", [&] { s.apply_measure(Qubits{0, 1, 8}); }},
        {"reset", [&] { s.reset(100); }},
        {"pmeasure", [&] { Qubits q{0, 3}; s.pmeasure(q, probs); }},
        {"get_expectation_value", [&] { s.get_expectation_value({4}, m1); }},
    };
    for (const auto& [function, call] : calls) {
        testing::internal::CaptureStderr();
        EXPECT_THROW(call(), std::runtime_error) << function;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(" " + function + " qubit "), std::string::npos) << err;
        EXPECT_NE(err.find("is out of range for a state of 3 qubits"), std::string::npos) << err;
        EXPECT_EQ(s.get_state_vector(), before) << function;
    }
    // The refused pmeasure wrote nothing into probs.
    EXPECT_TRUE(probs.empty());
}

TEST(QStateCPUChecks, RepeatedTargetsWrongMatricesAndUninitialisedStateAreRefused)
{
    QStateCPU<double> s(3);
    s.init_state();
    Matrix m2(16, 1.0), short_matrix(3, 1.0), m3(64, 1.0);
    // Two equal targets are refused, as is a repeated qubit anywhere in the list of apply_gate.
    expect_failure([&] { s.apply_double_gate(1, 1, m2, false, SWAP_GATE); }, "apply_double_gate",
                   "Repeated qubit positions found.");
    expect_failure([&] { Qubits q{0, 2, 0}; s.apply_gate(q, m3, false); }, "apply_gate",
                   "Repeated qubit positions found.");
    // A single-qubit gate needs a 2x2 matrix, 4 entries; three qubits need 8x8, 64 entries, so 16
    // is refused.
    expect_failure([&] { s.apply_single_gate(0, short_matrix, false, RX_GATE); }, "apply_single_gate",
                   "matrix of 3 entries where 4 are needed");
    expect_failure([&] { Qubits q{0, 1, 2}; s.apply_gate(q, m2, false); }, "apply_gate",
                   "matrix of 16 entries for a gate on 3 qubits");
    expect_failure([&] { Qubits q; s.apply_gate(q, m2, false); }, "apply_gate", "the gate has no qubit");
    // The expectation value is refused for three qubits and for an empty list; the state stays
    // |000>.
    expect_failure([&] { s.get_expectation_value({0, 1, 2}, m3); }, "get_expectation_value",
                   "get_expectation_value error");
    expect_failure([&] { s.get_expectation_value({}, m3); }, "get_expectation_value", "get_expectation_value error");
    EXPECT_EQ(s.current_state()[0], cd(1, 0));

    QStateCPU<double> fresh(2);
    // A state never initialised is refused by gates, not treated as zero.
    expect_failure([&] { fresh._X(0); }, "_X", "the state of 2 qubits is not initialised");
    fresh.init_state();
    // After raising the count to 4, the 4-entry state no longer matches, so it counts as
    // uninitialised.
    fresh.set_qubits_num(4);
    expect_failure([&] { fresh.apply_measure(3); }, "apply_measure", "the state of 4 qubits is not initialised");
}

TEST_F(SeededEngine, MeasurementOfBasisStates)
{
    QStateCPU<double> s(1);
    s.init_state();
    EXPECT_EQ(s.apply_measure(0), 0U);
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0}));
    s.init_state(1, {0.0, 1.0});
    for (int k = 0; k < 50; ++k) {
        s.init_state();
        EXPECT_EQ(s.apply_measure(0), 1U);
        EXPECT_EQ(s.get_state_vector(), (Matrix{0.0, 1.0}));
    }
    // Reset from |1> returns qubit 0 to |0>.
    s.reset(0);
    EXPECT_EQ(s.get_state_vector(), (Matrix{1.0, 0.0}));
}

// A branch of probability zero is never chosen, even when the rest of the
// state does not sum to one, so no factor divides by zero.
TEST_F(SeededEngine, MeasurementNeverChoosesAnEmptyBranch)
{
    // Such states arise from projector gates; init_state refuses them.
    QStateCPU<float> s(2);
    // Writing 0.5 into entry 0 leaves squared norm 0.25 with every other branch empty; measurement
    // must still pick outcome 0 and rescale the amplitude to exactly 1.
    for (int k = 0; k < 200; ++k) {
        s.init_state();
        s.current_state()[0] = 0.5f;
        EXPECT_EQ(s.apply_measure(0), 0U);
        EXPECT_EQ(s.apply_measure(1), 0U);
        EXPECT_EQ(s.current_state()[0], std::complex<float>(1, 0));
    }
    s.init_state();
    // With every amplitude zero there is no branch to choose, so measuring is refused and the zero
    // state kept.
    s.current_state()[0] = 0.0f;
    expect_failure([&] { s.apply_measure(1); }, "apply_measure", "cannot measure a state of zero norm");
    EXPECT_EQ(s.get_state_vector(), (Matrix{0.0, 0.0, 0.0, 0.0}));
}

TEST_F(SeededEngine, EqualSuperpositionCollapsesToUnitAmplitude)
{
    const double h = 1 / std::sqrt(2.0);
    QStateCPU<double> s;
    s.init_state(1, {h, h});
    for (int k = 0; k < 20; ++k) {
        s.init_state();
        const uint64_t outcome = s.apply_measure(0);
        EXPECT_NEAR(std::abs(s.current_state()[outcome]), 1.0, 1e-15);
        // The branch not taken is set to exactly zero, not merely small.
        EXPECT_EQ(s.current_state()[1 - outcome], cd(0, 0));
    }
}

template <class T>
class Measurement : public SeededEngine {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Measurement, Precisions);

// Joint outcomes of measuring three qubits of a random state, one by one in
// an unsorted order, have the frequencies of the state's distribution (5 sigma).
TYPED_TEST(Measurement, StatisticsFollowBornRule)
{
    using T = TypeParam;
    constexpr int n = 3;
    std::mt19937_64 rng(17);
    const Vec psi = random_state(n, rng);
    const Qubits order{2, 0, 1};
    QStateCPU<T> s;
    s.init_state(n, Matrix(psi.data(), psi.data() + psi.size()));
    constexpr int shots = 20000;
    std::vector<int> counts(8, 0);
    for (int k = 0; k < shots; ++k) {
        s.init_state();
        // outcomes[t] is the bit of qubit order[t]; e.g. order {2, 0, 1} and outcomes {1, 0, 1}
        // give index 4 + 0 + 2 = 6.
        const auto outcomes = s.apply_measure(order);
        uint64_t index = 0;
        for (std::size_t t = 0; t < order.size(); ++t)
            index |= outcomes[t] << order[t];
        ++counts[index];
        // The collapsed state is the basis state of the outcome.
        EXPECT_NEAR(std::abs(s.current_state()[index]), 1.0, 1e-5);
    }
    for (int i = 0; i < 8; ++i) {
        const double p = std::norm(psi[i]);
        // Binomial standard deviation per outcome; the +1 keeps the bound above zero when p is
        // near 0.
        const double sigma = std::sqrt(shots * p * (1 - p));
        EXPECT_NEAR(counts[i], shots * p, 5 * sigma + 1) << "outcome " << i;
    }
}

TYPED_TEST(Measurement, ResetLeavesQubitZeroWithBranchProbabilities)
{
    using T = TypeParam;
    std::mt19937_64 rng(18);
    const Vec psi = random_state(3, rng);
    QStateCPU<T> s;
    s.init_state(3, Matrix(psi.data(), psi.data() + psi.size()));
    for (int k = 0; k < 50; ++k) {
        s.init_state();
        // After reset, qubit 1 reads 0 with certainty whichever branch the random draw took.
        s.reset(1);
        Qubits q{1};
        std::vector<double> probs;
        s.pmeasure(q, probs);
        EXPECT_NEAR(probs[0], 1.0, 1e-6);
        EXPECT_NEAR(probs[1], 0.0, 1e-12);
    }
}

TEST(QStateCPUProbabilities, PmeasureExamples)
{
    const Vec a = (Vec(4) << cd(0.1, 0.2), cd(0.3, 0), cd(0, 0.5), cd(0.4, 0.6)).finished();
    auto s = make_state<double>(a, 2);
    auto p = [&](int i) { return std::norm(a[i]); };
    Qubits q1{1};
    std::vector<double> probs;
    s.pmeasure(q1, probs);
    // Qubit 1 splits indices {0, 1} from {2, 3}.
    EXPECT_EQ(probs, (std::vector<double>{p(0) + p(1), p(2) + p(3)}));
    Qubits q10{1, 0};
    probs.clear();
    s.pmeasure(q10, probs);
    // Bit t of the result index comes from the t-th listed qubit: amplitude 1 has qubit 0 set, so
    // with (1, 0) it lands at index 2, giving p0, p2, p1, p3.
    EXPECT_EQ(probs, (std::vector<double>{p(0), p(2), p(1), p(3)}));
    // A probs vector of matching size is added to, not overwritten.
    probs = {0.5, 0.5};
    s.pmeasure(q1, probs);
    EXPECT_EQ(probs, (std::vector<double>{0.5 + (p(0) + p(1)), 0.5 + (p(2) + p(3))}));
    Qubits none;
    probs.clear();
    // No qubits gives one entry holding the total squared norm.
    s.pmeasure(none, probs);
    ASSERT_EQ(probs.size(), 1U);
    EXPECT_DOUBLE_EQ(probs[0], p(0) + p(1) + p(2) + p(3));
}

TEST(QStateCPUProbabilities, MarginalsMatchFullDistribution)
{
    constexpr int n = 6;
    std::mt19937_64 rng(19);
    const Vec psi = random_state(n, rng);
    QStateCPU<float> s;
    s.init_state(n, Matrix(psi.data(), psi.data() + psi.size()));
    for (std::size_t k = 1; k <= 4; ++k) {
        Qubits q = pick_qubits(k, n, rng);
        // The list is copied before pmeasure, which takes it by non-const reference; the expected
        // index follows the order as given.
        const Qubits listed = q;
        std::vector<double> probs;
        s.pmeasure(q, probs);
        std::vector<double> expected(std::size_t{1} << k, 0.0);
        for (Eigen::Index j = 0; j < psi.size(); ++j) {
            uint64_t r = 0;
            for (std::size_t t = 0; t < k; ++t)
                r |= ((uint64_t(j) >> listed[t]) & 1U) << t;
            expected[r] += std::norm(psi[j]);
        }
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_NEAR(probs[r], expected[r], 1e-6);
    }
}

TEST(QStateCPUProbabilities, ExpectationValueOfProjectors)
{
    std::mt19937_64 rng(20);
    const Vec psi = random_state(3, rng);
    auto s = make_state<double>(psi, 3);
    Matrix p0{1.0, 0.0, 0.0, 0.0};
    double want = 0;
    // Projector on qubit 0 = 0 keeps the even indices.
    for (int i = 0; i < 8; i += 2)
        want += std::norm(psi[i]);
    EXPECT_NEAR(s.get_expectation_value({0}, p0), want, 1e-14);
    // Computing the expectation value leaves the amplitudes as they were.
    EXPECT_EQ(amplitudes(s), psi);

    // Projector on qubit 2 = 1 and qubit 0 = 0: index 1 of the matrix is the
    // first listed qubit, so with the list (2, 0) it is entry (1, 1).
    Matrix proj(16, 0.0);
    // Entry (1, 1) is qubit 2 = 1 and qubit 0 = 0, which are state indices 4 (100) and 6 (110).
    proj[1 * 4 + 1] = 1.0;
    EXPECT_NEAR(s.get_expectation_value({2, 0}, proj), std::norm(psi[4]) + std::norm(psi[6]), 1e-14);

    // The same operator applied through apply_gate as a (non-unitary) Kraus
    // operator leaves exactly that weight: one order for both.
    const Mat k = random_unitary(4, rng) * 0.6;
    Matrix km = row_major(k);
    const double p = s.get_expectation_value({2, 0}, km);
    Qubits q{2, 0};
    s.apply_gate(q, km, false);
    EXPECT_NEAR(amplitudes(s).squaredNorm(), p, 1e-14);
}

// The expectation value is exactly the squared norm, summed in ascending
// index order in double, of the state the matrix kernels leave.
TYPED_TEST(Measurement, ExpectationValueIsNormOfAppliedOperator)
{
    using T = TypeParam;
    constexpr int n = 5;
    std::mt19937_64 rng(21);
    const Vec psi = random_state(n, rng);
    const std::vector<Qubits> lists = {{0}, {3}, {4}, {0, 1}, {1, 0}, {4, 2}, {0, 4}, {3, 1}};
    for (const auto& q : lists) {
        const Mat k = random_unitary(1 << q.size(), rng) * 0.7;
        auto s = make_state<T>(psi, n);
        Matrix m = row_major(k);
        const double got = s.get_expectation_value(q, m);
        // The copy gets the same kernel applied, and its squared norm summed in double, in order,
        // must match bit for bit.
        QStateCPU<T> image(s);
        Matrix m2 = row_major(k);
        if (q.size() == 1)
            image._single_qubit_normal_unitary(q[0], m2, false);
        else
            image._double_qubit_normal_unitary(q[0], q[1], m2, false);
        double want = 0.0;
        for (const auto& a : image.current_state())
            want += static_cast<double>(a.real() * a.real() + a.imag() * a.imag());
        EXPECT_EQ(got, want) << q.size() << " qubits, first " << q[0];
        // Comparing against a rebuilt state shows the expectation call did not touch s.
        EXPECT_EQ(amplitudes(s), amplitudes(make_state<T>(psi, n))) << "the state is unchanged";
    }
}

TEST(QStateCPUIndex, InsertAndLoadIndex)
{
    using S = QStateCPU<double>;
    // Inserts zero bits at the given positions: 5 = 101 with a zero at bit 1 becomes 1001 = 9;
    // 0b11 with zeros at 0 and 2 becomes 1010.
    EXPECT_EQ(S::_insert(5, 1), 9U);
    // The order of the positions does not change the result.
    EXPECT_EQ(S::_insert(0b1011, 1, 3), S::_insert(0b1011, 3, 1));
    EXPECT_EQ(S::_insert(0b11, 0, 2), 0b1010U);
    EXPECT_EQ(S::_insert(0b111, 0, 2, 4), 0b101010U);
    EXPECT_EQ(S::_insert(0b1, 0, 1, 2, 3), 0b10000U);
    EXPECT_EQ(S::_insert(0b111, 1, 2, 3, 5, 6), 0b10010001U);
    Qubits q{3, 1};
    // The vector overload sorts the list in place, as the next check shows.
    EXPECT_EQ(S::_insert(0b111, q), S::_insert(0b111, 1, 3));
    EXPECT_EQ(q, (Qubits{1, 3}));
    EXPECT_EQ(S::_insert(Qubits{1, 3}, 2, 0b111), S::_insert(0b111, 1, 3));
    // Shifts stay in 64 bits above bit 32.
    EXPECT_EQ(S::_insert(uint64_t{1} << 40, 35), uint64_t{1} << 41);
    uint64_t out[4];
    // Fills out with base 16 plus every combination of bits 0 and 2: 16, 17, 20, 21.
    S::load_index(16, 2, out, 4, Qubits{0, 2});
    EXPECT_EQ(std::vector<uint64_t>(out, out + 4), (std::vector<uint64_t>{16, 17, 20, 21}));
    // 1024 amplitudes are handled by one thread.
    EXPECT_EQ(S(3)._omp_thread_num(1024), 1U);
}

TEST(QStateCPUCopy, CopyCarriesAmplitudesAndHeldState)
{
    QStateCPU<double> s;
    s.init_state(1, {0.0, 1.0});
    s._X(0);
    // The copy carries the held state too: its init_state brings back {0, 1} though the current
    // amplitudes are {1, 0}.
    QStateCPU<double> c(s);
    EXPECT_EQ(c.get_state_vector(), s.get_state_vector());
    c.init_state();
    EXPECT_EQ(c.get_state_vector(), (Matrix{0.0, 1.0}));
}

} // namespace
} // namespace Tavrin3
