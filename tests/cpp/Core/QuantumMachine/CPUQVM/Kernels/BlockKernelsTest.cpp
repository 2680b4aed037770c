#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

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
    cnot(0, 0) = cnot(2, 2) = cnot(1, 3) = cnot(3, 1) = 1;
    Mat diag = Mat::Zero(4, 4);
    for (int r = 0; r < 4; ++r)
        diag(r, r) = std::exp(kI1 * (0.3 + r));
    const Mat sparse = TestSupport::kron(x, h) * cnot; // two entries per row
    for (const Qubits& q : {Qubits{0, 3, 7, 9}, Qubits{2, 4, 6, 8}, Qubits{6, 7, 8, 9}}) {
        const Vec psi = random_state(kQubits, rng);
        // Ops: `sparse` on local bits (1, 3), `diag` on (0, 2), `sparse` on (2, 0).
        std::vector<Kernels::LocalOp> ops(3);
        const std::pair<uint8_t, uint8_t> bits[3] = {{1, 3}, {0, 2}, {2, 0}};
        const Mat* mats[3] = {&sparse, &diag, &sparse};
        Mat expected = Mat::Identity(16, 16);
        for (int k = 0; k < 3; ++k) {
            ops[k].width = 2;
            ops[k].a = bits[k].first;
            ops[k].b = bits[k].second;
            const Matrix m = row_major(*mats[k]);
            std::copy(m.begin(), m.end(), ops[k].m);
            expected = embed_controlled(*mats[k], {bits[k].first, bits[k].second}, {}, 4) * expected;
        }
        auto s = make_state<T>(psi, kQubits);
        Kernels::gate_sequence<T>({s.current_state().data(), kQubits}, q.data(), 4, ops.data(), ops.size(), 0);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(expected, q, {}, kQubits) * rounded<T>(psi)), tol)
            << "qubits " << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3];
    }
}

// `local` (on the qubits q, bit k of its index on q[k]) applied to every
// group of amplitudes whose qubits in `control` are all 1: the dense
// reference without a matrix of the whole state.
Vec apply_to_groups(const Mat& local, const Qubits& q, uint64_t control, const Vec& psi)
{
    uint64_t mask = control;
    for (auto x : q)
        mask |= uint64_t{1} << x;
    const auto dim = static_cast<Eigen::Index>(local.rows());
    Vec out = psi;
    Vec group(dim);
    for (uint64_t i = 0; i < static_cast<uint64_t>(psi.size()); ++i) {
        if ((i & mask) != control)
            continue;
        std::vector<uint64_t> index(static_cast<std::size_t>(dim));
        for (Eigen::Index c = 0; c < dim; ++c) {
            uint64_t at = i;
            for (std::size_t k = 0; k < q.size(); ++k)
                if ((static_cast<uint64_t>(c) >> k) & 1U)
                    at |= uint64_t{1} << q[k];
            index[static_cast<std::size_t>(c)] = at;
            group(c) = psi(static_cast<Eigen::Index>(at));
        }
        const Vec result = local * group;
        for (Eigen::Index c = 0; c < dim; ++c)
            out(static_cast<Eigen::Index>(index[static_cast<std::size_t>(c)])) = result(c);
    }
    return out;
}

// A sequence of one- and two-bit ops on four qubits (five and six: the
// blocks the road fuses into one pass, with ops on the extra bits), placed so
// that the groups lie in whole tiles, in whole vectors only, or scattered for
// each vector width, with and without a control: every variant the processor
// runs gives the baseline's amplitudes bit for bit, and the baseline's match
// the product of the ops' dense matrices.
template <class T>
void expect_sequence_variants_match(std::size_t m = 4)
{
    constexpr int n = 13;
    std::mt19937_64 rng(3737);
    const double tol = tolerance<T>();
    const Mat u2 = random_unitary(2, rng);
    const Mat u4 = random_unitary(4, rng);
    Mat cnot = Mat::Zero(4, 4); // control on bit 0
    cnot(0, 0) = cnot(2, 2) = cnot(1, 3) = cnot(3, 1) = 1;
    const Mat rzz = (Mat(4, 4) << std::exp(kI1 * 0.4), 0, 0, 0, 0, std::exp(-kI1 * 0.4), 0, 0, 0, 0,
                     std::exp(-kI1 * 0.4), 0, 0, 0, 0, std::exp(kI1 * 0.4))
                        .finished();
    // Rotations about X and Y: entries each real or imaginary.
    const double c = std::cos(0.35), sn = std::sin(0.35);
    const Mat rx = (Mat(2, 2) << c, -kI1 * sn, -kI1 * sn, c).finished();
    const Mat ry = (Mat(2, 2) << c, -sn, sn, c).finished();
    std::vector<Kernels::LocalOp> ops(m == 4 ? 7 : 10);
    const auto dim = static_cast<Eigen::Index>(std::size_t{1} << m);
    Mat local = Mat::Identity(dim, dim);
    const int width = static_cast<int>(m);
    const auto set = [&](std::size_t k, const Mat& m, std::vector<uint8_t> bits, bool monomial) {
        const Matrix e = row_major(m);
        ops[k].width = static_cast<uint8_t>(bits.size());
        ops[k].a = bits[0];
        ops[k].b = bits.size() > 1 ? bits[1] : 0;
        if (monomial) {
            ops[k].kind = Kernels::LocalOp::Kind::Monomial;
            const std::size_t d = std::size_t{1} << bits.size();
            for (std::size_t r = 0; r < d; ++r)
                for (std::size_t c = 0; c < d; ++c)
                    if (e[r * d + c] != cd(0.0)) {
                        ops[k].source[r] = static_cast<uint8_t>(c);
                        ops[k].m[r] = e[r * d + c];
                    }
        } else {
            std::copy(e.begin(), e.end(), ops[k].m);
        }
        local = embed_controlled(m, Qubits(bits.begin(), bits.end()), {}, width) * local;
    };
    set(0, u2, {2}, false);
    set(1, cnot, {3, 0}, true);
    set(2, u4, {1, 3}, false);
    set(3, rzz, {0, 2}, true);
    set(4, u2, {0}, false);
    set(5, rx, {1}, false);
    set(6, ry, {3}, false);
    const auto top = static_cast<uint8_t>(m - 1);
    if (m > 4) {
        set(7, u2, {4}, false);
        set(8, cnot, {top, 1}, true);
        set(9, u4, {top, 2}, false);
    }
    const std::vector<Qubits> placements =
        m == 4   ? std::vector<Qubits>{{5, 6, 9, 11}, {6, 8, 10, 12}, {4, 7, 8, 12}, {3, 5, 9, 10},
                                       {2, 6, 7, 11}, {1, 4, 8, 12}, {0, 3, 5, 6}, {9, 10, 11, 12},
                                       {3, 0, 2, 1}, {2, 9, 0, 4}}
        : m == 5 ? std::vector<Qubits>{{5, 6, 9, 11, 12}, {4, 7, 8, 10, 12}, {1, 4, 8, 11, 12},
                                       {0, 3, 5, 6, 10}, {8, 9, 10, 11, 12}, {2, 6, 7, 9, 11},
                                       {1, 3, 0, 2, 12}}
                 : std::vector<Qubits>{{5, 6, 8, 9, 11, 12}, {4, 6, 7, 8, 10, 12}, {1, 4, 8, 9, 11, 12},
                                       {0, 3, 5, 6, 7, 10}, {7, 8, 9, 10, 11, 12}, {2, 3, 6, 7, 9, 11},
                                       {1, 0, 3, 2, 5, 4}};
    const Kernels::KernelTable<T>& baseline = Kernels::kernel_table<T>(Kernels::VectorIsa::Baseline);
    for (const Qubits& q : placements) {
        // The control: the lowest qubit from 4 up outside the block.
        uint64_t c = 4;
        while (std::find(q.begin(), q.end(), c) != q.end())
            ++c;
        for (const bool controlled : {false, true}) {
            const uint64_t control = controlled ? uint64_t{1} << c : 0;
            const Vec psi = random_state(n, rng);
            auto expected = make_state<T>(psi, n);
            baseline.gate_sequence({expected.current_state().data(), n}, q.data(), m, ops.data(), ops.size(), control);
            EXPECT_LT(max_diff(amplitudes(expected), apply_to_groups(local, q, control, rounded<T>(psi))), tol)
                << "qubits from " << q[0] << ", control " << control;
            for (Kernels::VectorIsa isa : Kernels::supported_isas()) {
                auto actual = make_state<T>(psi, n);
                Kernels::kernel_table<T>(isa).gate_sequence({actual.current_state().data(), n}, q.data(), m,
                                                            ops.data(), ops.size(), control);
                EXPECT_EQ(std::memcmp(expected.current_state().data(), actual.current_state().data(),
                                      (std::size_t{1} << n) * 2 * sizeof(T)),
                          0)
                    << Kernels::isa_name(isa) << ", qubits from " << q[0] << ", control " << control;
            }
        }
    }
}

// Window monomials that leave some rows in place with phase 1 (exchanges
// controlled from any of the block's qubits) or move whole windows, up to
// five qubits with four above the window, against the dense matrix.
template <class T>
void expect_partial_window_monomials_match_reference()
{
    std::mt19937_64 rng(4141);
    const double tol = tolerance<T>();
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    const Qubits placements[] = {{0, 7},       {7, 0},          {3, 2, 8},       {2, 1, 0},         {5, 4, 3, 2},
                                 {0, 6, 7, 8}, {1, 6, 7, 8, 9}, {9, 2, 4, 6, 8}, {0, 1, 2, 3, 4}, {4, 5, 6, 8}};
    for (const Qubits& q : placements)
        for (int kind = 0; kind < 3; ++kind) {
            const std::size_t m = q.size(), dim = std::size_t{1} << m;
            std::vector<uint8_t> source(dim);
            Matrix phases(dim, cd(1.0));
            for (std::size_t r = 0; r < dim; ++r) {
                // 0: exchange bits 0 and 1 where the top bit is set; 1: flip the
                // top bit where bit 0 is set, with phases there; 2: reverse the bits.
                std::size_t c = r;
                if (kind == 0 && ((r >> (m - 1)) & 1U) && m > 2)
                    c = (r & ~std::size_t{3}) | ((r & 1U) << 1) | ((r >> 1) & 1U);
                if (kind == 1 && (r & 1U)) {
                    c = r ^ (std::size_t{1} << (m - 1));
                    phases[r] = std::exp(kI1 * angle(rng));
                }
                if (kind == 2) {
                    c = 0;
                    for (std::size_t k = 0; k < m; ++k)
                        c |= ((r >> k) & 1U) << (m - 1 - k);
                }
                source[r] = static_cast<uint8_t>(c);
            }
            Mat pm = Mat::Zero(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
            for (std::size_t r = 0; r < dim; ++r)
                pm(static_cast<Eigen::Index>(r), source[r]) = phases[r];
            const Vec psi = random_state(kQubits, rng);
            auto s = make_state<T>(psi, kQubits);
            Kernels::monomial_matrix<T>({s.current_state().data(), kQubits}, q.data(), m, source.data(),
                                        phases.data(), 0);
            EXPECT_LT(max_diff(amplitudes(s), embed_controlled(pm, q, {}, kQubits) * rounded<T>(psi)), tol)
                << "kind " << kind << " from " << q[0] << ", " << m << " qubits";
        }
}

// Diagonal and monomial blocks of three and four qubits placed as above,
// where the tiles are whole for every vector width and where they are not:
// every variant gives the baseline's amplitudes bit for bit.
template <class T>
void expect_diagonal_and_monomial_variants_match()
{
    constexpr int n = 13;
    std::mt19937_64 rng(3838);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    const Kernels::KernelTable<T>& baseline = Kernels::kernel_table<T>(Kernels::VectorIsa::Baseline);
    const Qubits placements[] = {{6, 9, 11, 12}, {7, 8, 10},     {5, 6, 12},       {3, 8, 9, 11},
                                 {1, 6, 7, 10},  {9, 10, 11, 12}, {0, 1, 2, 4},     {2, 5, 7, 12},
                                 {4, 0, 9},      {5, 3},          {0, 3, 6, 8, 12}, {1, 7, 8, 10, 11}};
    for (const Qubits& q : placements) {
        const std::size_t m = q.size(), dim = std::size_t{1} << m;
        Matrix d(dim), phases(dim);
        std::vector<uint8_t> source(dim);
        std::iota(source.begin(), source.end(), 0);
        std::shuffle(source.begin(), source.end(), rng);
        for (std::size_t r = 0; r < dim; ++r) {
            d[r] = r % 3 == 1 ? cd(1.0) : std::exp(kI1 * angle(rng));
            phases[r] = r % 4 == 0 ? cd(1.0) : std::exp(kI1 * angle(rng));
        }
        const Vec psi = random_state(n, rng);
        for (int kernel = 0; kernel < 2; ++kernel) {
            const auto apply = [&](const Kernels::KernelTable<T>& k, QStateCPU<T>& s) {
                const Kernels::StateView<T> view{s.current_state().data(), n};
                if (kernel == 0)
                    k.diagonal_matrix(view, q.data(), m, d.data(), 0);
                else
                    k.monomial_matrix(view, q.data(), m, source.data(), phases.data(), 0);
            };
            auto expected = make_state<T>(psi, n);
            apply(baseline, expected);
            for (Kernels::VectorIsa isa : Kernels::supported_isas()) {
                auto actual = make_state<T>(psi, n);
                apply(Kernels::kernel_table<T>(isa), actual);
                EXPECT_EQ(std::memcmp(expected.current_state().data(), actual.current_state().data(),
                                      (std::size_t{1} << n) * 2 * sizeof(T)),
                          0)
                    << Kernels::isa_name(isa) << (kernel == 0 ? ", diagonal" : ", monomial") << " from " << q[0];
            }
        }
    }
}

TEST(BlockKernels, DiagonalsAndMonomialsOfEveryVariantMatchTheBaselineBitForBit)
{
    expect_diagonal_and_monomial_variants_match<double>();
    expect_diagonal_and_monomial_variants_match<float>();
}

TEST(BlockKernels, SequencesOfEveryVariantMatchTheBaselineBitForBit)
{
    expect_sequence_variants_match<double>();
    expect_sequence_variants_match<float>();
}

TEST(BlockKernels, SequencesOnFiveAndSixQubitsOfEveryVariantMatchTheBaselineAndTheReference)
{
    for (std::size_t m : {5, 6}) {
        SCOPED_TRACE(m);
        expect_sequence_variants_match<double>(m);
        expect_sequence_variants_match<float>(m);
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

TEST(BlockKernels, WindowedMonomialsThatLeaveRowsInPlaceMatchTheReference)
{
    expect_partial_window_monomials_match_reference<double>();
    expect_partial_window_monomials_match_reference<float>();
}

} // namespace
} // namespace Tavrin3
