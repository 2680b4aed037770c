/*
 * Checks a matrix-product tensor, held as a list of matrices with one per value of the physical
 * index. The tests cover scaling by bond vectors, contracting two tensors into a pair, splitting a
 * pair back into left, bond and right factors, and applying a gate matrix across the physical
 * index. Tensors come from seeded normal draws, and every result is compared with explicit Eigen
 * products; expect_reassembles multiplies a split back together and compares it with its pair.
 * Failing calls are checked for their message and for leaving their output arguments as they were.
 */
#include "Core/QuantumMachine/MPSQVM/MPSTensor.h"

#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;

// Real and imaginary parts are independent standard normal draws.
MPSMatrix random_matrix(Eigen::Index rows, Eigen::Index cols, std::mt19937_64& rng)
{
    std::normal_distribution<double> g;
    MPSMatrix m(rows, cols);
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            m(r, c) = cd(g(rng), g(rng));
    return m;
}

MPS_Tensor random_tensor(std::size_t count, Eigen::Index rows, Eigen::Index cols, std::mt19937_64& rng)
{
    MPS_Tensor t;
    for (std::size_t i = 0; i < count; ++i)
        t.data.push_back(random_matrix(rows, cols, rng));
    return t;
}

MPSBond bond(std::initializer_list<double> values)
{
    MPSBond b(Eigen::Index(values.size()));
    Eigen::Index i = 0;
    for (double v : values)
        b[i++] = v;
    return b;
}

// The pair tensor that a split must give back: left·diag(lambda)·right.
void expect_reassembles(const MPS_Tensor& pair, const MPS_Tensor& left, const MPSBond& lambda,
                        const MPS_Tensor& right, double tol = 1e-12)
{
    // The pair tensor has four matrices, indexed 2·a + b for site values a and b.
    const MPS_Tensor back = MPS_Tensor::contract(left, lambda, right);
    ASSERT_EQ(back.data.size(), 4u);
    for (std::size_t s = 0; s < 4; ++s)
        EXPECT_LT((back.data[s] - pair.data[s]).norm(), tol) << "matrix " << s;
}

TEST(MPSTensor, ScalingByBondVectors)
{
    std::mt19937_64 rng(1);
    const MPS_Tensor t = random_tensor(2, 2, 3, rng);
    MPS_Tensor same = t;
    // A bond of the single value 1.0 leaves the matrices untouched, even though its length matches
    // neither dimension.
    same.handle_gamma_by_lambda(bond({1.0}), true, true);
    same.handle_gamma_by_lambda(bond({1.0}), false, false);
    EXPECT_EQ(same.data[0], t.data[0]);
    EXPECT_EQ(same.data[1], t.data[1]);

    MPS_Tensor cols = t;
    // With true, true each column c is multiplied by the bond's value c; with false, false each
    // row r is divided by value r, as the loop below checks.
    cols.handle_gamma_by_lambda(bond({2.0, 3.0, 5.0}), true, true);
    MPS_Tensor rows = t;
    rows.handle_gamma_by_lambda(bond({0.5, 4.0}), false, false);
    for (std::size_t s = 0; s < 2; ++s)
        for (Eigen::Index r = 0; r < 2; ++r)
            for (Eigen::Index c = 0; c < 3; ++c) {
                EXPECT_EQ(cols.data[s](r, c), t.data[s](r, c) * (c == 0 ? 2.0 : c == 1 ? 3.0 : 5.0));
                EXPECT_EQ(rows.data[s](r, c), t.data[s](r, c) / (r == 0 ? 0.5 : 4.0));
            }
}

TEST(MPSTensor, ContractionOrderAndTransferStep)
{
    std::mt19937_64 rng(2);
    const MPS_Tensor left = random_tensor(2, 1, 2, rng);
    const MPS_Tensor right = random_tensor(2, 2, 3, rng);
    const MPSBond lambda = bond({0.8, 0.6});
    // Matrix 2a+b is left[a]·diag(λ)·right[b]; here 1×2 times 2×3 gives 1×3.
    const MPS_Tensor pair = MPS_Tensor::contract(left, lambda, right);
    ASSERT_EQ(pair.data.size(), 4u);
    for (std::size_t a = 0; a < 2; ++a)
        for (std::size_t b = 0; b < 2; ++b)
            EXPECT_LT((pair.data[2 * a + b] - left.data[a] * lambda.asDiagonal() * right.data[b]).norm(), 1e-14);

    MPSMatrix out;
    // contract_2_dimensions sums left[s]·right[s] over the physical index s, with no bond in
    // between.
    MPS_Tensor::contract_2_dimensions(left, right, out);
    EXPECT_LT((out - (left.data[0] * right.data[0] + left.data[1] * right.data[1])).norm(), 1e-14);

    // Shapes are compared before counts; a failure leaves the output alone.
    const MPSMatrix before = out;
    // Four 5×2 matrices fail both checks (left has 2 columns, and 2 ≠ 4 matrices), but the shape
    // message is the one thrown.
    const MPS_Tensor wide = random_tensor(4, 5, 2, rng);
    try {
        MPS_Tensor::contract_2_dimensions(left, wide, out);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "left_columns != right_rows");
    }
    try {
        // Four 2×2 matrices match in shape, so the check on matrix count fails instead.
        MPS_Tensor::contract_2_dimensions(left, random_tensor(4, 2, 2, rng), out);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "left_size != right_size");
    }
    EXPECT_EQ(out, before);
}

TEST(MPSTensor, DecomposeReassemblesWithOrthonormalFactors)
{
    std::mt19937_64 rng(3);
    const MPS_Tensor pair = random_tensor(4, 3, 2, rng);
    MPS_Tensor left, right;
    MPSBond lambda;
    MPS_Tensor::decompose(pair, left, lambda, right);
    EXPECT_EQ(lambda.size(), 4); // min(2·3, 2·2)
    // Singular values come in non-increasing order.
    for (Eigen::Index i = 1; i < lambda.size(); ++i)
        EXPECT_GE(lambda[i - 1], lambda[i]);
    expect_reassembles(pair, left, lambda, right);
    // U's columns and V's rows are orthonormal.
    const MPSMatrix u_gram = left.data[0].adjoint() * left.data[0] + left.data[1].adjoint() * left.data[1];
    const MPSMatrix v_gram = right.data[0] * right.data[0].adjoint() + right.data[1] * right.data[1].adjoint();
    EXPECT_LT((u_gram - MPSMatrix::Identity(4, 4)).norm(), 1e-12);
    EXPECT_LT((v_gram - MPSMatrix::Identity(4, 4)).norm(), 1e-12);

    // A product pair A_ab = x_a y_b has one singular value.
    const MPSMatrix x0 = random_matrix(1, 1, rng), x1 = random_matrix(1, 1, rng);
    const MPSMatrix y0 = random_matrix(1, 1, rng), y1 = random_matrix(1, 1, rng);
    // The entries are x_a·y_b, so the 2×2 block matrix has rank 1 and only one value survives.
    const MPS_Tensor product({x0 * y0, x0 * y1, x1 * y0, x1 * y1});
    MPS_Tensor::decompose(product, left, lambda, right);
    EXPECT_EQ(lambda.size(), 1);
    expect_reassembles(product, left, lambda, right);
}

TEST(MPSTensor, DecomposeDropsSingularValuesAtTheThreshold)
{
    // A diagonal pair (1x1 matrices): the block [[a, 0], [0, b]] has singular values a and b.
    for (const auto& [small, kept] : {std::pair{1e-9, 1}, std::pair{1.0000001e-9, 2}}) {
        MPSMatrix one(1, 1), zero(1, 1), tiny(1, 1);
        one(0, 0) = 1.0;
        zero(0, 0) = 0.0;
        tiny(0, 0) = small;
        MPS_Tensor left, right;
        MPSBond lambda;
        MPS_Tensor::decompose(MPS_Tensor({one, zero, zero, tiny}), left, lambda, right);
        EXPECT_EQ(lambda.size(), kept) << small;
        EXPECT_EQ(lambda[0], 1.0); // kept values are not renormalised
    }
}

TEST(MPSTensor, DecomposeOfZeroPairFailsAndLeavesOutputs)
{
    const MPSMatrix zero = MPSMatrix::Zero(1, 1);
    MPS_Tensor left({zero}), right({zero, zero});
    MPSBond lambda = bond({0.25});
    // An all-zero pair has no singular value to keep, so decompose throws.
    TestSupport::expect_failure(
        [&] { MPS_Tensor::decompose(MPS_Tensor({zero, zero, zero, zero}), left, lambda, right); }, "svd  error",
        "MPSTensor 124 decompose");
    // After the failure, left, right and lambda keep their earlier sizes and values.
    EXPECT_EQ(left.data.size(), 1u);
    EXPECT_EQ(right.data.size(), 2u);
    EXPECT_EQ(lambda, bond({0.25}));
}

TEST(MPSTensor, ApplyMatrixOnPhysicalIndex)
{
    std::mt19937_64 rng(4);
    const MPS_Tensor pair = random_tensor(4, 2, 3, rng);
    const MPSMatrix g = random_matrix(4, 4, rng);
    // Exchanging the two sites: P·G·P with P the swap of index bits.
    MPSMatrix p = MPSMatrix::Zero(4, 4);
    // P fixes indices 0 and 3 and exchanges 1 and 2, swapping which site is the high bit of the
    // pair index.
    p(0, 0) = p(1, 2) = p(2, 1) = p(3, 3) = 1.0;
    MPS_Tensor swapped = pair;
    // true applies g with the sites exchanged; this must equal applying P·g·P directly with false.
    swapped.apply_matrix(g, true);
    MPS_Tensor direct = pair;
    direct.apply_matrix(p * g * p, false);
    for (std::size_t k = 0; k < 4; ++k) {
        MPSMatrix expected = MPSMatrix::Zero(2, 3);
        for (std::size_t m = 0; m < 4; ++m)
            expected += (p * g * p)(Eigen::Index(k), Eigen::Index(m)) * pair.data[m];
        EXPECT_LT((direct.data[k] - expected).norm(), 1e-12);
        EXPECT_LT((swapped.data[k] - expected).norm(), 1e-12);
    }

    // The identity, even off by rounding, is skipped bit for bit.
    MPSMatrix almost = MPSMatrix::Identity(4, 4);
    // An identity off by 1e-13 on one entry must still leave every matrix exactly equal.
    almost(0, 0) += 1e-13;
    MPS_Tensor same = pair;
    same.apply_matrix(almost, true);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(same.data[k], pair.data[k]);
}

} // namespace
} // namespace Tavrin3
