/*
 * Tests the binary-string helpers generateBinarySeries and generateCombinations, and
 * get_multi_controlled_unitary. The latter is compared with a dense embedding over random targets
 * and controls, checked on small exact cases, and checked for its refusal messages. Random draws
 * use a seeded mt19937_64 so failures repeat.
 */
#include <random>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;
using Tavrin3::GateUnitaryMatrixUtils::get_multi_controlled_unitary;

TEST(GateUnitaryMatrixUtils, BinarySeries)
{
    using Texts = std::vector<std::string>;
    // By these expectations every '0' position takes both values while every '1' stays fixed, and
    // results come in ascending order. "0100" frees three positions, giving eight strings; an
    // empty string gives one empty result.
    EXPECT_EQ(generateBinarySeries("11"), Texts({"11"}));
    EXPECT_EQ(generateBinarySeries("00"), Texts({"00", "01", "10", "11"}));
    EXPECT_EQ(generateBinarySeries("0100"),
              Texts({"0100", "0101", "0110", "0111", "1100", "1101", "1110", "1111"}));
    EXPECT_EQ(generateBinarySeries(""), Texts({""}));

    Texts out;
    // With index 0 and position list {1}, position 1 takes both values. With index 1, past the
    // only listed position, the string comes back unchanged.
    generateCombinations("x0", {1}, 0, out);
    EXPECT_EQ(out, Texts({"x0", "x1"}));
    out.clear();
    generateCombinations("ab", {0}, 1, out);
    EXPECT_EQ(out, Texts({"ab"}));
}

TEST(GateUnitaryMatrixUtils, MultiControlledAgainstDenseEmbedding)
{
    std::mt19937_64 rng(99);
    for (std::size_t t = 1; t <= 3; ++t) {
        for (std::size_t c = 0; c <= 3; ++c) {
            const auto qubits = random_qubits(t + c, 8, rng);
            const std::vector<uint64_t> targets(qubits.begin(), qubits.begin() + t);
            const std::vector<uint64_t> controls(qubits.begin() + t, qubits.end());
            // U is in library order over the targets alone.
            const Mat u = random_unitary(1 << t, rng);
            // U's bit k belongs to the target of rank k among the targets, so by_bit maps each
            // library bit to its qubit. Ranking by_bit and the controls among all qubits then
            // gives local indices for embed_controlled over t + c qubits.
            std::vector<uint64_t> target_bits = ranks(targets, targets);
            std::vector<uint64_t> by_bit(t);
            for (std::size_t k = 0; k < t; ++k)
                by_bit[target_bits[k]] = targets[k];
            const auto local_targets = ranks(by_bit, qubits);
            const auto local_controls = ranks(controls, qubits);
            const Mat want =
                embed_controlled(u, local_targets, local_controls, static_cast<int>(t + c));
            const Mat got = get_multi_controlled_unitary(u, controls, targets);
            EXPECT_LT((got - want).cwiseAbs().maxCoeff(), 1e-14) << t << " targets, " << c;
        }
    }
}

TEST(GateUnitaryMatrixUtils, MultiControlledExamples)
{
    const Mat x = pauli_x();
    // With no controls U comes back unchanged, whatever the target's index.
    EXPECT_EQ(get_multi_controlled_unitary(x, {}, {5}), x);
    // No qubits at all: the 1 x 1 matrix itself.
    const Mat phase = Mat::Constant(1, 1, std::polar(1.0, 0.3));
    EXPECT_EQ(get_multi_controlled_unitary(phase, {}, {}), phase);
    EXPECT_EQ(QOracle({}, phase).matrix(true), phase);
    Mat flip_high = Mat::Identity(8, 8);
    flip_high.row(3).swap(flip_high.row(7));
    // Controls {0, 1} with target 2 exchange states 3 and 7. Controls {2, 1} with target 0
    // exchange 6 and 7, so the order of the controls does not matter.
    EXPECT_EQ(get_multi_controlled_unitary(x, {0, 1}, {2}), flip_high);
    Mat flip_low = Mat::Identity(8, 8);
    flip_low.row(6).swap(flip_low.row(7));
    EXPECT_EQ(get_multi_controlled_unitary(x, {2, 1}, {0}), flip_low);
}

TEST(GateUnitaryMatrixUtils, Refusals)
{
    const std::string place = "GateUnitaryMatrixUtils.cpp 71 get_multi_controlled_unitary";
    // Covers a non-square U, sizes that do not fit the target count, duplicates across controls
    // and targets, within the controls and within the targets, and 41 qubits against the limit of
    // 30.
    expect_failure([] { get_multi_controlled_unitary(Mat::Zero(2, 4), {}, {0}); },
                   "matrix U not square", place);
    expect_failure([] { get_multi_controlled_unitary(Mat::Identity(4, 4), {1}, {0}); },
                   "matrix U of size 4 x 4 does not fit 1 target qubit(s).");
    expect_failure([] { get_multi_controlled_unitary(Mat::Identity(2, 2), {}, {}); },
                   "matrix U of size 2 x 2 does not fit 0 target qubit(s).");
    expect_failure([] { get_multi_controlled_unitary(pauli_x(), {3, 1}, {1}); },
                   "qubit 1 appears more than once among the controls and targets.");
    expect_failure([] { get_multi_controlled_unitary(pauli_x(), {2, 2}, {0}); },
                   "qubit 2 appears more than once among the controls and targets.");
    expect_failure([] { get_multi_controlled_unitary(Mat::Identity(4, 4), {}, {4, 4}); },
                   "qubit 4 appears more than once among the controls and targets.");
    std::vector<uint64_t> many(40);
    for (uint64_t i = 0; i < 40; ++i)
        many[i] = i + 1;
    expect_failure([&] { get_multi_controlled_unitary(pauli_x(), many, {0}); },
                   "matrix over 41 qubits is too large (at most 30).");
}
