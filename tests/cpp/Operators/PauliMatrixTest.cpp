/*
 * Checks conversion between dense matrices and Pauli operators, reversal of qubit order in
 * matrices, and application of Pauli operators to state vectors. Each result is compared against a
 * dense reference built from Kronecker products of the textbook Pauli matrices. Random inputs come
 * from fixed-seed mt19937_64 generators, so every run sees the same matrices and states.
 * Approximate results are checked with isApprox or per-amplitude distances, while exact ones such
 * as swapped amplitudes use EXPECT_EQ. Failure cases pin the full exception text, either through
 * try/catch or through TestSupport::expect_failure.
 */
#include "Operators/PauliMatrix.h"

#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "Operators/Hamiltonian.h"
#include "Operators/MatrixToPauli.h"
#include "Operators/OperatorTestSupport.h"
#include "Operators/PauliEvolve.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using HamiltonianPauli::PauliTerm;
using TestSupport::Mat;

// Eigen's comma initializer fills row by row, so real2(a, b, c, d) has rows (a, b) and (c, d).
Eigen::MatrixXd real2(double a, double b, double c, double d)
{
    Eigen::MatrixXd m(2, 2);
    m << a, b, c, d;
    return m;
}

// Adding the transpose makes entries (i, j) and (j, i) both equal a(i, j) + a(j, i). Each call
// draws dim * dim normals from rng, so the order of calls decides every later draw.
Eigen::MatrixXd random_symmetric(int dim, std::mt19937_64& rng)
{
    std::normal_distribution<double> g;
    Eigen::MatrixXd a(dim, dim);
    for (int i = 0; i < dim; ++i)
        for (int j = 0; j < dim; ++j)
            a(i, j) = g(rng);
    return a + a.transpose();
}

TEST(MatrixToPauliTest, SmallMatrices)
{
    // diag(1, -1) is Z and the swap matrix is X, each with coefficient 1.
    EXPECT_TRUE(PauliOperator(real2(1, 0, 0, -1)) == PauliOperator(PauliTerm("Z0", 1.0)));
    EXPECT_TRUE(PauliOperator(real2(0, 1, 1, 0)) == PauliOperator(PauliTerm("X0", 1.0)));
    const PauliOperator upper(real2(0, 1, 0, 0));
    // The coefficients 0.5 and -0.5i give (X - iY) / 2. In textbook matrices that has its 1 at row
    // 1, column 0, which is the transpose of the input.
    EXPECT_TRUE(upper == PauliOperator(std::vector<std::string>{"X0", "Y0"}, std::vector<cd>{0.5, cd(0, -0.5)}));
    // The back conversion nevertheless returns the input itself, with its 1 at row 0, column 1.
    EXPECT_TRUE(transPauliOperatorToMatrix(upper).isApprox(Mat(real2(0, 1, 0, 0).cast<cd>())));

    Eigen::MatrixXd diag = Eigen::MatrixXd::Zero(4, 4);
    // Worked weights: the identity takes the mean (1+2+3+4)/4 = 2.5. Z0 takes +1 on even indices
    // and -1 on odd ones, giving (1-2+3-4)/4 = -0.5. Z1 splits indices 0,1 from 2,3, giving
    // (1+2-3-4)/4 = -1.
    diag.diagonal() << 1, 2, 3, 4;
    EXPECT_TRUE(PauliOperator(diag) ==
                PauliOperator(std::vector<std::string>{"I0", "Z0", "Z1"}, std::vector<cd>{2.5, -0.5, -1.0}) +
                    PauliOperator());
    // A zero matrix yields no terms at all.
    EXPECT_TRUE(PauliOperator(Eigen::MatrixXd::Zero(4, 4)).empty());
    // A 1 x 1 matrix weights the identity term.
    EXPECT_TRUE(PauliOperator(Eigen::MatrixXd::Constant(1, 1, 3.0)) == PauliOperator(PauliTerm(cd(3, 0))));

    // The three inputs cover three failures: a side that is not a power of two (3x3), a matrix
    // that is not square (2x4), and an empty 0x0 matrix. If construction returns normally,
    // ADD_FAILURE records an error.
    for (const Eigen::MatrixXd& bad : {Eigen::MatrixXd(Eigen::MatrixXd::Zero(3, 3)),
                                       Eigen::MatrixXd(Eigen::MatrixXd::Zero(2, 4)), Eigen::MatrixXd()}) {
        try {
            PauliOperator op(bad);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The input matrix is not a 2^n-dimensional square matrix!");
        }
    }
    // Building a Hamiltonian from a matrix goes through the same shape check.
    EXPECT_THROW(Hamiltonian(Eigen::MatrixXd(Eigen::MatrixXd::Zero(3, 3))), std::runtime_error);
}

TEST(MatrixToPauliTest, RoundTripsOnRandomMatrices)
{
    std::mt19937_64 rng(31);
    // With n from 1 to 3, dim takes the values 2, 4 and 8.
    for (int n = 1; n <= 3; ++n) {
        const int dim = 1 << n;
        const Eigen::MatrixXd h = random_symmetric(dim, rng);
        const PauliOperator op(h);
        // A real symmetric input must give coefficients whose imaginary parts are exactly 0.0, not
        // merely small.
        for (const auto& t : op.terms())
            EXPECT_EQ(t.coef().imag(), 0.0);
        // Symmetric input: the operator's matrix is the input itself.
        EXPECT_TRUE(TestSupport::dense_operator(op, n).isApprox(h.cast<cd>(), 1e-12));
        EXPECT_TRUE(transPauliOperatorToMatrix(op).isApprox(h.cast<cd>(), 1e-12));

        // The fresh distribution still draws from the same rng. Entries where (i + j) % 3 == 0,
        // such as (0,0) and (1,2), are fixed at zero, and the rest are unrelated, so the matrix is
        // generally not symmetric.
        std::normal_distribution<double> g;
        Eigen::MatrixXd a(dim, dim);
        for (int i = 0; i < dim; ++i)
            for (int j = 0; j < dim; ++j)
                a(i, j) = (i + j) % 3 == 0 ? 0.0 : g(rng);
        const PauliOperator general(a);
        // transPauliOperatorToMatrix undoes the transpose noted below, so it returns a itself.
        EXPECT_TRUE(transPauliOperatorToMatrix(general).isApprox(a.cast<cd>(), 1e-12));
        // The operator itself maps |c> to sum_r a(c, r) |r>: its matrix is the transpose.
        EXPECT_TRUE(TestSupport::dense_operator(general, n).isApprox(a.transpose().cast<cd>(), 1e-12));
    }
}

TEST(MatrixToPauliTest, Helpers)
{
    const Eigen::MatrixXd m(Eigen::MatrixXd::Zero(2, 2));
    const HamiltonianPauli::MatrixToPauli d(m);
    // ASCII2BIN writes the least significant bit first: 6 = 0b110 gives {0, 1, 1}. Zero gives a
    // single digit.
    EXPECT_EQ(d.ASCII2BIN(0), std::vector<int>{0});
    EXPECT_EQ(d.ASCII2BIN(6), (std::vector<int>{0, 1, 1}));
    // Here the digits come out most significant first and padded to 3 bits: 1 gives {0,0,1} and 6
    // gives {1,1,0}.
    const auto [da, db] = d.convert2FullBinaryIndex(3, 1, 6);
    EXPECT_EQ(da, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(db, (std::vector<int>{1, 1, 0}));
    // Across qubits {0, 1, 2} there are 2^3 = 8 Pauli strings, one per t.
    const auto [terms, signs] = d.convert2PauliOperator(da, db, {0, 1, 2});
    EXPECT_EQ(signs, d.convert2Coefficient(da, db));
    ASSERT_EQ(terms.size(), 8u);
    // popcount(1 & t) is odd exactly when t is odd, so every odd t carries sign -1 and every even
    // t carries sign +1.
    for (uint64_t t = 0; t < 8; ++t)
        EXPECT_EQ(signs[t], (__builtin_popcountll(1 & t) & 1) ? -1 : 1);
    // |1><6| = sum_t sign(t) S(t) / 8, checked densely.
    Mat sum = Mat::Zero(8, 8);
    for (uint64_t t = 0; t < 8; ++t)
        sum += static_cast<double>(signs[t]) * TestSupport::dense_term(terms[t], 3) / 8.0;
    Mat expected = Mat::Zero(8, 8);
    // Row 1, column 6 is the single nonzero entry of |1><6|.
    expected(1, 6) = 1.0;
    EXPECT_TRUE(sum.isApprox(expected));
}

TEST(PauliMatrixTest, LettersAndConventions)
{
    EXPECT_TRUE(transPauliOperatorToMatrix(PauliOperator(PauliTerm("X0", 1.0))).isApprox(TestSupport::pauli_x()));
    EXPECT_TRUE(transPauliOperatorToMatrix(PauliOperator(PauliTerm("Z0", 1.0))).isApprox(TestSupport::pauli_z()));
    // The transpose of Y.
    EXPECT_TRUE(transPauliOperatorToMatrix(PauliOperator(PauliTerm("Y0", 1.0)))
                    .isApprox(Mat(TestSupport::pauli_y().transpose())));
    // Qubit 1 is bit 1 of the index, so indices 0 and 1 get +2 and indices 2 and 3 get -2.
    const Mat z1 = transPauliOperatorToMatrix(PauliOperator(PauliTerm("Z1", 2.0)));
    EXPECT_TRUE(z1.isApprox(Mat(Eigen::VectorXcd((Eigen::VectorXcd(4) << 2, 2, -2, -2).finished()).asDiagonal())));
    PauliOperator empty;
    // With no terms, the size follows max_qbit_idx + 1 = 3 qubits, which gives an 8x8 zero matrix
    // rather than an empty one.
    empty.set_max_qbit_idx(2);
    EXPECT_TRUE(transPauliOperatorToMatrix(empty).isApprox(Mat::Zero(8, 8)) &&
                transPauliOperatorToMatrix(empty).rows() == 8);
    // X20 spans 21 qubits, past the 12-qubit limit, so the conversion must fail.
    PauliOperator wide(PauliTerm("X20", 1.0));
    TestSupport::expect_failure([&] { transPauliOperatorToMatrix(wide); },
                                "the matrix of 21 qubits is too large; at most 12 qubits.");
}

TEST(PauliMatrixTest, ReverseQubitOrder)
{
    std::mt19937_64 rng(3);
    const Mat u = TestSupport::random_unitary(8, rng);
    // Reversing the order of qubits 0..2 is embedding on the qubit list (2, 1, 0).
    const Mat r = reverse_qbit_order(u);
    EXPECT_TRUE(r.isApprox(TestSupport::embed(u, {2, 1, 0}, 3)));
    // Reversal is its own inverse.
    EXPECT_TRUE(reverse_qbit_order(r).isApprox(u));
    Mat m4 = Mat::Zero(4, 4);
    // Index 1 (binary 01) becomes 2 (binary 10), so entry (1,2) moves to (2,1).
    m4(1, 2) = 5.0;
    EXPECT_EQ(reverse_qbit_order(m4)(2, 1), cd(5.0, 0));
    // A one-qubit matrix has nothing to reorder.
    EXPECT_TRUE(reverse_qbit_order(Mat(TestSupport::pauli_y())).isApprox(TestSupport::pauli_y()));
    // The real overload accepts 256 = 2^8 rows.
    const Eigen::MatrixXd real = Eigen::MatrixXd::Random(256, 256);
    EXPECT_TRUE(reverse_qbit_order(reverse_qbit_order(real)).isApprox(real));
    const std::string message =
        "<Code Pos>Tavrin3::reverse_qbit_order\n<Requirement>The input matrix src'shape should be (2^N,2^N),where "
        "N>=1 and N<=sizeof(size_t) \n<Problem>The input matrix src'shape isn't (2^N,2^N).\n";
    // 512 (N = 9) exceeds the upper bound, and 1x1 (N = 0) falls below N >= 1. 3x3 and 2x4 are not
    // (2^N, 2^N). All four give the same message.
    for (auto [rows, cols] : std::vector<std::pair<int, int>>{{512, 512}, {1, 1}, {3, 3}, {2, 4}}) {
        try {
            reverse_qbit_order(Mat(Mat::Zero(rows, cols)));
            ADD_FAILURE() << rows;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(PauliEvolveTest, MatchesDenseProducts)
{
    std::mt19937_64 rng(17);
    // The empty string is the identity term, with weight 0.3.
    const PauliOperator op(std::vector<std::string>{"Z0", "X0 X1", "Y1 Z2", "X0 Y1 Y2", "", "Y0", "Z0 Z2"},
                           std::vector<cd>{cd(0.5, 1), cd(-1.2, 0), cd(0.8, 0.1), cd(2.0, 0), cd(0.3, 0), cd(-0.7, 0),
                                           cd(0, 1)});
    const auto v = TestSupport::random_state(3, rng);
    const std::vector<cd> in(v.data(), v.data() + v.size());
    // out is prefilled with (1, -1) to show that the result is added to the existing contents
    // rather than overwriting them.
    std::vector<cd> out(8, cd(1, -1));
    evolve_state_by_pauli_operator(in, op, out);
    const Eigen::VectorXcd expected = TestSupport::dense_operator(op, 3) * v + Eigen::VectorXcd::Constant(8, cd(1, -1));
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(std::abs(out[static_cast<std::size_t>(i)] - expected[i]), 0.0, 1e-12);

    // Lengths: longer out is cut, shorter grows with zeros; no terms leaves it resized only.
    std::vector<cd> longer(16, cd(2, 0));
    // A 16-entry out is cut to 8, and its first eight values survive. With no terms, nothing is
    // added.
    evolve_state_by_pauli_operator(in, PauliOperator(), longer);
    EXPECT_EQ(longer, std::vector<cd>(8, cd(2, 0)));
    std::vector<cd> shorter;
    // An empty out grows to two zeros. Textbook Y maps |0> to i|1>, so the coefficient 2+i yields
    // (2+i)i = -1+2i on index 1.
    evolve_state_by_pauli_operator({cd(1, 0), cd(0, 0)}, PauliOperator(PauliTerm("Y0", cd(2, 1))), shorter);
    EXPECT_EQ(shorter, (std::vector<cd>{cd(0, 0), cd(-1, 2)}));
    // Letters beyond the vector act on |0>.
    std::vector<cd> beyond;
    // Bit 3 is 0 for both indices, so X3 would send each amplitude to index 8 or 9, beyond the
    // vector. Nothing lands inside, and both results stay zero.
    evolve_state_by_pauli_operator({cd(1, 0), cd(2, 0)}, PauliOperator(PauliTerm("X3", 1.0)), beyond);
    EXPECT_EQ(beyond, (std::vector<cd>{cd(0, 0), cd(0, 0)}));
    std::vector<cd> zfar;
    // Z3 sees bit 3 as 0, so its phase is +1 and the input passes through unchanged.
    evolve_state_by_pauli_operator({cd(1, 0), cd(2, 0)}, PauliOperator(PauliTerm("Z3", 1.0)), zfar);
    EXPECT_EQ(zfar, (std::vector<cd>{cd(1, 0), cd(2, 0)}));
    std::vector<cd> bad;
    TestSupport::expect_failure([&] { evolve_state_by_pauli_operator(std::vector<cd>(6), op, bad); },
                                "amplitude count 6 is not a power of two.");
}

TEST(PauliEvolveTest, MatrixVariantAndSingleQubitHelpers)
{
    // The v1 variant prints the operator, the state and its matrix, so stdout is captured.
    testing::internal::CaptureStdout();
    // X swaps the two amplitudes.
    const auto swapped = evolve_state_by_pauli_operator_v1({cd(1, 2), cd(3, 4)}, PauliOperator(PauliTerm("X0", 1.0)));
    const auto y = evolve_state_by_pauli_operator_v1({cd(1, 0), cd(0, 0)}, PauliOperator(PauliTerm("Y0", 1.0)));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(swapped, (std::vector<cd>{cd(3, 4), cd(1, 2)}));
    // Y on |0> gives -i|1>, the opposite sign to textbook Y, which matches the transposed Y seen
    // in LettersAndConventions.
    EXPECT_EQ(y, (std::vector<cd>{cd(0, 0), cd(0, -1)}));
    // rfind with start position 0 returns 0 only when the printout begins with this prefix.
    EXPECT_EQ(printed.rfind("pauli_operator:\n{ qbit_total = 1, pauli_with_coef_s = { 'X0 ':1 + 0j, } }\nstate:\n(1,2),(3,4),\nmat:\n", 0), 0u);
    // The failing call prints as well, so its output is captured and discarded.
    testing::internal::CaptureStdout();
    TestSupport::expect_failure(
        [] { evolve_state_by_pauli_operator_v1(std::vector<cd>(4), PauliOperator(PauliTerm("X0", 1.0))); },
        "state of 4 amplitudes does not match the operator's matrix of 2 rows.");
    testing::internal::GetCapturedStdout();

    cd c(1, 2);
    // For argument 5 the result is c times -i: (1+2i)(-i) = 2 - i.
    add_y_phase(5, c);
    EXPECT_EQ(c, cd(2, -1));

    std::mt19937_64 rng(23);
    const auto v = TestSupport::random_state(3, rng);
    // Unlike the v1 variant, these single-qubit routines must match the textbook X, Y and Z on
    // qubit q, to within 1e-15.
    for (uint64_t q = 0; q < 3; ++q) {
        std::vector<cd> sx(v.data(), v.data() + 8), sy = sx, sz = sx;
        X_evolove(sx, 3, q);
        Y_evolove(sy, 3, q);
        Z_evolove(sz, 3, q);
        const Eigen::VectorXcd ex = TestSupport::embed(TestSupport::pauli_x(), {q}, 3) * v;
        const Eigen::VectorXcd ey = TestSupport::embed(TestSupport::pauli_y(), {q}, 3) * v;
        const Eigen::VectorXcd ez = TestSupport::embed(TestSupport::pauli_z(), {q}, 3) * v;
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(std::abs(sx[static_cast<std::size_t>(i)] - ex[i]), 0, 1e-15);
            EXPECT_NEAR(std::abs(sy[static_cast<std::size_t>(i)] - ey[i]), 0, 1e-15);
            EXPECT_NEAR(std::abs(sz[static_cast<std::size_t>(i)] - ez[i]), 0, 1e-15);
        }
    }
    // Three qubits need 8 amplitudes, so a 4-amplitude state is refused.
    std::vector<cd> small(4);
    TestSupport::expect_failure([&] { X_evolove(small, 3, 0); },
                                "state of 4 amplitudes does not fit qubit 0 of 3 qubits.");
}

} // namespace
} // namespace Tavrin3
