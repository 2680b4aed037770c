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
            d[r] = r % 3 == 1 ? cd(1.0) : std::exp(kI1 * angle(rng));
            dm(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(r)) = d[r];
        }
        auto s = make_state<T>(psi, kQubits);
        Kernels::diagonal_matrix<T>({s.current_state().data(), kQubits}, q.data(), m, d.data(), 0);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(dm, q, {}, kQubits) * rounded<T>(psi)), tol)
            << "diagonal, round " << round;

        std::vector<uint8_t> source(dim);
        std::iota(source.begin(), source.end(), 0);
        std::shuffle(source.begin(), source.end(), rng);
        Matrix phases(dim);
        Mat pm = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
        for (std::size_t r = 0; r < dim; ++r) {
            phases[r] = r % 4 == 0 ? cd(1.0) : std::exp(kI1 * angle(rng));
            pm(static_cast<Eigen::Index>(r), source[r]) = phases[r];
        }
        s = make_state<T>(psi, kQubits);
        Kernels::monomial_matrix<T>({s.current_state().data(), kQubits}, q.data(), m, source.data(), phases.data(), 0);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(pm, q, {}, kQubits) * rounded<T>(psi)), tol)
            << "monomial, round " << round;
    }
}

TEST(BlockKernels, WindowedDiagonalsAndMonomialsMatchTheReference)
{
    expect_window_blocks_match_reference<double>();
    expect_window_blocks_match_reference<float>();
}

} // namespace
} // namespace Tavrin3
