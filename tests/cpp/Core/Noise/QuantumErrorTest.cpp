/*
 * Tests QuantumError: the factories for standard one-qubit channels, construction from a Kraus
 * list or a Pauli map, the tensor, compose and expand combinations, and the drawing of Pauli
 * strings and their conversion to gates or a Karus operation. Channels are compared through
 * superoperators, Choi matrices or the completeness sum from ChannelReference, with reference
 * operators built by kron from Pauli letters. An error carries a Kraus list, a Pauli map or both,
 * and error_type tells which form it is in; combinations require matching forms and qubit counts.
 * Draw tests seed the shared random engines and unseed them when done.
 */
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/Noise/ChannelReference.h"
#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Utils/RandomEngine.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

using cd = std::complex<double>;

// Returns the runtime_error text of f, or "<no failure>" when f returns; other exception types
// propagate.
template <class F>
std::string failure_text(F&& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no failure>";
}

/// Runs f with stderr captured; returns (exception text, captured stderr).
template <class F>
std::pair<std::string, std::string> failure_with_line(F&& f)
{
    testing::internal::CaptureStderr();
    std::string text = failure_text(std::forward<F>(f));
    return {text, testing::internal::GetCapturedStderr()};
}

// Any character other than X, Y or Z, including 'I', maps to the 2x2 identity.
Mat pauli_of(char letter)
{
    switch (letter) {
    case 'X': return pauli_x();
    case 'Y': return pauli_y();
    case 'Z': return pauli_z();
    default: return pauli_i();
    }
}

/// Dense operator of a Pauli string, first letter on the high-order index bit.
Mat pauli_string(const std::string& s)
{
    // Starting from the 1x1 identity leaves the first letter's kron unchanged, so "XZ" becomes
    // kron(X, Z), a 4x4 operator.
    Mat m = Mat::Identity(1, 1);
    for (char c : s)
        m = kron(m, pauli_of(c));
    return m;
}

/// Superoperator of the channel a Pauli map describes (weights normalised).
Mat pauli_map_superoperator(const PauliProbabilities& ops)
{
    // The weights are divided by their sum, so {X: 1, I: 3} gives X weight 0.25. s starts with
    // size 0 and takes the first term directly, because a size-0 matrix cannot be added to a sized
    // one.
    double total = 0;
    for (const auto& [k, p] : ops)
        total += p;
    Mat s;
    for (const auto& [key, p] : ops) {
        const Mat term = (p / total) * superoperator({pauli_string(key)});
        s = s.size() == 0 ? term : Mat(s + term);
    }
    return s;
}

// Pairs a factory's name, printed with failures, with the function from a probability to its
// error.
struct Factory {
    const char* name;
    std::function<QuantumError(double)> make;
};

// The one-parameter factories, all checked here as one-qubit errors taking a probability in [0,
// 1].
const Factory kProbabilityFactories[] = {
    {"pauli_x_error", pauli_x_error},
    {"pauli_y_error", pauli_y_error},
    {"pauli_z_error", pauli_z_error},
    {"depolarizing_error", depolarizing_error},
    {"amplitude_damping_error", amplitude_damping_error},
    {"phase_damping_error", phase_damping_error},
};

} // namespace

TEST(QuantumErrorFactories, EveryKrausListIsComplete)
{
    // Each factory at each p, including the ends 0 and 1, must give Kraus operators whose K†K sum
    // to the 2x2 identity.
    for (const auto& f : kProbabilityFactories)
        for (double p : {0.0, 0.013, 0.25, 0.5, 0.97, 1.0}) {
            const auto error = f.make(p);
            EXPECT_EQ(error.qubit_num(), 1u);
            const Mat sum = completeness(dense_list(error.karus_matrices()));
            EXPECT_LT(max_abs(sum - Mat::Identity(2, 2)), 1e-12) << f.name << " " << p;
        }
    // The decoherence cases cover T2 above T1 up to exactly 2*T1 (10 and 20) and T2 below T1, each
    // with four Kraus operators.
    for (auto [t1, t2, t] : {std::tuple{50.0, 70.0, 0.2}, {10.0, 20.0, 5.0}, {3.0, 0.5, 1.0}}) {
        const auto error = decoherence_error(t1, t2, t);
        EXPECT_EQ(error.error_type(), KARUS_MATRICES);
        EXPECT_EQ(error.karus_matrices().size(), 4u);
        EXPECT_LT(max_abs(completeness(dense_list(error.karus_matrices())) - Mat::Identity(2, 2)), 1e-12);
    }
}

TEST(QuantumErrorFactories, PauliFormKrausListDescribesTheSameChannelAsTheMap)
{
    for (const auto& f : kProbabilityFactories) {
        // Amplitude damping is skipped because it is built in Kraus form, with no Pauli map to
        // compare against.
        if (std::string(f.name) == "amplitude_damping_error")
            continue;
        for (double p : {0.0, 0.1, 0.6, 1.0}) {
            const auto error = f.make(p);
            // Pauli-form factories carry both a map and a Kraus list, and the two must give the
            // same superoperator.
            ASSERT_EQ(error.error_type(), PAULI_OPS) << f.name;
            const Mat from_kraus = superoperator(dense_list(error.karus_matrices()));
            EXPECT_LT(max_abs(from_kraus - pauli_map_superoperator(error.error_ops())), 1e-12)
                << f.name << " " << p;
        }
    }
}

TEST(QuantumErrorFactories, MapsAndMatricesAsDocumented)
{
    const auto x = pauli_x_error(0.1);
    EXPECT_EQ(x.error_ops(), (PauliProbabilities{{"X", 0.1}, {"I", 0.9}}));
    ASSERT_EQ(x.karus_matrices().size(), 2u);
    EXPECT_EQ(x.karus_matrices()[0], (KarusMatrix{std::sqrt(0.9), 0.0, 0.0, std::sqrt(0.9)}));
    EXPECT_EQ(x.karus_matrices()[1], (KarusMatrix{0.0, std::sqrt(0.1), std::sqrt(0.1), 0.0}));

    const double p = 0.3;
    // The second Kraus matrix is sqrt(p)·Y, whose flat form is {0, -i, i, 0}.
    EXPECT_EQ(pauli_y_error(p).karus_matrices()[1],
              (KarusMatrix{0.0, cd(0, -std::sqrt(p)), cd(0, std::sqrt(p)), 0.0}));

    const auto dep = depolarizing_error(1.0);
    for (const char* k : {"X", "Y", "Z", "I"})
        EXPECT_DOUBLE_EQ(dep.error_ops().at(k), 0.25) << k;
    EXPECT_NEAR(dep.karus_matrices()[0][0].real(), 0.5, 1e-15);
    EXPECT_NEAR(dep.karus_matrices()[1][1].real(), 0.5, 1e-15);

    const auto pd = phase_damping_error(0.0);
    EXPECT_EQ(pd.error_ops(), (PauliProbabilities{{"Z", 0.0}, {"I", 1.0}}));
    // With lambda = 0.36, sqrt(1 - lambda) = 0.8, so the Z weight is (1 - 0.8)/2 = 0.1.
    const double lambda = 0.36;
    EXPECT_DOUBLE_EQ(phase_damping_error(lambda).error_ops().at("Z"), (1 - std::sqrt(1 - lambda)) / 2);
}

TEST(QuantumErrorFactories, AmplitudeDampingMovesOneToZeroWithProbabilityGamma)
{
    // From |1><1| the channel moves gamma = 0.3 of the population to |0><0| and leaves 0.7; |0><0|
    // passes through unchanged.
    const double gamma = 0.3;
    const auto kraus = dense_list(amplitude_damping_error(gamma).karus_matrices());
    Mat one = Mat::Zero(2, 2);
    one(1, 1) = 1;
    const Mat out = apply_channel(kraus, one);
    EXPECT_NEAR(out(0, 0).real(), gamma, 1e-15);
    EXPECT_NEAR(out(1, 1).real(), 1 - gamma, 1e-15);
    Mat zero = Mat::Zero(2, 2);
    zero(0, 0) = 1;
    EXPECT_LT(max_abs(apply_channel(kraus, zero) - zero), 1e-15);
}

TEST(QuantumErrorFactories, DecoherenceRelaxesPopulationsByT1AndCoherencesByT2)
{
    // From |+><+|, all entries 0.5, the excited population decays by exp(-t/T1) and the
    // off-diagonal magnitude by exp(-t/T2): 0.5·exp(-0.175) and 0.5·exp(-7/30) here.
    const double t1 = 40, t2 = 30, t = 7;
    const auto kraus = dense_list(decoherence_error(t1, t2, t).karus_matrices());
    Mat plus = Mat::Constant(2, 2, 0.5);
    const Mat out = apply_channel(kraus, plus);
    EXPECT_NEAR(out(1, 1).real(), 0.5 * std::exp(-t / t1), 1e-14);
    EXPECT_NEAR(std::abs(out(0, 1)), 0.5 * std::exp(-t / t2), 1e-14);
}

TEST(QuantumErrorFactories, RefuseParametersWithoutAValidChannel)
{
    const double nan = std::nan("");
    // stderr is captured across every refusal; at the end it must contain a report that starts
    // with the refusing factory's name.
    testing::internal::CaptureStderr();
    for (const auto& f : kProbabilityFactories)
        for (double p : {-0.01, 1.01, nan})
            EXPECT_EQ(failure_text([&] { f.make(p); }), "quantum error probability must lie in [0, 1].")
                << f.name << " " << p;
    // Each triple breaks one rule: a zero or negative time, a NaN, or an infinite gate time.
    const std::tuple<double, double, double> bad_times[] = {
        {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {-1, 1, 1}, {1, 1, -1}, {nan, 1, 1}, {1, 1, INFINITY}};
    for (auto [t1, t2, t] : bad_times)
        EXPECT_EQ(failure_text([&] { decoherence_error(t1, t2, t); }),
                  "decoherence_error needs T1 > 0, T2 > 0 and a finite gate time > 0.");
    // T2 may not exceed 2*T1: with T1 = 10, 20.001 is refused and exactly 20 passes.
    EXPECT_EQ(failure_text([] { decoherence_error(10, 20.001, 1); }),
              "decoherence_error needs T2 <= 2 * T1.");
    EXPECT_NO_THROW(decoherence_error(10, 20, 1));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_NE(lines.find("pauli_x_error quantum error probability must lie in [0, 1]."), std::string::npos);
}

TEST(QuantumErrorConstruction, KrausFormTakesQubitCountFromMatrixSize)
{
    // A Kraus-built error takes its qubit count from the matrix length, 4 entries for one qubit
    // and 16 for two, and has an empty Pauli map.
    const QuantumError one(KarusMatrices{KarusMatrix(4, 0.5)});
    EXPECT_EQ(one.qubit_num(), 1u);
    EXPECT_EQ(one.error_type(), KARUS_MATRICES);
    EXPECT_TRUE(one.error_ops().empty());
    EXPECT_EQ(QuantumError(KarusMatrices{KarusMatrix(16)}).qubit_num(), 2u);

    // A single-entry matrix is refused as well, so no error has zero qubits.
    const std::pair<KarusMatrices, const char*> refused[] = {
        {{}, "karus matrices is empty"},
        {{KarusMatrix(4), KarusMatrix(16)}, "matrices param error"},
        {{KarusMatrix(9)}, "karus matrices size error"},
        {{KarusMatrix(1)}, "karus matrices size error"},
    };
    for (const auto& [list, message] : refused)
        EXPECT_EQ(failure_text([&] { QuantumError e(list); }), message);
}

TEST(QuantumErrorConstruction, PauliFormRefusesMalformedMaps)
{
    // Two-letter keys make a two-qubit error, which carries no Kraus list.
    const QuantumError two(PauliProbabilities{{"XY", 0.2}, {"II", 0.8}});
    EXPECT_EQ(two.qubit_num(), 2u);
    EXPECT_EQ(two.error_type(), PAULI_OPS);
    EXPECT_TRUE(two.karus_matrices().empty());

    // An empty map throws without printing, while a bad letter throws and also prints a report
    // naming the source file and the constructor.
    auto [empty_text, empty_line] = failure_with_line([] { QuantumError e(PauliProbabilities{}); });
    EXPECT_EQ(empty_text, "quantum error ops is empty.");
    EXPECT_EQ(empty_line, "");

    auto [letter_text, letter_line] =
        failure_with_line([] { QuantumError e(PauliProbabilities{{"XA", 1.0}}); });
    EXPECT_EQ(letter_text, "quantum error ops in [X, Y, Z, I]");
    EXPECT_EQ(letter_line, "QuantumError.cpp 188 QuantumError quantum error ops in [X, Y, Z, I]\n");

    // Keys must share one length of 1 or 2, weights must be finite and non-negative, and they must
    // have a positive sum; an all-zero map fails only the sum rule.
    const std::pair<PauliProbabilities, const char*> refused[] = {
        {{{"X", 0.5}, {"XX", 0.5}}, "quantum error ops keys must all be 1 or all be 2 letters long."},
        {{{"XXX", 1.0}}, "quantum error ops keys must all be 1 or all be 2 letters long."},
        {{{"", 1.0}}, "quantum error ops keys must all be 1 or all be 2 letters long."},
        {{{"X", -0.1}, {"I", 1.1}}, "quantum error ops probabilities must be finite and non-negative."},
        {{{"X", std::nan("")}}, "quantum error ops probabilities must be finite and non-negative."},
        {{{"X", 0.0}, {"I", 0.0}}, "quantum error ops probabilities must have a positive finite sum."},
    };
    testing::internal::CaptureStderr();
    for (const auto& [ops, message] : refused)
        EXPECT_EQ(failure_text([&] { QuantumError e(ops); }), message);
    testing::internal::GetCapturedStderr();
}

TEST(QuantumErrorConstruction, SetKarusMatricesMustFitTheQubitCount)
{
    // A refused set leaves the earlier Kraus list in place; an accepted one replaces it without
    // changing error_type, which stays PAULI_OPS.
    auto error = pauli_x_error(0.2);
    EXPECT_EQ(failure_text([&] { error.set_karus_matrices({}); }), "karus matrices is empty");
    EXPECT_EQ(failure_text([&] { error.set_karus_matrices({KarusMatrix(16)}); }),
              "karus matrices size error");
    EXPECT_EQ(error.karus_matrices(), pauli_x_error(0.2).karus_matrices());
    error.set_karus_matrices({KarusMatrix{1, 0, 0, 1}});
    EXPECT_EQ(error.karus_matrices().size(), 1u);
    EXPECT_EQ(error.error_type(), PAULI_OPS);
}

TEST(QuantumErrorCombination, TensorIsTheKroneckerProductOfTheChannels)
{
    const auto a = amplitude_damping_error(0.3);
    const auto b = decoherence_error(20, 25, 3);
    // Two Kraus-form errors tensor into a two-qubit Kraus-form error.
    const auto t = a.tensor(b);
    EXPECT_EQ(t.qubit_num(), 2u);
    EXPECT_EQ(t.error_type(), KARUS_MATRICES);
    // Independent: the channel whose operators are every kron(a_i, b_j).
    std::vector<Mat> reference;
    for (const auto& x : dense_list(a.karus_matrices()))
        for (const auto& y : dense_list(b.karus_matrices()))
            reference.push_back(kron(x, y));
    EXPECT_LT(max_abs(superoperator(dense_list(t.karus_matrices())) - superoperator(reference)), 1e-12);
    // The tensored list must also be complete on the 4x4 space.
    EXPECT_LT(max_abs(completeness(dense_list(t.karus_matrices())) - Mat::Identity(4, 4)), 1e-12);

    // tensor_inplace replaces the error by its tensor with itself; Choi matrices are compared
    // because the lists may differ while the channel agrees.
    auto self = a;
    self.tensor_inplace();
    EXPECT_LT(max_abs(choi(dense_list(self.karus_matrices())) -
                      choi(dense_list(a.tensor(a).karus_matrices()))), 1e-14);
}

TEST(QuantumErrorCombination, PauliTensorJoinsKeysWithThisErrorFirst)
{
    // Keys join this error's letter first: "XZ" weighs 0.1 * 0.2 = 0.02 and "II" 0.9 * 0.8 = 0.72.
    const auto t = pauli_x_error(0.1).tensor(pauli_z_error(0.2));
    EXPECT_EQ(t.error_type(), PAULI_OPS);
    EXPECT_EQ(t.qubit_num(), 2u);
    ASSERT_EQ(t.error_ops().size(), 4u);
    EXPECT_DOUBLE_EQ(t.error_ops().at("XZ"), 0.1 * 0.2);
    EXPECT_DOUBLE_EQ(t.error_ops().at("XI"), 0.1 * 0.8);
    EXPECT_DOUBLE_EQ(t.error_ops().at("IZ"), 0.9 * 0.2);
    EXPECT_DOUBLE_EQ(t.error_ops().at("II"), 0.9 * 0.8);

    // Tensor needs both errors in the same form, and the two-qubit t cannot be tensored again,
    // neither with another error nor in place.
    EXPECT_EQ(failure_text([] { pauli_x_error(0.1).tensor(amplitude_damping_error(0.1)); }),
              "tensor error_type error");
    EXPECT_EQ(failure_text([&] { t.tensor(pauli_x_error(0.1)); }), "tensor qubit num error");
    auto two = t;
    EXPECT_THROW(two.tensor_inplace(), std::runtime_error);
}

TEST(QuantumErrorCombination, ComposeAndExpandAreProductsOfSuperoperators)
{
    const auto a = amplitude_damping_error(0.4);
    const auto b = depolarizing_error(0.3);
    const Mat sa = superoperator(dense_list(a.karus_matrices()));
    const Mat sb = superoperator(dense_list(b.karus_matrices()));
    // compose: the other error first; expand: this error first.
    const auto c = a.compose(b);
    EXPECT_EQ(c.error_type(), KARUS_MATRICES);
    // With a.compose(b) giving S(a)·S(b) and a.expand(b) giving S(b)·S(a), the composed list must
    // also stay complete.
    EXPECT_LT(max_abs(superoperator(dense_list(c.karus_matrices())) - sa * sb), 1e-12);
    EXPECT_LT(max_abs(superoperator(dense_list(a.expand(b).karus_matrices())) - sb * sa), 1e-12);
    EXPECT_LT(max_abs(completeness(dense_list(c.karus_matrices())) - Mat::Identity(2, 2)), 1e-12);

    auto twice = a;
    // compose_inplace and expand_inplace each combine the error with itself; the two must produce
    // identical Kraus lists.
    twice.compose_inplace();
    EXPECT_LT(max_abs(superoperator(dense_list(twice.karus_matrices())) - sa * sa), 1e-12);
    EXPECT_LT(max_abs(choi(dense_list(twice.karus_matrices())) -
                      choi(dense_list(a.compose(a).karus_matrices()))), 1e-14);
    auto twice_expand = a;
    twice_expand.expand_inplace();
    EXPECT_EQ(twice_expand.karus_matrices(), twice.karus_matrices());

    // Composition also works between two-qubit errors of equal size.
    const auto two = a.tensor(a);
    const Mat st = superoperator(dense_list(two.karus_matrices()));
    EXPECT_LT(max_abs(superoperator(dense_list(two.compose(two).karus_matrices())) - st * st), 1e-12);
}

TEST(QuantumErrorCombination, CompositionRefusesMismatchesAndMissingKrausLists)
{
    const auto one = amplitude_damping_error(0.1);
    const auto two = one.tensor(one);
    // compose and expand both need the two errors to have the same qubit count.
    EXPECT_EQ(failure_text([&] { one.compose(two); }), "compose qubit num error");
    EXPECT_EQ(failure_text([&] { two.expand(two); }), "expand qubit num error");
    // A map-only Pauli error has no Kraus list: composing must not drop its channel.
    const QuantumError map_only(PauliProbabilities{{"X", 0.5}, {"I", 0.5}});
    EXPECT_EQ(failure_text([&] { map_only.compose(one); }), "karus matrices is empty");
    EXPECT_EQ(failure_text([&] { one.compose(map_only); }), "karus matrices is empty");
    EXPECT_EQ(failure_text([&] { one.expand(map_only); }), "karus matrices is empty");
    auto copy = map_only;
    // The refused in-place compose leaves the error in Pauli form.
    EXPECT_EQ(failure_text([&] { copy.compose_inplace(); }), "karus matrices is empty");
    EXPECT_EQ(copy.error_type(), PAULI_OPS);
}

TEST(QuantumErrorCombination, TwoQubitKrausMatricesAreTheErrorOnBothQubits)
{
    const auto e = pauli_y_error(0.25);
    // two_qubit_karus_matrices applies the error to both qubits independently, every kron(e_i,
    // e_j), while one_qubit_karus_matrices returns the plain list.
    const auto pair = e.two_qubit_karus_matrices();
    std::vector<Mat> reference;
    for (const auto& x : dense_list(e.karus_matrices()))
        for (const auto& y : dense_list(e.karus_matrices()))
            reference.push_back(kron(x, y));
    EXPECT_LT(max_abs(choi(dense_list(pair)) - choi(reference)), 1e-12);
    EXPECT_EQ(e.one_qubit_karus_matrices(), e.karus_matrices());
}

namespace {

// Tallies the strings sample_error_ops returns over draws calls.
std::map<std::string, int> draw_counts(const QuantumError& e, size_t qubits, int draws)
{
    std::map<std::string, int> counts;
    for (int i = 0; i < draws; ++i)
        ++counts[e.sample_error_ops(qubits)];
    return counts;
}

// Fails on any drawn string missing from probs, then checks each expected string's count against
// draws·p.
void expect_within_5_sigma(const std::map<std::string, int>& counts,
                           const std::map<std::string, double>& probs, int draws)
{
    for (const auto& [key, count] : counts)
        EXPECT_TRUE(probs.count(key)) << "unexpected string " << key;
    for (const auto& [key, p] : probs) {
        const auto it = counts.find(key);
        const double observed = it == counts.end() ? 0 : it->second;
        // The binomial standard deviation sqrt(n·p·(1-p)): with n = 20000 and p = 0.15 it is about
        // 50.5, so 3000 ± 252 passes. For p of 0 or 1 it is 0, leaving only the 1e-9 slack.
        const double sigma = std::sqrt(draws * p * (1 - p));
        EXPECT_LE(std::abs(observed - draws * p), 5 * sigma + 1e-9)
            << key << ": " << observed << " of " << draws << " for p = " << p;
    }
}

} // namespace

TEST(QuantumErrorDraw, FrequenciesMatchTheMapWithinFiveSigma)
{
    // A fixed seed makes the counts repeatable; unseed_random_engines at the end restores unseeded
    // draws for later tests.
    Utils::seed_random_engines(20240611);
    const int draws = 20000;
    const double p = 0.6;
    expect_within_5_sigma(draw_counts(depolarizing_error(p), 1, draws),
                          {{"X", p / 4}, {"Y", p / 4}, {"Z", p / 4}, {"I", 1 - 3 * p / 4}}, draws);

    // A one-qubit error on two qubits draws the two letters independently.
    const auto flip = pauli_x_error(0.3);
    // The letter probabilities multiply: 0.3*0.3 = 0.09, 0.3*0.7 = 0.21 for each mixed string,
    // 0.7*0.7 = 0.49.
    expect_within_5_sigma(draw_counts(flip, 2, draws),
                          {{"XX", 0.09}, {"XI", 0.21}, {"IX", 0.21}, {"II", 0.49}}, draws);

    // Unnormalised weights are normalised.
    const QuantumError two(PauliProbabilities{{"XY", 1.0}, {"ZI", 3.0}, {"II", 4.0}});
    // Weights 1, 3 and 4 sum to 8, giving 0.125, 0.375 and 0.5.
    expect_within_5_sigma(draw_counts(two, 2, draws), {{"XY", 0.125}, {"ZI", 0.375}, {"II", 0.5}},
                          draws);
    Utils::unseed_random_engines();
}

TEST(QuantumErrorDraw, SeededDrawsRepeatAndCertainErrorsAreCertain)
{
    const auto e = depolarizing_error(0.9);
    Utils::seed_random_engines(7);
    std::vector<std::string> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(e.sample_error_ops(1));
    // Reseeding with the same value replays the same 50 draws.
    Utils::seed_random_engines(7);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(e.sample_error_ops(1), first[static_cast<size_t>(i)]);
    // A Z weight of 1 yields "ZZ" on two qubits every time, and phase damping at 0 always yields
    // "I".
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(pauli_z_error(1.0).sample_error_ops(2), "ZZ");
        EXPECT_EQ(phase_damping_error(0.0).sample_error_ops(1), "I");
    }
    Utils::unseed_random_engines();
}

TEST(QuantumErrorDraw, RefusesQubitCountsOutsideTheError)
{
    const QuantumError two(PauliProbabilities{{"XX", 1.0}});
    // A two-qubit map cannot be drawn for one qubit; the printed report names error_circuit.
    auto [text, line] = failure_with_line([&] { two.sample_error_ops(1); });
    EXPECT_EQ(text, "single gate quantum error qubits != 1.");
    EXPECT_EQ(line, "QuantumError.cpp 278 error_circuit single gate quantum error qubits != 1.\n");
    testing::internal::CaptureStderr();
    // Qubit counts other than 1 or 2 are refused, and a Kraus-only error has no map to draw from.
    EXPECT_EQ(failure_text([] { pauli_x_error(0.1).sample_error_ops(3); }),
              "quantum error ops apply to gates on 1 or 2 qubits only.");
    EXPECT_EQ(failure_text([] { pauli_x_error(0.1).sample_error_ops(0); }),
              "quantum error ops apply to gates on 1 or 2 qubits only.");
    EXPECT_EQ(failure_text([] { amplitude_damping_error(0.1).sample_error_ops(1); }),
              "quantum error has no Pauli ops to draw from.");
    testing::internal::GetCapturedStderr();
}

TEST(QuantumErrorDraw, ErrorCircuitPutsEachLetterOnItsQubit)
{
    // A certain X yields one X gate on qubit 3 with no controls; with probability 0 the draw is
    // "I", which adds no gate.
    const auto x = pauli_x_error(1.0).error_circuit({3});
    ASSERT_EQ(x.m_operations.size(), 1u);
    const auto& gate = std::get<QGate>(x.m_operations[0]);
    EXPECT_EQ(gate.gate_type(), X_GATE);
    EXPECT_EQ(gate.target_qubits(), Qubits({3}));
    EXPECT_TRUE(gate.control_qubits().empty());
    EXPECT_TRUE(pauli_x_error(0.0).error_circuit({3}).m_operations.empty());

    // Letters go to gate qubits in order, the first letter on the first listed qubit: Z on 4, then
    // Z on 2.
    const auto zz = pauli_z_error(1.0).error_circuit({4, 2});
    ASSERT_EQ(zz.m_operations.size(), 2u);
    EXPECT_EQ(std::get<QGate>(zz.m_operations[0]).target_qubits(), Qubits({4}));
    EXPECT_EQ(std::get<QGate>(zz.m_operations[1]).target_qubits(), Qubits({2}));
    EXPECT_EQ(std::get<QGate>(zz.m_operations[1]).gate_type(), Z_GATE);

    // Only non-identity letters become gates, so "IY" on (7, 1) puts a single Y on qubit 1.
    const auto yi = QuantumError(PauliProbabilities{{"IY", 1.0}}).error_circuit({7, 1});
    ASSERT_EQ(yi.m_operations.size(), 1u);
    EXPECT_EQ(std::get<QGate>(yi.m_operations[0]).gate_type(), Y_GATE);
    EXPECT_EQ(std::get<QGate>(yi.m_operations[0]).target_qubits(), Qubits({1}));
}

TEST(QuantumErrorDraw, ErrorKarusCarriesTheMatricesOnFittingQubits)
{
    const auto damping = amplitude_damping_error(0.2);
    // error_karus wraps the error's Kraus list in a Karus on the given qubits.
    const Karus k = damping.error_karus({5});
    EXPECT_EQ(k.qubits(), Qubits({5}));
    EXPECT_EQ(k.karus_matrices(), damping.karus_matrices());
    // For a two-qubit error the Karus holds its qubits sorted, so (1, 0) comes back as (0, 1).
    EXPECT_EQ(damping.tensor(damping).error_karus({1, 0}).qubits(), Qubits({0, 1}));

    testing::internal::CaptureStderr();
    // The qubit count must match the error's, and a map-only Pauli error has no Kraus list to
    // wrap.
    EXPECT_EQ(failure_text([&] { damping.error_karus({0, 1}); }),
              "karus matrices on 1 qubit(s) do not fit 2 qubit(s).");
    EXPECT_EQ(failure_text([] { QuantumError(PauliProbabilities{{"X", 1.0}}).error_karus({0}); }),
              "karus matrices is empty");
    testing::internal::GetCapturedStderr();
}

TEST(QuantumErrorDraw, ErrorKarusActsLikeTheTensorFactors)
{
    // On the gate qubits (3, 1) of a 4-qubit register, a.tensor(b) must act as
    // a on qubit 3 and b on qubit 1, the way the Pauli form draws "AB".
    const auto a = amplitude_damping_error(0.3);
    const auto b = pauli_y_error(0.2);
    // Both operands are rebuilt as Kraus-form errors so that tensor takes the Kraus path; b in
    // Pauli form would not combine with the Kraus-form a.
    const auto a_kraus = a.karus_matrices();
    const QuantumError b_kraus(b.karus_matrices());
    const Karus k = QuantumError(a_kraus).tensor(b_kraus).error_karus({3, 1});
    std::vector<Mat> applied, reference;
    // embed places each operator on its qubits in a 4-qubit space; the reference applies a_i on
    // qubit 3 and b_j on qubit 1.
    for (const auto& m : dense_list(k.karus_matrices()))
        applied.push_back(embed(m, k.qubits(), 4));
    for (const auto& x : dense_list(a_kraus))
        for (const auto& y : dense_list(b.karus_matrices()))
            reference.push_back(embed(x, {3}, 4) * embed(y, {1}, 4));
    EXPECT_LT(max_abs(superoperator(applied) - superoperator(reference)), 1e-12);

    // Here "XI" is certain, and its X lands on qubit 3, the first listed, matching the factor
    // order the Kraus form must follow.
    const auto letters = pauli_x_error(1.0).tensor(pauli_z_error(0.0)).error_circuit({3, 1});
    ASSERT_EQ(letters.m_operations.size(), 1u);
    EXPECT_EQ(std::get<QGate>(letters.m_operations[0]).target_qubits(), Qubits({3}));
}
