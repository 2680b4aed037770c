/*
 * Checks PauliOperator: id reuse, merging of terms, its constructors, arithmetic, tensor products
 * and powers, equality, and its text and list forms. It also covers the Hamiltonian wrapper and
 * the commuting-group functions. Arithmetic and grouping results are compared with dense matrices
 * from TestSupport, where bit q of a basis index is qubit q. Random operators use fixed-seed
 * generators and draw letters from "IXYZ" for qubits 0..2. Error paths pin exact exception text
 * through expect_failure or try/catch.
 */
#include "Operators/PauliOperator.h"

#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Operators/CommutingGroups.h"
#include "Operators/Hamiltonian.h"
#include "Operators/OperatorTestSupport.h"
#include "Utils/EigenDecompositions.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using HamiltonianPauli::PauliTerm;
using TestSupport::dense_operator;
using TestSupport::Mat;

// Thin wrapper so tests can build an operator from parallel lists of term strings and
// coefficients.
PauliOperator op_of(std::vector<std::string> texts, std::vector<cd> coefs)
{
    return PauliOperator(texts, coefs);
}

TEST(PauliOperatorTest, IdsAreReusedMostRecentFirst)
{
    PauliOperator op;
    // A zero coefficient, including -0.0, adds no term and takes no id.
    op.push_back(PauliTerm("X0", 0.0));
    op.push_back(PauliTerm("X0", cd(-0.0, 0.0)));
    EXPECT_TRUE(op.empty());
    EXPECT_EQ(op.last_id(), 0u);

    // X0 gets id 1. Adding -X0 cancels it, which removes the term and puts id 1 into free_ids
    // while last_id stays 1.
    op.push_back(PauliTerm("X0", 1.0));
    op.push_back(PauliTerm("X0", -1.0));
    EXPECT_TRUE(op.empty());
    EXPECT_EQ(op.last_id(), 1u);
    EXPECT_EQ(op.free_ids(), std::deque<uint64_t>{1});
    // The new Z0 reuses the freed id 1 instead of taking id 2.
    op.push_back(PauliTerm("Z0", 1.0));
    EXPECT_EQ(op.term_map().begin()->first, 1u);

    PauliOperator three = op_of({"X0", "Y0", "Z1"}, {1.0, 1.0, 1.0});
    three.push_back(PauliTerm("X0", -1.0));
    three.push_back(PauliTerm("Z1", -1.0));
    // Cancelling X0 (id 1) and Z1 (id 3) frees both ids.
    EXPECT_EQ(three.free_ids(), (std::deque<uint64_t>{1, 3}));
    // The most recently freed id is taken first: X2 gets 3, then Y2 gets 1.
    three.push_back(PauliTerm("X2", 1.0));
    three.push_back(PauliTerm("Y2", 1.0));
    EXPECT_TRUE(three.term_map().at(3).pauli_map().at(2).is_X());
    EXPECT_TRUE(three.term_map().at(1).pauli_map().at(2).is_Y());
    EXPECT_EQ(three.terms().front().coef(), cd(1.0, 0.0));
}

TEST(PauliOperatorTest, KeysDecideMerging)
{
    PauliOperator op(PauliTerm("X0", 1.0));
    // "X0 I5" merges into X0, giving coefficient 3, and the span stays at qubit 0.
    op.push_back(PauliTerm("X0 I5", 2.0));
    EXPECT_EQ(op.size(), 1u);
    EXPECT_EQ(op.terms()[0].coef(), cd(3.0, 0.0));
    EXPECT_EQ(op.max_qbit_idx(), 0u);
    // "X0 I40", however, stays a separate term.
    op.push_back(PauliTerm("X0 I40", 1.0));
    EXPECT_EQ(op.size(), 2u);
}

TEST(PauliOperatorTest, Constructors)
{
    const PauliOperator one = op_of({"X0 Z1"}, {2.0});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.terms()[0].coef(), cd(2.0, 0.0));
    // An unknown letter throws.
    EXPECT_THROW(op_of({"X0", "Q1"}, {2.0, 1.0}), std::runtime_error);

    // Without indices, the letter at position k sits on qubit k. With the reverse flag the last
    // letter becomes qubit 0, so Z lands on 0.
    const PauliOperator letters({"XZ"}, {1.0}, false);
    const PauliOperator reversed({"XZ"}, {1.0}, true);
    EXPECT_TRUE(letters.terms()[0].pauli_map().at(0).is_X());
    EXPECT_TRUE(reversed.terms()[0].pauli_map().at(0).is_Z());
    // A space takes a position as identity, which places Z on qubit 2.
    const PauliOperator gap({"X Z"}, {1.0}, false);
    EXPECT_TRUE(gap.terms()[0].pauli_map().at(2).is_Z());
    EXPECT_EQ(PauliOperator({"X", "Y", "Z"}, {1.0, 1.0, 1.0}, false).size(), 3u);

    // Two letters with only one index throw out_of_range.
    EXPECT_THROW(PauliOperator(std::vector<PauliOperator::LetterTuple>{{"XY", {3}, 1.0}}), std::out_of_range);
    // X is placed on the first listed index, 3.
    const PauliOperator tuple(std::vector<PauliOperator::LetterTuple>{{"X", {3, 4}, 1.0}});
    EXPECT_TRUE(tuple.terms()[0].pauli_map().at(3).is_X());

    const PauliOperator map({{"X0 Z1", cd(1, 0)}, {"Y2", cd(0, 1)}});
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.max_qbit_idx(), 2u);
    // Every term is widened to the operator's maximum index of 2.
    for (const auto& t : map.terms())
        EXPECT_EQ(t.get_max_qbit_idx(), 2u);
    // Letter type 2 is Y, matching letter_matrix in the test support.
    EXPECT_EQ(PauliOperator(std::string("Y")).terms()[0].pauli_map().at(0).type, 2);
}

// A term without its coefficient, or a coefficient without its term, would
// otherwise be dropped without a word.
TEST(PauliOperatorTest, ListsOfDifferentLengthsAreRefused)
{
    // The cases are: one coefficient short, one too many, no terms, and no coefficients. The
    // message quotes both counts, for example "got 2 terms and 1 coefficients".
    const std::vector<std::pair<std::vector<std::string>, std::vector<cd>>> cases = {
        {{"X0", "Z1"}, {1.0}}, {{"X0"}, {1.0, 2.0}}, {{}, {1.0}}, {{"Y3"}, {}}};
    for (const auto& [texts, coefs] : cases) {
        const std::string message = "got " + std::to_string(texts.size()) + " terms and " +
                                    std::to_string(coefs.size()) +
                                    " coefficients; each term needs exactly one coefficient";
        // Both constructor forms must check the lengths.
        TestSupport::expect_failure([&] { PauliOperator(texts, coefs); }, message);
        TestSupport::expect_failure([&] { PauliOperator(texts, coefs, false); }, message);
    }
}

TEST(PauliOperatorTest, ArithmeticMatchesDenseMatrices)
{
    const PauliOperator a = op_of({"X0 Y1", "Z2", "", "Y0 Y2"}, {cd(0.5, 1), cd(-2, 0), cd(1.5, 0), cd(0, 3)});
    const PauliOperator b = op_of({"Z0 X1", "Y2", "X0 Y1"}, {cd(1, 0), cd(0.25, -1), cd(2, 0)});
    const Mat da = dense_operator(a, 3), db = dense_operator(b, 3);
    EXPECT_TRUE(dense_operator(a + b, 3).isApprox(da + db));
    EXPECT_TRUE(dense_operator(a - b, 3).isApprox(da - db));
    EXPECT_TRUE(dense_operator(a * b, 3).isApprox(da * db));
    EXPECT_TRUE(dense_operator(b * a, 3).isApprox(db * da));
    EXPECT_TRUE(dense_operator(a * cd(0, 2), 3).isApprox(da * cd(0, 2)));
    EXPECT_TRUE(dense_operator(cd(0, 2) * a, 3).isApprox(da * cd(0, 2)));
    EXPECT_TRUE(dense_operator(a / cd(0, 2), 3).isApprox(da / cd(0, 2)));
    PauliOperator c = a;
    // c becomes a + b - a, which must equal b.
    c += b;
    c -= a;
    EXPECT_TRUE(c.is_equal_with(b + PauliOperator()));
    // *= multiplies on the right, so the dense result is db * da.
    c *= a;
    EXPECT_TRUE(dense_operator(c, 3).isApprox(db * da));

    // (X0 + Y0)^2 = 2 I: the i Z0 and -i Z0 products cancel.
    const PauliOperator xy = op_of({"X0", "Y0"}, {1.0, 1.0});
    // Expanding gives X*X + Y*Y + X*Y + Y*X = 2I + iZ - iZ.
    const PauliOperator sq = xy * xy;
    ASSERT_EQ(sq.size(), 1u);
    EXPECT_TRUE(sq.terms()[0].pauli_map().empty());
    EXPECT_EQ(sq.terms()[0].coef(), cd(2, 0));
    // The cancelled Z0 term releases its id.
    EXPECT_FALSE(sq.free_ids().empty());
    // Subtracting a single PauliTerm is supported directly.
    EXPECT_TRUE((PauliOperator(PauliTerm("X0", 1.0)) - PauliTerm("X0", 1.0)).empty());
}

TEST(PauliOperatorTest, HermitianSumsStayHermitianUnderProducts)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    const char* letters = "IXYZ";
    std::vector<std::string> texts;
    std::vector<cd> coefs;
    for (int k = 0; k < 6; ++k) {
        std::string t;
        for (int q = 0; q < 3; ++q)
            t += std::string(1, letters[rng() % 4]) + std::to_string(q) + " ";
        texts.push_back(t);
        // Real coefficients make h Hermitian, so h*h = h†h.
        coefs.emplace_back(u(rng), 0.0);
    }
    const PauliOperator h = op_of(texts, coefs);
    const Mat m = dense_operator(h * h, 3);
    EXPECT_TRUE(m.isApprox(m.adjoint()));
    // h*h is positive semi-definite.
    Eigen::SelfAdjointEigenSolver<Mat> es(m);
    EXPECT_GT(es.eigenvalues().minCoeff(), -1e-12);
}

TEST(PauliOperatorTest, ScalingByZeroAndDivisionByZero)
{
    PauliOperator op = op_of({"X0", "Z3"}, {1.0, 2.0});
    // Scaling by zero removes every term and frees ids 1 and 2, yet max_qbit_idx stays 3.
    op.update_by_multiply(0.0);
    EXPECT_TRUE(op.empty());
    EXPECT_EQ(op.max_qbit_idx(), 3u);
    EXPECT_EQ(op.free_ids(), (std::deque<uint64_t>{1, 2}));

    PauliOperator d = op_of({"X0"}, {1.0});
    const std::string message =
        "\nError: \t<Code Pos> : PauliOperator::update_by_divide\n\t<Requirement>: Can't divide 0. The scalar must "
        "be no zero.\n\t<Problem>:Here, The scalar equals 0.\n";
    // Both +0 and -0 are refused with the exact message, and the coefficient stays 1.
    for (cd zero : {cd(0, 0), cd(-0.0, -0.0)}) {
        try {
            d.update_by_divide(zero);
            ADD_FAILURE();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    EXPECT_EQ(d.terms()[0].coef(), cd(1, 0));
    // Any nonzero scalar is accepted, however tiny.
    EXPECT_NO_THROW(d / cd(0, 1e-300));
}

TEST(PauliOperatorTest, TensorProductsAndPowers)
{
    const PauliOperator x(PauliTerm("X0", 1.0)), z(PauliTerm("Z0", 1.0)), y(PauliTerm("Y0", 1.0));
    PauliOperator left = x;
    // The right operand is shifted above the left one's qubits, so Z0 lands on qubit 1.
    const PauliOperator xz = left ^ z;
    ASSERT_EQ(xz.size(), 1u);
    EXPECT_TRUE(xz.terms()[0].pauli_map().at(1).is_Z());

    PauliOperator xz2 = op_of({"X0", "Z2"}, {1.0, 1.0});
    const PauliOperator t = xz2 ^ y;
    // xz2 spans qubits 0..2, so Y moves to qubit 3. The higher qubit is the left Kronecker factor.
    EXPECT_TRUE(dense_operator(t, 4).isApprox(TestSupport::kron(TestSupport::pauli_y(), dense_operator(xz2, 3))));

    PauliOperator x0 = x;
    // x0 spans one qubit, so Y1 shifts to qubit 1 + 1 = 2.
    const PauliOperator xy1 = x0 ^ PauliOperator(PauliTerm("Y1", 1.0));
    EXPECT_EQ(xy1.max_qbit_idx(), 2u);
    EXPECT_TRUE(xy1.terms()[0].pauli_map().at(2).is_Y());
    PauliOperator empty;
    // An empty factor on either side gives an empty product.
    EXPECT_TRUE((x0 ^ empty).empty());
    EXPECT_TRUE((empty ^ x).empty());

    // Powers 0 and 1 both return the operator itself; power 0 is not the identity.
    EXPECT_TRUE((x ^ uint64_t{0}).is_equal_with(x));
    EXPECT_TRUE((x ^ uint64_t{1}).is_equal_with(x));
    // Z to the third is Z0 Z1 Z2.
    const PauliOperator z3 = z ^ uint64_t{3};
    ASSERT_EQ(z3.size(), 1u);
    EXPECT_EQ(z3.terms()[0].pauli_map().size(), 3u);
    EXPECT_EQ(z3.max_qbit_idx(), 2u);
    // An empty base never grows, so even a huge power succeeds.
    EXPECT_TRUE((empty ^ uint64_t{1000000000000}).empty());
    // Three qubits to the power 10^12 would need indices far past 65535.
    TestSupport::expect_failure([&] { (void)(xz2 ^ uint64_t{1000000000000}); },
                                "tensor power 1000000000000 of an operator of 3 qubits exceeds the largest Pauli "
                                "qubit index 65535.");

    Hamiltonian h(xz2);
    // Hamiltonian's ^ forwards to its operator.
    EXPECT_TRUE((h ^ uint64_t{2}).paulis().is_equal_with(xz2 ^ uint64_t{2}));
}

TEST(PauliOperatorTest, Equality)
{
    const PauliOperator a = op_of({"X0", "Z1"}, {1.0, 2.0});
    // Term order does not matter, and coefficients within about 1e-4 compare equal: 1.00009
    // matches 1.0, while 1.0002 below does not.
    const PauliOperator b = op_of({"Z1", "X0"}, {2.0, 1.00009});
    EXPECT_TRUE(a.is_equal_with(b));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == op_of({"X0", "Z1"}, {1.0002, 2.0}));
    PauliOperator wider = a;
    // A different max_qbit_idx alone makes operators unequal.
    wider.set_max_qbit_idx(3);
    EXPECT_FALSE(a == wider);
    // A refused index leaves the previous value of 3 in place.
    TestSupport::expect_failure([&] { wider.set_max_qbit_idx(uint64_t{1} << 63); },
                                "qubit index 9223372036854775808 exceeds the largest Pauli qubit index 65535.");
    EXPECT_EQ(wider.max_qbit_idx(), 3u);
}

TEST(PauliOperatorTest, TextAndListForms)
{
    const PauliOperator op = op_of({"Z0 X2"}, {0.5});
    EXPECT_EQ(op.to_string_with_I(false), "{ qbit_totql = 3, paulis = [ 'ZIX', ], coefs = [ 0.5 + 0j, ] }");
    EXPECT_EQ(op.to_string_with_I(true), "{ qbit_totql = 3, paulis = [ 'XIZ', ], coefs = [ 0.5 + 0j, ] }");
    EXPECT_EQ(op.to_string_without_I(false), "{ qbit_total = 3, pauli_with_coef_s = { 'Z0 X2 ':0.5 + 0j, } }");
    EXPECT_EQ(op.to_string_without_I(true), "{ qbit_total = 3, pauli_with_coef_s = { 'X2 Z0 ':0.5 + 0j, } }");
    std::ostringstream ss;
    // Streaming uses to_string_without_I(false).
    ss << op;
    EXPECT_EQ(ss.str(), op.to_string_without_I(false));
    const PauliOperator empty;
    // An empty operator still reports one qubit.
    EXPECT_EQ(empty.to_string_with_I(false), "{ qbit_totql = 1, paulis = [ ], coefs = [ ] }");
    EXPECT_EQ(empty.to_string_without_I(false), "{ qbit_total = 1, pauli_with_coef_s = { } }");
    EXPECT_TRUE(empty.tavrin2_QHamiltonian().empty());
    EXPECT_TRUE(empty.to_qcircuits().empty());
    // A negative-zero imaginary part prints as "-0j".
    EXPECT_EQ(PauliOperator(PauliTerm(cd(1, -0.0))).to_string_with_I(false),
              "{ qbit_totql = 1, paulis = [ 'I', ], coefs = [ 1 + -0j, ] }");

    const auto list = op.tavrin2_QHamiltonian();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].first, (std::map<uint64_t, char>{{0, 'Z'}, {1, 'I'}, {2, 'X'}}));

    // Without the spread step terms keep narrower spans, yet the list covers the operator.
    PauliOperator mixed(PauliTerm("X0", 1.0));
    mixed.push_back(PauliTerm("Z2", 1.0));
    // Pushing Z2 does not widen the existing X0 string, so the two strings differ in length.
    EXPECT_EQ(mixed.to_string_with_I(false), "{ qbit_totql = 3, paulis = [ 'X', 'IIZ', ], coefs = [ 1 + 0j, 1 + 0j, ] }");
    EXPECT_EQ(mixed.tavrin2_QHamiltonian()[0].first.size(), 3u);

    const auto circuits = op.to_qcircuits();
    ASSERT_EQ(circuits.size(), 1u);
    // Dividing by 0.5 strips the term's coefficient, so the circuit's matrix is the bare Pauli
    // product.
    EXPECT_TRUE(circuits[0].first.matrix().isApprox(dense_operator(op, 3) / 0.5));
}

TEST(HamiltonianTest, ForwardsToItsOperator)
{
    const PauliOperator op = op_of({"X0 Z1", "Y1"}, {1.0, 2.0});
    // h holds its own copy, so scaling h leaves op untouched.
    Hamiltonian h(op);
    EXPECT_TRUE(h.paulis().is_equal_with(op));
    h.update_by_multiply(3.0);
    EXPECT_EQ(op.terms()[0].coef(), cd(1, 0));
    EXPECT_TRUE(h == Hamiltonian(op * 3.0));
    EXPECT_TRUE((cd(2, 0) * h) == (h * cd(2, 0)));
    Hamiltonian g(std::vector<std::string>{"Z0"}, std::vector<cd>{1.0});
    Hamiltonian sum = h;
    sum += g;
    EXPECT_TRUE(sum.paulis() == h.paulis() + g.paulis());
    EXPECT_EQ(Hamiltonian().to_string_without_I(false), PauliOperator().to_string_without_I(false));
    // A letter string without indices is refused here.
    EXPECT_THROW(Hamiltonian(std::string("XY")), std::runtime_error);
    EXPECT_THROW(h.update_by_divide(0.0), std::runtime_error);
}

TEST(CommutingGroupsTest, GraphAndColouring)
{
    EXPECT_TRUE(noncommutation_graph({}, true).empty());
    EXPECT_TRUE(noncommutation_graph({"", ""}, false).empty());
    // Strings are highest qubit first: Z0 Z1, X0 X1, Z0, X1.
    const std::vector<std::string> s{"ZZ", "XX", "IZ", "XI"};
    using Edges = std::vector<std::pair<int32_t, int32_t>>;
    // Strings are read highest qubit first. Qubit-wise, ZZ and XX conflict on both qubits. Under
    // full commutation they anticommute on two positions, so they commute and the edge (0,1)
    // disappears.
    EXPECT_EQ(noncommutation_graph(s, true), (Edges{{0, 1}, {0, 3}, {1, 2}}));
    EXPECT_EQ(noncommutation_graph(s, false), (Edges{{0, 3}, {1, 2}}));
    // An invalid letter yields no edges.
    EXPECT_TRUE(noncommutation_graph({"Q", "X"}, true).empty());
    // Nodes are coloured in the listed order: 0 gets 0; 1 neighbours 0 and gets 1; 2 neighbours 1
    // and gets 0; 3 neighbours 0 and gets 1.
    EXPECT_EQ(graph_greedy_color({{0, 1}, {0, 3}, {1, 2}}, {0, 1, 2, 3}),
              (std::map<int32_t, int32_t>{{0, 0}, {1, 1}, {2, 0}, {3, 1}}));
}

TEST(CommutingGroupsTest, GroupsCommuteAndKeepTheTerms)
{
    const PauliOperator op = op_of({"Z0 Z1", "X0 X1", "Z0", "X1"}, {1.0, 2.0, 3.0, 4.0});
    // Qubit-wise, ZZ groups with Z0 and XX groups with X1.
    const auto qw = op.group_commuting(true);
    ASSERT_EQ(qw.size(), 2u);
    EXPECT_TRUE(qw[0] == op_of({"X0 X1", "X1"}, {2.0, 4.0}));
    EXPECT_TRUE(qw[1] == op_of({"Z0 Z1", "Z0"}, {1.0, 3.0}));
    // Under full commutation, ZZ and XX can share a group, and Z0 and X1 act on different qubits.
    const auto gc = op.group_commuting(false);
    ASSERT_EQ(gc.size(), 2u);
    EXPECT_TRUE(gc[0] == op_of({"Z0", "X1"}, {3.0, 4.0}));
    EXPECT_TRUE(gc[1] == op_of({"Z0 Z1", "X0 X1"}, {1.0, 2.0}));

    EXPECT_TRUE(PauliOperator().group_commuting(true).empty());

    // Seeded random operator: every group's terms commute as matrices, and the groups sum to it.
    std::mt19937_64 rng(5);
    const char* letters = "IXYZ";
    std::vector<std::string> texts;
    std::vector<cd> coefs;
    // The coefficients k + 1 are distinct, so the sum of the groups can only match big if no term
    // is lost or duplicated.
    for (int k = 0; k < 12; ++k) {
        std::string t;
        for (int q = 0; q < 3; ++q)
            t += std::string(1, letters[rng() % 4]) + std::to_string(q) + " ";
        texts.push_back(t);
        coefs.emplace_back(static_cast<double>(k + 1), 0.0);
    }
    const PauliOperator big = op_of(texts, coefs);
    // In each mode, every pair inside a group must commute as dense matrices, and the groups must
    // add back up to big.
    for (bool qubit_wise : {true, false}) {
        PauliOperator total;
        for (const auto& g : big.group_commuting(qubit_wise)) {
            const auto terms = g.terms();
            for (std::size_t i = 0; i < terms.size(); ++i)
                for (std::size_t j = i + 1; j < terms.size(); ++j) {
                    const Mat a = TestSupport::dense_term(terms[i], 3), b = TestSupport::dense_term(terms[j], 3);
                    EXPECT_TRUE((a * b - b * a).isZero(1e-12));
                }
            total += g;
        }
        EXPECT_TRUE(total == big);
    }
}

TEST(CommutingGroupsTest, TermsOfDifferentSpansAreAligned)
{
    // Without the spread step the two terms have spans 0 and 2; X0 and Z0 must still conflict.
    PauliOperator op(PauliTerm("X0", 1.0));
    // X0 and Z0 share qubit 0 and do not commute there, so they need separate groups.
    op.push_back(PauliTerm("Z0 I2", 1.0));
    EXPECT_EQ(op.group_commuting(true).size(), 2u);
}

} // namespace
} // namespace Tavrin3
