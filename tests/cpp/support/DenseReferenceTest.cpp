#include <gtest/gtest.h>

#include "support/DenseReference.h"

using namespace Tavrin3::TestSupport;

// The reference itself is checked against Kronecker products written out by hand.
TEST(DenseReference, EmbedMatchesKroneckerProducts)
{
    std::mt19937_64 rng(11);
    Mat a = random_unitary(2, rng), b = random_unitary(2, rng);
    // Qubit 0 is the low bit: on qubits {0} in 2 qubits, the operator is I (x) a.
    EXPECT_TRUE(embed(a, {0}, 2).isApprox(kron(pauli_i(), a)));
    EXPECT_TRUE(embed(a, {1}, 2).isApprox(kron(a, pauli_i())));
    // A two-qubit matrix b (x) a given on qubits {0, 2}: a acts on 0, b on 2.
    EXPECT_TRUE(embed(kron(b, a), {0, 2}, 3).isApprox(kron(b, kron(pauli_i(), a))));
    // The same matrix given on the reversed list swaps the roles.
    EXPECT_TRUE(embed(kron(b, a), {2, 0}, 3).isApprox(kron(a, kron(pauli_i(), b))));
}

TEST(DenseReference, ControlledEmbedding)
{
    // CNOT with control 1 and target 0: |10> <-> |11> in index terms 2 <-> 3.
    Mat cnot = embed_controlled(pauli_x(), {0}, {1}, 2);
    Mat expected(4, 4);
    expected << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0;
    EXPECT_TRUE(cnot.isApprox(expected));
    std::mt19937_64 rng(5);
    Mat u = random_unitary(8, rng);
    EXPECT_TRUE((u * u.adjoint()).isApprox(Mat::Identity(8, 8)));
    EXPECT_TRUE(equal_up_to_phase(std::polar(1.0, 0.7) * u, u));
    EXPECT_FALSE(equal_up_to_phase(u, random_unitary(8, rng)));
}
