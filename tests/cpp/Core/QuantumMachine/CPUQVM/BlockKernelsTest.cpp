/*
 * Checks block kernels acting on a few qubits of a ten-qubit state against dense matrices. Each
 * helper applies a kernel to a state built from a random psi, then compares the amplitudes with
 * the dense matrix embedded at the chosen qubits, times rounded<T>(psi), within tolerance<T>().
 * The window helper draws diagonal and monomial blocks of one to five qubits. The sequence helper
 * chains three two-bit ops over four qubits. Each TEST runs a helper in double and then in float.
 */
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

constexpr int kQubits = 10;

// Diagonal and monomial blocks of one to five qubits, some inside a window of
// neighbouring amplitudes and some above it, each against its dense matrix.
template <class T>
void expect_window_blocks_match_reference()
{
    std::mt19937_64 rng(2929);
    const double tol = tolerance<T>();
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    for (int round = 0; round < 12; ++round) {
        // m cycles 1, 2, 3, 4, 5, 1, and so on, so over 12 rounds widths 1 and 2 each come three
        // times and widths 3 to 5 twice.
        const std::size_t m = 1 + static_cast<std::size_t>(round) % 5;
        // At least one qubit below 6, the rest anywhere.
        Qubits q = pick_qubits(m, kQubits, rng);
        if (std::none_of(q.begin(), q.end(), [](uint64_t x) { return x < 6; }))
            q[0] = rng() % 6;
        const std::size_t dim = std::size_t{1} << m;
        const Vec psi = random_state(kQubits, rng);

        Matrix d(dim);
        Mat dm = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
        for (std::size_t r = 0; r < dim; ++r) {
            // Every third entry (r = 1, 4, 7, ...) is exactly 1, so each block mixes unit phases
            // with general ones.
            d[r] = r % 3 == 1 ? cd(1.0) : std::exp(kI1 * angle(rng));
            dm(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(r)) = d[r];
        }
        auto s = make_state<T>(psi, kQubits);
        Kernels::diagonal_matrix<T>({s.current_state().data(), kQubits}, q.data(), m, d.data(), 0);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(dm, q, {}, kQubits) * rounded<T>(psi)), tol)
            << "diagonal, round " << round;

        std::vector<uint8_t> source(dim);
        // source is a random permutation of 0..dim-1; row r of pm holds its one entry in column
        // source[r]. Output amplitude r is therefore phases[r] times input amplitude source[r]:
        // with source {2, 0, 3, 1}, output 0 is phases[0] times input 2.
        std::iota(source.begin(), source.end(), 0);
        std::shuffle(source.begin(), source.end(), rng);
        Matrix phases(dim);
        Mat pm = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
        for (std::size_t r = 0; r < dim; ++r) {
            phases[r] = r % 4 == 0 ? cd(1.0) : std::exp(kI1 * angle(rng));
            pm(static_cast<Eigen::Index>(r), source[r]) = phases[r];
        }
        // A fresh state built from the same psi, so the monomial check does not start from the
        // diagonal's result.
        s = make_state<T>(psi, kQubits);
        Kernels::monomial_matrix<T>({s.current_state().data(), kQubits}, q.data(), m, source.data(), phases.data(), 0);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(pm, q, {}, kQubits) * rounded<T>(psi)), tol)
            << "monomial, round " << round;
    }
}

// Two-bit matrix ops with zero entries (a sum over the entries that are not
// 0) in a sequence, against the product of their dense matrices.
template <class T>
void expect_sparse_sequence_matches_reference()
{
    std::mt19937_64 rng(3131);
    const double tol = tolerance<T>();
    const Mat h = (Mat(2, 2) << 1, 1, 1, -1).finished() / std::sqrt(2.0);
    const Mat x = (Mat(2, 2) << 0, 1, 1, 0).finished();
    Mat cnot = Mat::Zero(4, 4); // control on bit 0
    // The ones at (1,3) and (3,1) swap local indices 1 and 3, which both have bit 0 set, so bit 1
    // flips only where bit 0 is 1.
    cnot(0, 0) = cnot(2, 2) = cnot(1, 3) = cnot(3, 1) = 1;
    Mat diag = Mat::Zero(4, 4);
    for (int r = 0; r < 4; ++r)
        diag(r, r) = std::exp(kI1 * (0.3 + r));
    const Mat sparse = TestSupport::kron(x, h) * cnot; // two entries per row
    for (const Qubits& q : {Qubits{0, 3, 7, 9}, Qubits{2, 4, 6, 8}, Qubits{6, 7, 8, 9}}) {
        const Vec psi = random_state(kQubits, rng);
        // Ops: `sparse` on local bits (1, 3), `diag` on (0, 2), `sparse` on (2, 0).
        std::vector<Kernels::LocalOp> ops(3);
        // These bits index into q: with q = {0, 3, 7, 9}, local bit 1 is state qubit 3.
        const std::pair<uint8_t, uint8_t> bits[3] = {{1, 3}, {0, 2}, {2, 0}};
        const Mat* mats[3] = {&sparse, &diag, &sparse};
        Mat expected = Mat::Identity(16, 16);
        for (int k = 0; k < 3; ++k) {
            ops[k].width = 2;
            ops[k].a = bits[k].first;
            ops[k].b = bits[k].second;
            const Matrix m = row_major(*mats[k]);
            std::copy(m.begin(), m.end(), ops[k].m);
            // Left-multiplying gives ops[2]·ops[1]·ops[0], so the first op in the list acts first,
            // as in gate_sequence.
            expected = embed_controlled(*mats[k], {bits[k].first, bits[k].second}, {}, 4) * expected;
        }
        auto s = make_state<T>(psi, kQubits);
        Kernels::gate_sequence<T>({s.current_state().data(), kQubits}, q.data(), 4, ops.data(), ops.size(), 0);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(expected, q, {}, kQubits) * rounded<T>(psi)), tol)
            << "qubits " << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3];
    }
}

TEST(BlockKernels, SequencesOfSparseTwoBitMatricesMatchTheReference)
{
    expect_sparse_sequence_matches_reference<double>();
    expect_sparse_sequence_matches_reference<float>();
}

TEST(BlockKernels, WindowedDiagonalsAndMonomialsMatchTheReference)
{
    expect_window_blocks_match_reference<double>();
    expect_window_blocks_match_reference<float>();
}

} // namespace
} // namespace Tavrin3
