/*
 * Checks BasePauli, KeyType and PauliTerm against dense matrices and exact expected text. The
 * helper `dense` builds a term's matrix from Kronecker products of single-qubit Pauli matrices, so
 * products, tensor products and circuits can be compared with plain matrix algebra. `what_of`
 * turns a thrown exception into its message so that exact error texts can be compared. The tests
 * cover letter multiplication with its phase, two-bit key packing, parsing of text forms, the
 * qubit index bound, powers, string forms, circuit conversion and approximate equality.
 */
#include "Operators/PauliTerm.h"

#include <complex>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/DenseReference.h"
#include "support/ExpectFailure.h"

namespace Tavrin3::HamiltonianPauli {
namespace {

using cd = std::complex<double>;
using TestSupport::Mat;

// Type codes 1, 2 and 3 give X, Y and Z, and any other value, including 0, gives the identity;
// `dense` relies on 0 for qubits absent from the map.
Mat letter_matrix(int type)
{
    switch (type) {
    case 1: return TestSupport::pauli_x();
    case 2: return TestSupport::pauli_y();
    case 3: return TestSupport::pauli_z();
    default: return TestSupport::pauli_i();
    }
}

// Dense matrix of a term over qubits 0 .. n-1 (bit q of an index is qubit q).
Mat dense(const PauliTerm& t, int n)
{
    Mat m = Mat::Identity(1, 1);
    // Going from the highest qubit down with kron(m, next) puts qubit n-1 leftmost, so qubit 0 is
    // the lowest index bit; for n = 2, m = kron(kron(1, q1), q0).
    for (int q = n - 1; q >= 0; --q) {
        const auto it = t.pauli_map().find(static_cast<uint64_t>(q));
        m = TestSupport::kron(m, letter_matrix(it == t.pauli_map().end() ? 0 : it->second.type));
    }
    return t.coef() * m;
}

// Returns an empty string when f does not throw; only exceptions derived from std::exception are
// caught.
std::string what_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(BasePauliTest, ProductTableMatchesMatrices)
{
    // For all 16 ordered pairs, multiply returns the product letter and scales c by the phase, so
    // c times that letter's matrix must equal the matrix product.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            cd c{1, 0};
            const BasePauli p = BasePauli(a).multiply(BasePauli(b), c);
            EXPECT_TRUE((c * letter_matrix(p.type)).isApprox(letter_matrix(a) * letter_matrix(b)))
                << a << " " << b;
        }
    cd c{2, 0};
    BasePauli x(1);
    // c starts at 2, and XY = iZ turns it into 2i.
    x.update_by_multiply(BasePauli(2), c); // XY = iZ
    EXPECT_TRUE(x.is_Z());
    EXPECT_EQ(c, cd(0, 2));
    EXPECT_EQ(BasePauli(std::string("Y")).to_string(), "Y");
}

TEST(BasePauliTest, BadLettersAreRefused)
{
    EXPECT_EQ(what_of([] { BasePauli(std::string("A")); }),
              "\nError.\n\t<Code Pos>BasePauli\n\t<Request>pauli char must be \"X\" or \"Y\" or \"Z\" or \"I\"\n"
              "\t<Problem>Here,the char is A\n");
    // Captures and discards stderr around the throwing call, so anything written there stays out
    // of the test log.
    testing::internal::CaptureStderr();
    EXPECT_THROW(BasePauli(4), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

TEST(KeyTypeTest, PacksTwoBitsPerPositionAndOnlyGrows)
{
    KeyType k;
    EXPECT_TRUE(k.to_pauli_strs().empty());
    // Two bits per position give 32 positions per word, so position 40 is in word 1 at bit (40 -
    // 32) * 2 = 16, giving 3 << 16 and two words.
    k.insert(40, 3);
    EXPECT_EQ(k.words, (std::vector<uint64_t>{0, uint64_t{3} << 16}));
    EXPECT_EQ(k.word_count, 2u);
    EXPECT_EQ(k.max_pos, 40u);
    // The second insert at position 1 replaces the two bits rather than OR-ing them, so word 0
    // holds 1 << 2, not 3 << 2.
    k.insert(1, 2);
    k.insert(1, 1);
    EXPECT_EQ(k.words[0], uint64_t{1} << 2);
    const auto strs = k.to_pauli_strs();
    // One string per position 0 through max_pos, so 41 entries.
    ASSERT_EQ(strs.size(), 41u);
    EXPECT_EQ(strs[1], "1");
    EXPECT_EQ(strs[40], "3");
    KeyType a, b;
    a.insert(0, 1);
    b.insert(0, 1);
    // Inserting 0 at position 40 still grows b to two words, so a and b differ even though the
    // extra position is empty.
    b.insert(40, 0);
    EXPECT_FALSE(a.is_equal_with(b));
}

TEST(PauliTermTest, TextFormReadsLettersAndMultipliesRepeats)
{
    // Letters on the same qubit are multiplied in reading order: XY = iZ turns coefficient 1 into
    // i, and reversing the order gives -i.
    const PauliTerm xy("X0 Y0", 1.0);
    ASSERT_EQ(xy.pauli_map().size(), 1u);
    EXPECT_TRUE(xy.pauli_map().at(0).is_Z());
    EXPECT_EQ(xy.coef(), cd(0, 1));
    EXPECT_EQ(PauliTerm("Y0 X0", 1.0).coef(), cd(0, -1));

    const PauliTerm xx("X0 X0", 2.0);
    EXPECT_TRUE(xx.pauli_map().empty());
    EXPECT_EQ(xx.coef(), cd(2, 0));
    EXPECT_EQ(xx.key().words, std::vector<uint64_t>{0});

    // I3 stores no letter but still raises the largest qubit index to 3.
    const PauliTerm i3("I3", 1.0);
    EXPECT_TRUE(i3.pauli_map().empty());
    EXPECT_EQ(i3.get_max_qbit_idx(), 3u);

    // Empty text: no key words, unlike the coefficient-only term.
    EXPECT_TRUE(PauliTerm("   ", 1.0).key().words.empty());
    EXPECT_FALSE(PauliTerm("", 1.0).is_equal_with(PauliTerm(cd(1, 0))));

    const PauliTerm z40("Z40", 1.0);
    EXPECT_EQ(z40.key().words, (std::vector<uint64_t>{0, uint64_t{3} << 16}));
    EXPECT_EQ(z40.get_max_qbit_idx(), 40u);

    // A letter with no index reads as qubit 0 in both constructors.
    EXPECT_TRUE(PauliTerm("X", 1.0).pauli_map().at(0).is_X());
    EXPECT_TRUE(PauliTerm(std::string("X")).pauli_map().at(0).is_X());
}

TEST(PauliTermTest, BadTextsGiveTheirMessages)
{
    const std::string style =
        "\nError:\n\t<Code Pos>PauliOperator.h/cpp PauliTerm\n\t<Requstment>tavrin2 style construst function "
        "request that there must be integer chars as pauli's qbit idx in input string.Like \"X0 Z1\" \n"
        "\t<Problem>Here,some pauli without their qbit idx.\n";
    EXPECT_EQ(what_of([] { PauliTerm("X0,Z1", 1.0); }), style);
    EXPECT_NE(what_of([] { PauliTerm("A1", 1.0); }).find("the char is A\n"), std::string::npos);
    EXPECT_NE(what_of([] { PauliTerm("x0", 1.0); }).find("the char is x\n"), std::string::npos);
    // The single-string constructor takes exactly one character, so both "X0" and "" are refused.
    EXPECT_NE(what_of([] { PauliTerm(std::string("X0")); }).find("more than a char"), std::string::npos);
    EXPECT_NE(what_of([] { PauliTerm(std::string("")); }).find("more than a char"), std::string::npos);
    EXPECT_NE(what_of([] { PauliTerm(std::string("Q")); }).find("invalid char:Q\n"), std::string::npos);
    PauliTerm t;
    EXPECT_EQ(what_of([&] { t.push_back('q', 1); }),
              "\nError: \t<Code Pos> : PauliOperator.h PauliOperator\n\t<Requirement>:Valid pauli char are 'X' 'Y' "
              "'Z' 'I',and the char ' 'and ',' will ignore.\n\t<Problem>:Here, exist invalid char:q\n");
    // A space is ignored and leaves the largest index at 0, while 'I' raises it to 7 without
    // storing a letter.
    t.push_back(' ', 7);
    EXPECT_EQ(t.get_max_qbit_idx(), 0u);
    t.push_back('I', 7);
    EXPECT_EQ(t.get_max_qbit_idx(), 7u);
    EXPECT_TRUE(t.pauli_map().empty());
}

TEST(PauliTermTest, HugeQubitIndicesAreRefused)
{
    // A 25-digit index would overflow 64 bits; the bound stops it first.
    TestSupport::expect_failure([] { PauliTerm("X1234567890123456789012345", 1.0); },
                                "qubit index 123456 exceeds the largest Pauli qubit index 65535.");
    // The message names only the digits read up to 123456, which already exceeds 65535; a refused
    // push_back also leaves the largest index at 0.
    PauliTerm t;
    TestSupport::expect_failure([&] { t.push_back(uint64_t{1} << 40, BasePauli(1), 1.0); },
                                "qubit index 1099511627776 exceeds the largest Pauli qubit index 65535.");
    EXPECT_EQ(t.get_max_qbit_idx(), 0u);
}

TEST(PauliTermTest, ProductsMatchDenseMatrices)
{
    // Qubits 2 and 3 each carry a letter in only one factor, so the product also mixes letters
    // with identities.
    const PauliTerm a("X0 Y1 Z3", cd(0.5, -1.0));
    const PauliTerm b("Y0 Y1 X2", cd(2.0, 0.25));
    EXPECT_TRUE(dense(a * b, 4).isApprox(dense(a, 4) * dense(b, 4)));
    EXPECT_TRUE(dense(b * a, 4).isApprox(dense(b, 4) * dense(a, 4)));
    // Anticommuting letters on one qubit: ab = -ba.
    const PauliTerm x("X0", 1.0), y("Y0", 1.0);
    EXPECT_TRUE(dense(x * y, 1).isApprox(-dense(y * x, 1)));
    // In place with itself behaves as with a copy.
    PauliTerm self = a;
    self.update_by_multiply(self);
    EXPECT_TRUE(dense(self, 4).isApprox(dense(a, 4) * dense(a, 4)));
    // Multiplying by a scalar scales only the coefficient.
    EXPECT_EQ((a * cd(0, 2)).coef(), a.coef() * cd(0, 2));
}

TEST(PauliTermTest, TensorProductsAndPowers)
{
    const PauliTerm x("X0", 1.0), z("Z0", 1.0);
    // The right operand is shifted past the left one's largest index, so Z0 lands on qubit 1.
    const PauliTerm xz = x ^ z;
    EXPECT_TRUE(xz.pauli_map().at(0).is_X());
    EXPECT_TRUE(xz.pauli_map().at(1).is_Z());

    const PauliTerm a("X0 Z2", cd(2, 0)), b("Y1", cd(0, 1));
    // a ends at qubit 2, so b's Y1 moves to qubit 4; because higher qubits sit leftmost, the
    // 5-qubit matrix is kron(dense(b, 2), dense(a, 3)).
    EXPECT_TRUE(dense(a ^ b, 5).isApprox(TestSupport::kron(dense(b, 2), dense(a, 3))));
    EXPECT_EQ((a ^ b).get_max_qbit_idx(), 4u);

    // Raising to k tensors 2^k copies: k = 1 gives 2 letters with coefficient 2^2 = 4, k = 2 gives
    // 4 letters ending at qubit 3, and k = 0 leaves the term as it is.
    const PauliTerm p1 = PauliTerm("X0", cd(2, 0)) ^ uint64_t{1};
    EXPECT_EQ(p1.pauli_map().size(), 2u);
    EXPECT_EQ(p1.coef(), cd(4, 0));
    const PauliTerm p2 = x ^ uint64_t{2};
    EXPECT_EQ(p2.pauli_map().size(), 4u);
    EXPECT_EQ(p2.get_max_qbit_idx(), 3u);
    EXPECT_TRUE((x ^ uint64_t{0}).is_equal_with(x));

    // A power that would pass the qubit bound fails and leaves the term unchanged.
    PauliTerm big = x;
    testing::internal::CaptureStderr();
    EXPECT_THROW(big.update_by_tensor(uint64_t{1000000}), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(big.get_max_qbit_idx(), 0u);
}

TEST(PauliTermTest, TextForms)
{
    PauliTerm t("X0 Z2", cd(0.5, -0.25));
    // The imaginary part follows a space, and " + " is added only when it is not negative; -0.0
    // does not compare as negative, so it prints "1 + -0j".
    EXPECT_EQ(t.coef_str("coef = "), "coef = 0.5 -0.25j");
    EXPECT_EQ(PauliTerm().coef_str("coef = "), "coef = 1 + 0j");
    EXPECT_EQ(PauliTerm(cd(1, -0.0)).coef_str(""), "1 + -0j");
    // With the second flag set, each qubit from 0 to the largest index gets one letter and gaps
    // are filled with I; otherwise "letter index " pairs are written, and the third flag puts the
    // highest qubit first.
    EXPECT_EQ(t.paulis_str("", true, false), "XIZ");
    EXPECT_EQ(t.paulis_str("", true, true), "ZIX");
    EXPECT_EQ(t.paulis_str("", false, false), "X0 Z2 ");
    EXPECT_EQ(t.paulis_str("", false, true), "Z2 X0 ");
    EXPECT_EQ(t.to_string_with_I(true), "coef = 0.5 -0.25j, order = AB_is_A1_B0,  paulis = ZIX\n");
    EXPECT_EQ(t.to_string_without_I(false), "coef = 0.5 -0.25j,  paulis = X0 Z2 \n");
    // A larger index pads only the dense form with I; repeating the same value is accepted, but a
    // smaller one is refused.
    t.set_max_qbit_idx(4);
    EXPECT_EQ(t.paulis_str("", true, false), "XIZII");
    EXPECT_EQ(t.paulis_str("", false, false), "X0 Z2 ");
    t.set_max_qbit_idx(4);
    EXPECT_NE(what_of([&] { t.set_max_qbit_idx(3); }).find("new max_qbit_idx must larger than old"),
              std::string::npos);
}

TEST(PauliTermTest, CircuitHasOneGatePerQubit)
{
    const PauliTerm t("Y1 Z2", cd(3, 0));
    const auto [circuit, coef] = t.to_qcircuit_with_coef();
    EXPECT_EQ(coef, cd(3, 0));
    const auto gates = circuit.gate_operations();
    ASSERT_EQ(gates.size(), 3u);
    EXPECT_EQ(gates[0].gate_type(), I_GATE);
    EXPECT_EQ(gates[1].gate_type(), Y_GATE);
    EXPECT_EQ(gates[2].gate_type(), Z_GATE);
    EXPECT_TRUE(circuit.matrix().isApprox(dense(PauliTerm("Y1 Z2", 1.0), 3)));
    EXPECT_EQ(PauliTerm().to_qcircuit().gate_operations().size(), 1u);
}

TEST(PauliTermTest, EqualityIsApproximateOnCoefficientsAndExactOnKeys)
{
    // A coefficient difference of 9e-5 counts as equal, while 1e-4 and 2e-4 do not, including near
    // zero.
    EXPECT_TRUE(PauliTerm("X0", 1.0).is_equal_with(PauliTerm("X0", 1.00009)));
    EXPECT_FALSE(PauliTerm("X0", 1.0).is_equal_with(PauliTerm("X0", 1.0002)));
    EXPECT_FALSE(PauliTerm("X0", 0.0).is_equal_with(PauliTerm("X0", 0.0001)));
    // I40 widens the key to two words, so the same letters still compare unequal.
    EXPECT_FALSE(PauliTerm("X0", 1.0).is_equal_with(PauliTerm("X0 I40", 1.0)));
    EXPECT_FALSE(PauliTerm("X0", 1.0).is_equal_with(PauliTerm("Y0", 1.0)));
}

} // namespace
} // namespace Tavrin3::HamiltonianPauli
