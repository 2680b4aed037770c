// Shannon and cosine-sine synthesis of unitaries: equality with the target up
// to one global phase on permuted qubit lists, two-qubit gate counts, the
// shortcuts, and the refusals.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Transpiler/Decomposition.h"
#include "support/CircuitReference.h"
#include "support/SynthesisReference.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

std::vector<size_t> as_size(const std::vector<uint64_t>& q) { return std::vector<size_t>(q.begin(), q.end()); }

QCircuit synthesize(const Mat& u, const std::vector<uint64_t>& q, DecompositionMode mode, bool keep_order = true)
{
    QSDecomposition s;
    return s.synthesize_qcircuit(u, as_size(q), mode, keep_order);
}

TEST(ShannonDecomposition, HaarUnitariesOnPermutedQubits)
{
    std::mt19937_64 rng(808);
    for (int n = 1; n <= 5; ++n) {
        for (DecompositionMode mode : {qsd, csd}) {
            SCOPED_TRACE("n=" + std::to_string(n) + (mode == qsd ? " qsd" : " csd"));
            const std::vector<uint64_t> q = shuffled_qubits(n, rng);
            const Mat u = random_unitary(1 << n, rng);
            const QCircuit c = synthesize(u, q, mode);
            for (const auto& g : c.gate_operations(false))
                EXPECT_LE(g.qubits_num(), 2u);
            EXPECT_LT(phase_free_distance(circuit_reference(c, n), embed(u, q, n)), 1e-9);
        }
    }
}

TEST(ShannonDecomposition, TwoQubitGateCountMatchesTheory)
{
    // (9/16) 4^n - (3/2) 2^n two-qubit gates for a generic unitary.
    std::mt19937_64 rng(909);
    for (int n = 2; n <= 5; ++n) {
        const QCircuit c = synthesize(random_unitary(1 << n, rng), shuffled_qubits(n, rng), qsd);
        const int expected = 9 * (1 << (2 * n)) / 16 - 3 * (1 << n) / 2;
        EXPECT_EQ(count_multi_qubit_gates(c), expected) << "n=" << n;
    }
}

TEST(ShannonDecomposition, ReversedOrderPutsTheFirstQubitHighest)
{
    std::mt19937_64 rng(4);
    const Mat u = random_unitary(8, rng);
    const QCircuit c = synthesize(u, {0, 2, 1}, qsd, false);
    EXPECT_LT(phase_free_distance(circuit_reference(c, 3), embed(u, {1, 2, 0}, 3)), 1e-9);
}

TEST(ShannonDecomposition, ShortcutsForSmallAndStructuredInputs)
{
    std::mt19937_64 rng(10);
    // Near-identity: an empty circuit.
    Mat near = Mat::Identity(8, 8);
    near(0, 1) = 5e-8;
    EXPECT_TRUE(synthesize(near, {0, 1, 2}, qsd).gate_operations(false).empty());
    // 2 x 2: one U4 equal to the input, phase included.
    const Mat one = random_unitary(2, rng);
    const QCircuit c1 = synthesize(one, {3}, qsd);
    ASSERT_EQ(c1.gate_operations(false).size(), 1u);
    EXPECT_LT((circuit_reference(c1, 4) - embed(one, {3}, 4)).cwiseAbs().maxCoeff(), 1e-12);
    // 4 x 4: one nested circuit, the two-qubit synthesis.
    const QCircuit c2 = synthesize(random_unitary(4, rng), {1, 0}, qsd);
    EXPECT_EQ(c2.m_operations.size(), 1u);
    EXPECT_EQ(count_gates(c2, CZ_GATE), 3);
    // Block-diagonal 8 x 8: only the demultiplexing (two 4 x 4 syntheses and
    // a four-CNOT uniformly controlled RZ), no cosine-sine step.
    Mat block = Mat::Zero(8, 8);
    block.topLeftCorner(4, 4) = random_unitary(4, rng);
    block.bottomRightCorner(4, 4) = random_unitary(4, rng);
    const QCircuit c3 = synthesize(block, {2, 0, 1}, qsd);
    EXPECT_EQ(count_multi_qubit_gates(c3), 10);
    EXPECT_LT(phase_free_distance(circuit_reference(c3, 3), embed(block, {2, 0, 1}, 3)), 1e-9);
    // A pair of blocks whose quotient is exactly Hermitian (real diagonal)
    // takes the self-adjoint eigensolver path.
    Mat herm = Mat::Identity(8, 8);
    herm(5, 5) = herm(6, 6) = -1;
    const QCircuit c4 = synthesize(herm, {0, 1, 2}, qsd);
    EXPECT_LT(phase_free_distance(circuit_reference(c4, 3), herm), 1e-9);
    // 1 x 1 on no qubit: a global phase, so an empty circuit.
    EXPECT_TRUE(synthesize(Mat::Constant(1, 1, std::polar(1.0, 0.5)), {}, qsd).gate_operations(false).empty());
}

TEST(ShannonDecomposition, CosineSineLevelsUseRotationsThenUniformGates)
{
    // csd on three qubits: the top RY on the last qubit, one on the middle
    // qubit for each half, uniformly controlled 2 x 2 gates on the first.
    std::mt19937_64 rng(12);
    const QCircuit c = synthesize(random_unitary(8, rng), {0, 1, 2}, csd);
    int ry_on_last = 0, u4 = 0, u4_on_first = 0;
    for (const auto& g : c.gate_operations(false)) {
        if (g.gate_type() == RY_GATE && g.target_qubits()[0] == 2)
            ++ry_on_last;
        if (g.gate_type() == U4_GATE) {
            ++u4;
            u4_on_first += g.target_qubits()[0] == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(ry_on_last, 0);
    EXPECT_EQ(u4_on_first, 4 * 4);
    EXPECT_EQ(u4, u4_on_first);
}

TEST(ShannonDecomposition, RefusalsInTheirOrder)
{
    std::mt19937_64 rng(13);
    const Mat u8 = random_unitary(8, rng);
    Mat not_unitary = u8;
    not_unitary(0, 0) += 0.1;
    const struct {
        Mat m;
        std::vector<size_t> q;
        int mode;
        std::string message;
    } cases[] = {
        {u8, {0, 0, 0}, 4, "supports qsd or csd"},
        {u8, {0, 1, 0}, 2, "input repeated qubits, need check"},
        {u8, {0, 1}, 2, "matrix dim not matching qubits size"},
        {Mat::Identity(6, 6), {0, 1}, 2, "matrix dim need 2**qnum"},
        {Mat::Identity(8, 4), {0, 1, 2}, 3, "is not a unitary matrix"},
        {not_unitary, {0, 1, 2}, 2, "is not a unitary matrix"},
        {Mat(), {}, 2, "matrix dim not matching qubits size"},
        {Mat(), {0}, 2, "matrix dim not matching qubits size"},
    };
    for (const auto& c : cases) {
        QSDecomposition s;
        try {
            s.synthesize_qcircuit(c.m, c.q, static_cast<DecompositionMode>(c.mode), true);
            ADD_FAILURE() << "accepted; expected " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace
