/*
 * Tests QOracle's refusals and acceptances. A matrix given by a caller must be 2^n x 2^n for n
 * targets, and unitary within 1e-6, measured as the largest entry of |U^dagger U - I|. Each
 * refusal is compared by its full text through expect_failure. The last test checks that fusion
 * can still produce a non-unitary oracle.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using TestSupport::Mat;
using TestSupport::expect_failure;

TEST(QOracle, RefusesMatricesThatAreNotUnitaryOrNotSized)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Qubits qubits;
        Mat matrix;
        std::string message;
    };
    const std::string not_unitary = "QOracle: the matrix is not unitary: the largest entry of |U^dagger U - I| is ";
    const std::string shape = "Oracle gate arg error. Gate ORACLE on ";
    const std::string rule = " takes a 2^n x 2^n unitary for n targets: expected ";
    // For 2I, U^dagger U is 4I, so the largest entry of |4I - I| is 3. For all ones it is [[2, 2],
    // [2, 2]], giving 2 off the diagonal. For the 1 x 1 zero it is |0 - 1| = 1, and NaN entries
    // print as nan. The 0 x 0 matrix is refused because no qubits still need 1 x 1.
    const std::vector<Case> cases = {
        {"twice the identity", {0}, 2.0 * Mat::Identity(2, 2), not_unitary + "3, above the tolerance 1e-06."},
        {"all ones", {0}, Mat::Ones(2, 2), not_unitary + "2, above the tolerance 1e-06."},
        {"NaN entries", {0}, Mat::Constant(2, 2, nan), not_unitary + "nan, above the tolerance 1e-06."},
        {"zero on no qubits", {}, Mat::Zero(1, 1), not_unitary + "1, above the tolerance 1e-06."},
        {"3 x 3 on one qubit", {0}, Mat::Identity(3, 3), shape + "1 target(s)" + rule + "2 x 2, got 3 x 3."},
        {"2 x 3 on one qubit", {0}, Mat::Ones(2, 3), shape + "1 target(s)" + rule + "2 x 2, got 2 x 3."},
        {"6 x 6 on two qubits", {0, 1}, Mat::Identity(6, 6), shape + "2 target(s)" + rule + "4 x 4, got 6 x 6."},
        {"3 x 3 on two qubits", {0, 1}, Mat::Identity(3, 3), shape + "2 target(s)" + rule + "4 x 4, got 3 x 3."},
        {"4 x 4 on one qubit", {0}, Mat::Identity(4, 4), shape + "1 target(s)" + rule + "2 x 2, got 4 x 4."},
        {"nothing on no qubits", {}, Mat(0, 0), shape + "0 target(s)" + rule + "1 x 1, got 0 x 0."},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE labels any failure with the case's description.
        SCOPED_TRACE(c.what);
        expect_failure([&] { QOracle(c.qubits, c.matrix); }, c.message);
    }
}

TEST(QOracle, AcceptsUnitariesWithinTheTolerance)
{
    std::mt19937_64 rng(30);
    for (int n = 0; n <= 3; ++n) {
        Qubits qubits;
        // n runs from 0 to 3 on qubits 0, 2 and 4. The no-qubit 1 x 1 case is accepted too, and
        // the matrix is stored exactly as given.
        for (int q = 0; q < n; ++q)
            qubits.push_back(uint64_t(2 * q));
        const Mat u = TestSupport::random_unitary(1 << n, rng);
        const QGate g = QOracle(qubits, u);
        EXPECT_EQ(g.gate_type(), ORACLE_GATE);
        EXPECT_EQ(g.oracle_matrix(), u);
    }
    // Rounding well inside the tolerance passes; a deviation beyond it does not.
    Mat h = TestSupport::hadamard();
    // Adding d to h(0,0) = 1/sqrt(2) moves (U^dagger U)(0,0) by about sqrt(2)·d. d = 1e-8 gives
    // about 1.4e-8, within 1e-6. The total of 1.001e-5 after the next line gives about 1.4e-5,
    // beyond it.
    h(0, 0) += 1e-8;
    EXPECT_NO_THROW(QOracle({0}, h));
    h(0, 0) += 1e-5;
    testing::internal::CaptureStderr();
    EXPECT_THROW(QOracle({0}, h), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

TEST(QOracle, FusionStillKeepsNonUnitaryProductsOnTwoQubits)
{
    // Fusion builds its oracle from the block's product, which projector
    // kinds make non-unitary; the refusal is for matrices given by a caller.
    QCircuit c;
    // P0 on qubit 1 is not unitary, so the fused product of the three gates is not unitary either.
    c << H(0) << CNOT(0, 1) << QGate(P0_GATE, {1}, {});
    c.fusion();
    const std::vector<QGate> gates = c.gate_operations();
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].gate_type(), ORACLE_GATE);
    using TestSupport::embed;
    // The product applies right to left: H on 0, then X on 1 controlled by 0, then diag(1, 0) on
    // 1.
    const Mat expected = embed(TestSupport::mat2(1, 0, 0, 0), {1}, 2) *
                         TestSupport::embed_controlled(TestSupport::pauli_x(), {1}, {0}, 2) *
                         embed(TestSupport::hadamard(), {0}, 2);
    EXPECT_LT((gates[0].oracle_matrix() - expected).cwiseAbs().maxCoeff(), 1e-12);
}

} // namespace
} // namespace Tavrin3
