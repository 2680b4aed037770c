/*
 * Checks the NoiseUtils helpers on Kraus matrices stored flat in row-major order, on probability
 * lists and on Pauli maps, against dense reference computations from ChannelReference. The local
 * helpers convert dense matrices to the flat form and make scaled copies or random lists from a
 * seeded generator, so each run draws the same matrices. Channel-level results are compared
 * through superoperators or Choi matrices, not entry by entry, because different Kraus lists can
 * describe one channel. Each refusal is pinned to its exact runtime_error text.
 */
#include <cmath>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/Noise/NoiseUtils.h"
#include "Core/Noise/ChannelReference.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;
using NoiseUtils::operator*;

namespace {

using cd = std::complex<double>;

// Copies a dense matrix row by row, the layout KarusMatrix uses, so entry (r, c) of an n-column
// matrix lands at index r*n + c.
KarusMatrix flat(const Mat& m)
{
    KarusMatrix f;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            f.push_back(m(r, c));
    return f;
}

// m is taken by value, so the caller's matrix is left unchanged and the scaled copy is returned.
KarusMatrix scaled(KarusMatrix m, cd factor)
{
    for (auto& z : m)
        z *= factor;
    return m;
}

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

// Fills count dim x dim matrices with real and imaginary parts from a standard normal; they are
// not normalised, which suffices for identities that hold for any Kraus lists.
KarusMatrices random_kraus_list(int dim, int count, std::mt19937_64& rng)
{
    std::normal_distribution<double> g;
    KarusMatrices list;
    for (int k = 0; k < count; ++k) {
        KarusMatrix m(static_cast<size_t>(dim * dim));
        for (auto& z : m)
            z = cd(g(rng), g(rng));
        list.push_back(m);
    }
    return list;
}

} // namespace

TEST(NoiseUtils, ProbabilitySumToleranceIsTwoToMinus23)
{
    // The sum may differ from 1 by up to 2^-23, about 1.19e-7: 1e-7 over passes, 1e-6 over fails,
    // and an empty list sums to 0 and is refused.
    EXPECT_NO_THROW(NoiseUtils::assert_probs_equal_to_one({0.1, 0.2, 0.7}));
    EXPECT_NO_THROW(NoiseUtils::assert_probs_equal_to_one({0.5, 0.5 + 1e-7}));
    EXPECT_EQ(failure_text([] { NoiseUtils::assert_probs_equal_to_one({0.5, 0.5 + 1e-6}); }),
              "The sum of probabilities is not equal to 1");
    EXPECT_EQ(failure_text([] { NoiseUtils::assert_probs_equal_to_one({}); }),
              "The sum of probabilities is not equal to 1");
}

TEST(NoiseUtils, MatrixEqualComparesPartsWithinTolerance)
{
    // matrix_equal needs equal lengths and compares real and imaginary parts separately, with a
    // tolerance between 1e-7 and 1e-6; two empty matrices are equal.
    EXPECT_TRUE(NoiseUtils::matrix_equal({}, {}));
    EXPECT_FALSE(NoiseUtils::matrix_equal({1.0}, {1.0, 0.0}));
    EXPECT_TRUE(NoiseUtils::matrix_equal({cd(1, 1)}, {cd(1 + 1e-7, 1 - 1e-7)}));
    EXPECT_FALSE(NoiseUtils::matrix_equal({cd(1, 1)}, {cd(1, 1 + 1e-6)}));
}

TEST(NoiseUtils, UniqueVectorSortsAndDropsRepeats)
{
    // unique_vector sorts in place and drops repeats, so {5, 1, 5, 3, 1} becomes {1, 3, 5}.
    std::vector<uint64_t> v{5, 1, 5, 3, 1};
    NoiseUtils::unique_vector(v);
    EXPECT_EQ(v, (std::vector<uint64_t>{1, 3, 5}));
}

TEST(NoiseUtils, TensorPutsFirstMatrixInHighOrderHalf)
{
    const KarusMatrix a{1.0, 2.0, 3.0, 4.0};
    const KarusMatrix b{0.0, 1.0, 1.0, 0.0};
    // Row 0 of the 4x4 result is a(0,0) times b's row 0 followed by a(0,1) times it: 1*{0,1} then
    // 2*{0,1}, giving 0, 1, 0, 2.
    const KarusMatrix expected{0, 1, 0, 2, 1, 0, 2, 0, 0, 3, 0, 4, 3, 0, 4, 0};
    EXPECT_EQ(NoiseUtils::tensor(a, b), expected);

    std::mt19937_64 rng(11);
    const Mat x = random_unitary(2, rng), y = random_unitary(4, rng);
    // A 2x2 with a 4x4 shows the flat tensor matches the dense Kronecker product for operands of
    // different sizes.
    EXPECT_LT(max_abs(from_row_major(NoiseUtils::tensor(flat(x), flat(y))) - kron(x, y)), 1e-14);
    // A length that is not a square, here 3, is refused.
    EXPECT_EQ(failure_text([] { NoiseUtils::tensor({1.0, 2.0, 3.0}, {1.0}); }),
              "matrices param error");
}

TEST(NoiseUtils, ProductIsTheRowMajorMatrixProduct)
{
    std::mt19937_64 rng(12);
    for (int dim : {2, 4}) {
        const Mat a = random_unitary(dim, rng), b = random_unitary(dim, rng);
        // On flat matrices operator* is the ordinary product a*b, checked for 2x2 and 4x4.
        EXPECT_LT(max_abs(from_row_major(flat(a) * flat(b)) - a * b), 1e-14);
    }
    // A shorter right operand would be read past its end.
    EXPECT_EQ(failure_text([] { return KarusMatrix(16, 1.0) * KarusMatrix(4, 1.0); }),
              "matrices param error");
}

TEST(NoiseUtils, TensorMapJoinsKeysAndMultiplies)
{
    // Keys are joined with the left key first and weights multiplied, so "XI" weighs 0.1 * 0.9 =
    // 0.09; an empty right map leaves no pairs and an empty result.
    const PauliProbabilities m{{"X", 0.1}, {"I", 0.9}};
    const auto t = NoiseUtils::tensor_map(m, m);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t.at("XX"), 0.01);
    EXPECT_DOUBLE_EQ(t.at("XI"), 0.09);
    EXPECT_DOUBLE_EQ(t.at("IX"), 0.09);
    EXPECT_DOUBLE_EQ(t.at("II"), 0.81);
    EXPECT_TRUE(NoiseUtils::tensor_map(m, {}).empty());
}

TEST(NoiseUtils, OptimizeDropsZerosAndMergesPositiveMultiples)
{
    // m and 2m are positive multiples, so they merge into one matrix carrying their combined
    // weight: m†m + 4m†m = 5m†m, hence sqrt(5)*m. The all-zero matrix is dropped.
    const KarusMatrix m{cd(0.3, 0.1), 0.2, cd(0, -0.5), 0.1};
    KarusMatrices list{m, scaled(m, 2.0), KarusMatrix(4, 0.0)};
    NoiseUtils::optimize_karus_matrices(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(NoiseUtils::matrix_equal(list[0], scaled(m, std::sqrt(5.0))));

    // m and -m are not positive multiples of each other, so both are kept.
    KarusMatrices opposite{m, scaled(m, -1.0)};
    NoiseUtils::optimize_karus_matrices(opposite);
    EXPECT_EQ(opposite.size(), 2u);

    // A list holding only a zero matrix ends empty, and the call returns true.
    KarusMatrices zeros{KarusMatrix(4, 0.0)};
    EXPECT_TRUE(NoiseUtils::optimize_karus_matrices(zeros));
    EXPECT_TRUE(zeros.empty());
}

TEST(NoiseUtils, OptimizePreservesTheChoiMatrix)
{
    std::mt19937_64 rng(13);
    for (int dim : {2, 4}) {
        auto list = random_kraus_list(dim, 3, rng);
        // Positive multiples, a phase copy and a zero matrix to merge or drop.
        list.push_back(scaled(list[0], 0.5));
        list.push_back(scaled(list[1], 3.0));
        list.push_back(scaled(list[2], cd(0, 1)));
        list.push_back(KarusMatrix(static_cast<size_t>(dim * dim), 0.0));
        const Mat before = choi(dense_list(list));
        NoiseUtils::optimize_karus_matrices(list);
        EXPECT_EQ(list.size(), 4u);
        // The Choi matrix must survive the merging unchanged even though the list itself changes.
        EXPECT_LT(max_abs(choi(dense_list(list)) - before), 1e-12 * max_abs(before));
    }
}

TEST(NoiseUtils, ComposeOfBitFlipWithItselfMergesEqualProducts)
{
    const double p = 0.3;
    const KarusMatrices flip{{std::sqrt(1 - p), 0, 0, std::sqrt(1 - p)}, {0, std::sqrt(p), std::sqrt(p), 0}};
    const auto c = NoiseUtils::get_compose_karus_matrices(flip, flip);
    ASSERT_EQ(c.size(), 2u);
    const double a = std::sqrt((1 - p) * (1 - p) + p * p), b = std::sqrt(2 * p * (1 - p));
    EXPECT_TRUE(NoiseUtils::matrix_equal(c[0], {a, 0, 0, a}));
    EXPECT_TRUE(NoiseUtils::matrix_equal(c[1], {0, b, b, 0}));
    // An empty list on either side acts as no operation, and the other list is returned as is.
    EXPECT_EQ(NoiseUtils::get_compose_karus_matrices({}, flip), flip);
    EXPECT_EQ(NoiseUtils::get_compose_karus_matrices(flip, {}), flip);
}

TEST(NoiseUtils, ComposeIsTheProductOfSuperoperators)
{
    std::mt19937_64 rng(14);
    for (int dim : {2, 4}) {
        const auto a = random_kraus_list(dim, 3, rng), b = random_kraus_list(dim, 2, rng);
        // The composed list's superoperator is S(a)·S(b), so b acts first and a second.
        const Mat expected = superoperator(dense_list(a)) * superoperator(dense_list(b));
        const Mat got = superoperator(dense_list(NoiseUtils::get_compose_karus_matrices(a, b)));
        EXPECT_LT(max_abs(got - expected), 1e-12 * max_abs(expected));
    }
}

TEST(NoiseUtils, TensorMatricesAreTheKroneckerChannel)
{
    std::mt19937_64 rng(15);
    const auto a = random_kraus_list(2, 2, rng), b = random_kraus_list(2, 3, rng);
    std::vector<Mat> reference;
    for (const auto& x : dense_list(a))
        for (const auto& y : dense_list(b))
            reference.push_back(kron(x, y));
    // get_tensor_matrices gives kron(a_i, b_j) for every pair, up to an equivalent list, hence the
    // Choi comparison.
    const auto t = NoiseUtils::get_tensor_matrices(a, b);
    EXPECT_LT(max_abs(choi(dense_list(t)) - choi(reference)), 1e-12 * max_abs(choi(reference)));

    // An empty operand yields an empty result; a 16-entry matrix against a's 4-entry matrices is
    // refused in either position.
    EXPECT_TRUE(NoiseUtils::get_tensor_matrices(a, {}).empty());
    EXPECT_EQ(failure_text([&] { NoiseUtils::get_tensor_matrices(a, {KarusMatrix(16)}); }),
              "karus matrices size error");
    EXPECT_EQ(failure_text([&] { NoiseUtils::get_tensor_matrices({KarusMatrix(16)}, a); }),
              "karus matrices size error");
}

TEST(NoiseUtils, KarusQubitNumberRefusesWhatFitsNoQubitCount)
{
    // The qubit count follows the flat length, 4 for one qubit and 16 for two. An empty list,
    // mixed lengths, the non-square-of-a-power-of-two 9 and the three-qubit 64 are each refused.
    EXPECT_EQ(NoiseUtils::get_karus_error_qubit_num({KarusMatrix(4)}), 1u);
    EXPECT_EQ(NoiseUtils::get_karus_error_qubit_num({KarusMatrix(16), KarusMatrix(16)}), 2u);
    const std::pair<KarusMatrices, const char*> refused[] = {
        {{}, "karus matrices is empty"},
        {{KarusMatrix(4), KarusMatrix(16)}, "matrices param error"},
        {{KarusMatrix(9)}, "karus matrices size error"},
        {{KarusMatrix(64)}, "karus matrices size error"},
    };
    for (const auto& [list, message] : refused)
        EXPECT_EQ(failure_text([&] { NoiseUtils::get_karus_error_qubit_num(list); }), message);
}

TEST(NoiseUtils, TensorProbsChecksSumsThenLengths)
{
    // Entries combine with the left index outer: 0.25*0.5 = 0.125 twice, then 0.75*0.5 = 0.375
    // twice. Sums are checked before lengths: {0.5, 0.5} with {1.0} passes the sums and fails on
    // length, while {0.5} fails the sum first.
    EXPECT_EQ(NoiseUtils::get_tensor_probs({0.25, 0.75}, {0.5, 0.5}),
              (std::vector<double>{0.125, 0.125, 0.375, 0.375}));
    EXPECT_EQ(failure_text([] { NoiseUtils::get_tensor_probs({0.5, 0.5}, {1.0}); }),
              "probs size error");
    EXPECT_EQ(failure_text([] { NoiseUtils::get_tensor_probs({0.5}, {0.5, 0.5}); }),
              "The sum of probabilities is not equal to 1");
}

TEST(NoiseUtils, RotationGatesAreRxRyRzAndCp)
{
    // Every value from 0 to 58 is cast to a GateType, and only RX, RY, RZ and CP may count as
    // rotation gates.
    for (int v = 0; v <= 58; ++v) {
        const auto type = static_cast<GateType>(v);
        const bool expected = type == RX_GATE || type == RY_GATE || type == RZ_GATE || type == CP_GATE;
        EXPECT_EQ(NoiseUtils::is_rotation_gate(type), expected) << v;
    }
}
