/*
 * Checks how QResult turns recorded shots or stored amplitudes into probability lists and
 * dictionaries. Counted results come from update_counts, which records the current classical bit
 * values under one key; amplitude results are built by with_amplitudes, which sets the amplitudes
 * and run qubits directly. The tests cover key layout, marginals over qubit lists in either order,
 * empty lists, refused qubits, and when single outcome probabilities can be read without building
 * the whole list.
 */
#include <cmath>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/QResult.h"

using namespace Tavrin3;

namespace {

QResult with_amplitudes(std::vector<std::complex<double>> amps, std::vector<uint64_t> qubits)
{
    QResult r;
    r.m_amplitudes = std::move(amps);
    r.m_qubits = std::move(qubits);
    return r;
}

// Joins the thrown message, or "no throw", with everything written to stderr, so one string checks
// both.
std::string refusal(const std::function<void()>& f)
{
    testing::internal::CaptureStderr();
    std::string text = "no throw";
    try {
        f();
    } catch (const std::runtime_error& e) {
        text = e.what();
    }
    text += " | " + testing::internal::GetCapturedStderr();
    return text;
}

} // namespace

TEST(QResult, CountsGiveProbabilitiesWhateverTheList)
{
    QResult r;
    r.m_cbit_values[0] = true;
    // 480 shots with bit 0 set and 520 without give probabilities 0.48 and 0.52.
    for (int i = 0; i < 480; ++i)
        r.update_counts();
    r.m_cbit_values[0] = false;
    for (int i = 0; i < 520; ++i)
        r.update_counts();
    EXPECT_EQ(r.m_shots, 1000u);
    // Counted results ignore the qubit list, whether empty or naming qubits.
    for (const std::vector<uint64_t>& list : {std::vector<uint64_t>{}, std::vector<uint64_t>{5, 7}}) {
        auto dict = r.get_prob_dict(list);
        EXPECT_DOUBLE_EQ(dict.at("0"), 0.52);
        EXPECT_DOUBLE_EQ(dict.at("1"), 0.48);
        EXPECT_EQ(r.get_prob_list(list), std::vector<double>({0.52, 0.48}));
    }
}

TEST(QResult, CountKeysPutHighestBitLeftAndSkipUnwrittenBits)
{
    QResult r;
    r.m_cbit_values[0] = true;
    r.m_cbit_values[2] = false;
    // Only bits 0 and 2 are written: bit 2 (false) stands left, bit 0 (true) right, bit 1 is
    // skipped.
    EXPECT_EQ(r.count_key(), "01");
    r.update_counts();
    r.m_cbit_values[1] = true;
    r.update_counts();
    EXPECT_EQ(r.m_counts.at("01"), 1u);
    EXPECT_EQ(r.m_counts.at("011"), 1u);
    // Keys of different lengths: the list is sized by the longest one.
    auto list = r.get_prob_list({});
    ASSERT_EQ(list.size(), 8u);
    // "01" is index 1 and "011" index 3, one shot each out of two.
    EXPECT_DOUBLE_EQ(list[1], 0.5);
    EXPECT_DOUBLE_EQ(list[3], 0.5);
}

TEST(QResult, AmplitudeMarginals)
{
    // Only index 2 is set, so qubit 1 reads 1 and qubit 0 reads 0.
    QResult r = with_amplitudes({0, 0, 1, 0}, {0, 1});
    EXPECT_EQ(r.get_prob_list({1}), std::vector<double>({0, 1}));
    EXPECT_EQ(r.get_prob_list({0}), std::vector<double>({1, 0}));
    EXPECT_EQ(r.get_prob_list({0, 1}), std::vector<double>({0, 0, 1, 0}));
    // Listed as (1, 0), qubit 1 becomes the lowest bit, so the outcome moves to index 1.
    EXPECT_EQ(r.get_prob_list({1, 0}), std::vector<double>({0, 1, 0, 0}));
    auto dict = r.get_prob_dict({1, 0});
    // The first listed qubit is the rightmost key character.
    EXPECT_EQ(dict, (std::map<std::string, double>{{"00", 0}, {"01", 1}, {"10", 0}, {"11", 0}}));
    // A qubit listed twice gives two equal bits: only the outcomes 00 and 11 exist.
    auto twice = r.get_prob_dict({1, 1});
    EXPECT_EQ(twice, (std::map<std::string, double>{{"00", 0}, {"11", 1}}));
}

TEST(QResult, EmptyListsUseRunQubitsForDictAndAllQubitsForList)
{
    const double h = 0.5;
    // Four amplitudes but one run qubit: the dictionary covers qubit 1 only, the list both qubits.
    QResult r = with_amplitudes({std::sqrt(h), 0, 0, std::sqrt(h)}, {1});
    auto dict = r.get_prob_dict({});
    EXPECT_EQ(dict.size(), 2u);
    EXPECT_NEAR(dict.at("0"), 0.5, 1e-15);
    EXPECT_NEAR(dict.at("1"), 0.5, 1e-15);
    auto list = r.get_prob_list({});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_NEAR(list[0], 0.5, 1e-15);
    EXPECT_NEAR(list[3], 0.5, 1e-15);

    QResult empty;
    EXPECT_TRUE(empty.get_prob_dict({}).empty());
    // With no amplitudes or counts, the dictionary is empty while the list holds a single zero.
    EXPECT_EQ(empty.get_prob_list({}), std::vector<double>({0.0}));
}

TEST(QResult, ListedQubitOutsideTheStateIsRefused)
{
    // Three qubits, so qubit 3 and higher are outside the state.
    QResult r = with_amplitudes(std::vector<std::complex<double>>(8, 0.0), {0, 1, 2});
    EXPECT_EQ(refusal([&] { r.get_prob_list({4}); }),
              "qubits_list arg error. | QResult.cpp 88 get_prob_list qubits_list arg error.\n");
    EXPECT_EQ(refusal([&] { r.get_prob_dict({0, 3}); }),
              "qubits_list arg error. | QResult.cpp 20 get_prob_dict qubits_list arg error.\n");
    EXPECT_EQ(r.get_prob_list({2}).size(), 2u);
}

// Read one outcome at a time, the probabilities of an all-qubit list are the
// probability list's own entries, bit for bit; any other list needs the list.
TEST(QResult, OutcomeProbabilitiesWithoutTheListWhenEveryQubitIsListed)
{
    std::vector<std::complex<double>> amps(8);
    for (std::size_t j = 0; j < amps.size(); ++j)
        amps[j] = {0.1 * double(j) - 0.3, 0.05 * double(j * j) - 0.2};
    const QResult r = with_amplitudes(amps, {0, 1, 2});
    for (const std::vector<uint64_t>& qubits :
         std::vector<std::vector<uint64_t>>{{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}}) {
        // Any ordering of all three qubits counts.
        ASSERT_TRUE(r.outcomes_are_amplitudes(qubits));
        const std::vector<double> list = r.get_prob_list(qubits);
        for (uint64_t outcome = 0; outcome < list.size(); ++outcome)
            EXPECT_EQ(r.outcome_probability(qubits, outcome), list[outcome]) << outcome;
    }
    for (const std::vector<uint64_t>& qubits :
         std::vector<std::vector<uint64_t>>{{0, 1}, {0, 0, 1}, {0, 1, 3}, {0, 1, 2, 3}, {}})
        EXPECT_FALSE(r.outcomes_are_amplitudes(qubits));
    QResult counted = r;
    // Once counts exist, outcomes no longer come from amplitudes alone.
    counted.update_counts();
    EXPECT_FALSE(counted.outcomes_are_amplitudes({0, 1, 2}));
    EXPECT_FALSE(QResult().outcomes_are_amplitudes({0}));
}
