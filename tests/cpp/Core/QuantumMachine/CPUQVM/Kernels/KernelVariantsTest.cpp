#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
using Kernels::Complex;
using Kernels::KernelTable;
using Kernels::LocalOp;
using Kernels::StateView;
using Kernels::VectorIsa;

constexpr int kQubits = 9;

template <class T>
std::vector<std::complex<T>> random_amplitudes(std::mt19937_64& rng)
{
    const Vec v = random_state(kQubits, rng);
    std::vector<std::complex<T>> a(static_cast<std::size_t>(v.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::complex<T>(static_cast<T>(v[static_cast<Eigen::Index>(i)].real()),
                               static_cast<T>(v[static_cast<Eigen::Index>(i)].imag()));
    return a;
}

// One call of a kernel on a state, the same for every variant: the
// variant's table is its only argument.
template <class T>
using Call = std::function<void(const KernelTable<T>&, StateView<T>)>;

// Every kernel of the table, each on a few random placements (targets low,
// high and mixed, with and without a control) and random matrices.
template <class T>
std::vector<Call<T>> every_kernel_call(std::mt19937_64& rng)
{
    std::vector<Call<T>> calls;
    for (int round = 0; round < 6; ++round) {
        const Qubits q = pick_qubits(6, kQubits, rng);
        const uint64_t control = round % 2 ? uint64_t{1} << q[5] : 0;
        const Matrix u2 = row_major(random_unitary(2, rng));
        const Matrix u4 = row_major(random_unitary(4, rng));
        const Complex ph = u2[1], d0 = u2[0], d1 = u2[3];
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_matrix(s, q[0], u2.data(), control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_x(s, q[0], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_y(s, q[1], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_z(s, q[2], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_s(s, q[0], round % 3 == 0, control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_phase(s, q[1], ph, control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_diagonal(s, q[2], d0, d1, control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_hadamard(s, q[3], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_matrix(s, q[0], q[1], u4.data(), control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_cnot(s, q[1], q[0], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_cz(s, q[2], q[3], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_swap(s, q[0], q[3], control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_phase(s, q[1], q[2], ph, control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_controlled_block(s, q[3], q[0], u2.data(), control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_exchange(s, q[0], q[1], d0, d1, control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.two_qubit_partial_exchange(s, q[2], q[0], u2[0], u2[1], u2[2], u2[3], control); });
        for (std::size_t m = 1; m <= 5; ++m) {
            const Matrix u = row_major(random_unitary(1 << m, rng));
            const bool adjoint = (round + m) % 2 == 0;
            calls.push_back([=](const KernelTable<T>& k, StateView<T> s) {
                k.dense_matrix(s, q.data(), m, u.data(), adjoint, m < 5 ? control : 0);
            });
        }
        // A control among the lowest qubits (inside one vector in every
        // variant) over a target above the vectors: the lanes whose control
        // is 0 must keep their amplitudes.
        const uint64_t lane_control = uint64_t{1} << (round % 3);
        const uint64_t high_target = kQubits - 1 - static_cast<uint64_t>(round % 4);
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_x(s, high_target, lane_control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_y(s, high_target, lane_control | (uint64_t{1} << 4)); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_hadamard(s, high_target, lane_control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_s(s, high_target, round % 2 == 0, lane_control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_matrix(s, high_target, u2.data(), lane_control); });
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.one_qubit_diagonal(s, high_target, d0, d1, lane_control); });
        // Six qubits, and the general kernel (seven), on the lowest qubits,
        // so the rest fits the state.
        const Matrix u6 = row_major(random_unitary(64, rng));
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) {
            const Qubits low = {5, 0, 3, 1, 4, 2};
            k.dense_matrix(s, low.data(), 6, u6.data(), false, 0);
        });
        const Matrix u7 = row_major(random_unitary(128, rng));
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) {
            const Qubits low = {6, 1, 0, 3, 5, 4, 2};
            k.dense_matrix(s, low.data(), 7, u7.data(), round % 2 == 1, 0);
        });
        const Matrix diag = {u4[0], 1.0, u4[5], u4[10], 1.0, u4[15], u2[0], u2[3]};
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) { k.diagonal_matrix(s, q.data(), 3, diag.data(), control); });
        const uint8_t source[8] = {3, 1, 0, 7, 2, 5, 6, 4};
        const Matrix phases = {1.0, u4[1], u4[2], 1.0, u4[4], 1.0, u4[6], -1.0};
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) {
            k.monomial_matrix(s, q.data(), 3, source, phases.data(), control);
        });
        std::vector<LocalOp> ops(3);
        ops[0].width = 1;
        ops[0].a = 2;
        std::copy(u2.begin(), u2.end(), ops[0].m);
        ops[1].width = 2;
        ops[1].a = 0;
        ops[1].b = 3;
        std::copy(u4.begin(), u4.end(), ops[1].m);
        ops[2].kind = LocalOp::Kind::Monomial;
        ops[2].width = 2;
        ops[2].a = 1;
        ops[2].b = 2;
        ops[2].control = 1;
        const uint8_t swap_source[4] = {0, 2, 1, 3};
        std::copy(swap_source, swap_source + 4, ops[2].source);
        ops[2].m[0] = 1.0;
        ops[2].m[1] = u2[1];
        ops[2].m[2] = 1.0;
        ops[2].m[3] = -1.0;
        calls.push_back([=](const KernelTable<T>& k, StateView<T> s) {
            k.gate_sequence(s, q.data(), 4, ops.data(), ops.size(), control);
        });
    }
    return calls;
}

template <class T>
void expect_variants_agree_bit_for_bit()
{
    std::mt19937_64 rng(2029);
    const auto calls = every_kernel_call<T>(rng);
    const KernelTable<T>& baseline = Kernels::kernel_table<T>(VectorIsa::Baseline);
    for (VectorIsa isa : Kernels::supported_isas()) {
        const KernelTable<T>& variant = Kernels::kernel_table<T>(isa);
        for (std::size_t c = 0; c < calls.size(); ++c) {
            auto expected = random_amplitudes<T>(rng);
            auto actual = expected;
            calls[c](baseline, {expected.data(), kQubits});
            calls[c](variant, {actual.data(), kQubits});
            EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(expected[0])), 0)
                << Kernels::isa_name(isa) << " call " << c;
        }
    }
}

TEST(KernelVariants, EveryVariantTheProcessorRunsGivesTheBaselineBitForBit)
{
    expect_variants_agree_bit_for_bit<double>();
    expect_variants_agree_bit_for_bit<float>();
}

TEST(KernelVariants, SelectionIsTheWidestSupportedAndAskedOfTheProcessor)
{
    const auto isas = Kernels::supported_isas();
    ASSERT_FALSE(isas.empty());
    EXPECT_EQ(isas.front(), VectorIsa::Baseline);
    // The widest, unless TAVRIN_KERNEL_ISA asks for another (KernelSelectionTest).
    EXPECT_EQ(Kernels::selected_isa(), Kernels::choose_isa(std::getenv("TAVRIN_KERNEL_ISA"), isas.back()).isa);
    EXPECT_EQ(Kernels::isa_supported(VectorIsa::Avx2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(QStateCPU<double>::is_supported_avx2(), Kernels::isa_supported(VectorIsa::Avx2));
    EXPECT_STREQ(Kernels::isa_name(VectorIsa::Avx2), "avx2");
    EXPECT_EQ(Kernels::isa_supported(VectorIsa::Avx512),
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                  __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw"));
    EXPECT_STREQ(Kernels::isa_name(VectorIsa::Avx512), "avx512");
}

// The block kernels against the dense reference: a diagonal, a monomial and a
// sequence of ops are each one matrix on their qubits.
template <class T>
void expect_block_kernels_match_reference()
{
    std::mt19937_64 rng(77);
    const double tol = tolerance<T>();
    for (int round = 0; round < 4; ++round) {
        const Qubits q = pick_qubits(5, kQubits, rng);
        const Qubits targets(q.begin(), q.begin() + 3);
        const uint64_t control = round % 2 ? uint64_t{1} << q[4] : 0;
        const Qubits controls = control ? Qubits{q[4]} : Qubits{};
        const Vec psi = random_state(kQubits, rng);

        const Mat u2 = random_unitary(2, rng), u4 = random_unitary(4, rng);
        Matrix d(8);
        Mat dm = Mat::Zero(8, 8);
        for (int r = 0; r < 8; ++r) {
            d[r] = r == 2 ? cd(1.0) : std::exp(kI1 * double(r + round));
            dm(r, r) = d[r];
        }
        auto s = make_state<T>(psi, kQubits);
        Kernels::diagonal_matrix<T>({s.current_state().data(), kQubits}, targets.data(), 3, d.data(), control);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(dm, targets, controls, kQubits) * rounded<T>(psi)), tol);

        const uint8_t source[8] = {5, 1, 7, 0, 2, 3, 6, 4};
        Matrix phases(8);
        Mat pm = Mat::Zero(8, 8);
        for (int r = 0; r < 8; ++r) {
            phases[r] = r % 3 == 0 ? cd(1.0) : std::exp(kI1 * double(2 * r + 1));
            pm(r, source[r]) = phases[r];
        }
        s = make_state<T>(psi, kQubits);
        Kernels::monomial_matrix<T>({s.current_state().data(), kQubits}, targets.data(), 3, source, phases.data(),
                                    control);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(pm, targets, controls, kQubits) * rounded<T>(psi)), tol);

        // Three ops on four qubits: u2 on local bit 1 controlled by bit 3, u4
        // on bits (2, 0), and a SWAP of bits 0 and 3 with a phase on one row.
        const Qubits four(q.begin(), q.begin() + 4);
        std::vector<LocalOp> ops(3);
        ops[0].a = 1;
        ops[0].control = 8;
        const Matrix u2f = row_major(u2);
        std::copy(u2f.begin(), u2f.end(), ops[0].m);
        ops[1].width = 2;
        ops[1].a = 2;
        ops[1].b = 0;
        const Matrix u4f = row_major(u4);
        std::copy(u4f.begin(), u4f.end(), ops[1].m);
        ops[2].kind = LocalOp::Kind::Monomial;
        ops[2].width = 2;
        ops[2].a = 0;
        ops[2].b = 3;
        const uint8_t swap_source[4] = {0, 2, 1, 3};
        std::copy(swap_source, swap_source + 4, ops[2].source);
        ops[2].m[0] = 1.0;
        ops[2].m[1] = 1.0;
        ops[2].m[2] = 1.0;
        ops[2].m[3] = kI1;
        Mat swap_phase = Mat::Zero(4, 4);
        swap_phase(0, 0) = 1.0;
        swap_phase(1, 2) = 1.0;
        swap_phase(2, 1) = 1.0;
        swap_phase(3, 3) = kI1;
        const Mat expected = embed(swap_phase, {four[0], four[3]}, kQubits) * embed(u4, {four[2], four[0]}, kQubits) *
                             embed_controlled(u2, {four[1]}, {four[3]}, kQubits);
        s = make_state<T>(psi, kQubits);
        Kernels::gate_sequence<T>({s.current_state().data(), kQubits}, four.data(), 4, ops.data(), ops.size(), control);
        Vec want = expected * rounded<T>(psi);
        if (control) {
            // Where the control is 0 nothing changes.
            const Vec kept = rounded<T>(psi);
            for (Eigen::Index i = 0; i < want.size(); ++i)
                if (!((uint64_t(i) >> q[4]) & 1U))
                    want[i] = kept[i];
        }
        EXPECT_LT(max_diff(amplitudes(s), want), tol) << "round " << round;
    }
}

TEST(BlockKernels, DiagonalMonomialAndGateSequenceMatchTheDenseReference)
{
    expect_block_kernels_match_reference<double>();
    expect_block_kernels_match_reference<float>();
}

} // namespace
} // namespace Tavrin3

namespace Tavrin3 {
namespace {

// The dense kernels' rounding written out in T: each new amplitude the sum
// over the columns in ascending order from the first product, every product
// and sum rounded to T. One and two qubits take the complex products
// (ur vr - ui vi, ur vi + ui vr); three to six qubits three real sums,
// a = ur, b = ur + ui and d = ui - ur formed in double and rounded to T:
// re = sum a (vr + vi) - sum b vi, im = sum a (vr + vi) + sum d vr.
template <class T>
std::vector<std::complex<T>> dense_by_formula(const std::vector<std::complex<T>>& in, const Qubits& qubits,
                                              const Matrix& u)
{
    const std::size_t m = qubits.size(), dim = std::size_t{1} << m;
    std::vector<std::complex<T>> out = in;
    for (std::size_t i = 0; i < in.size(); ++i) {
        bool base = true;
        for (auto q : qubits)
            base = base && !((i >> q) & 1U);
        if (!base)
            continue;
        std::vector<std::size_t> index(dim);
        for (std::size_t c = 0; c < dim; ++c) {
            index[c] = i;
            for (std::size_t k = 0; k < m; ++k)
                if ((c >> k) & 1U)
                    index[c] |= std::size_t{1} << qubits[k];
        }
        for (std::size_t r = 0; r < dim; ++r) {
            T re = 0, im = 0, s1 = 0, s2 = 0, s3 = 0;
            for (std::size_t c = 0; c < dim; ++c) {
                const std::complex<double> e = u[r * dim + c];
                const T ur = static_cast<T>(e.real()), ui = static_cast<T>(e.imag());
                const T vr = in[index[c]].real(), vi = in[index[c]].imag();
                const T pr = ur * vr - ui * vi, pi = ur * vi + ui * vr;
                re = c == 0 ? pr : re + pr;
                im = c == 0 ? pi : im + pi;
                const T b = static_cast<T>(e.real() + e.imag()), d = static_cast<T>(e.imag() - e.real());
                const T p1 = ur * (vr + vi), p2 = b * vi, p3 = d * vr;
                s1 = c == 0 ? p1 : s1 + p1;
                s2 = c == 0 ? p2 : s2 + p2;
                s3 = c == 0 ? p3 : s3 + p3;
            }
            out[index[r]] = m >= 3 && m <= 6 ? std::complex<T>(s1 - s2, s1 + s3) : std::complex<T>(re, im);
        }
    }
    return out;
}

// Every placement takes one of the code paths (groups worked on in place,
// on the lowest qubits in any order with their rows stored whole, groups in
// the lanes of a vector, or tiles of neighbouring groups copied out and
// back); each rounds exactly as the formula does.
template <class T>
void expect_dense_kernels_round_as_the_formula()
{
    std::mt19937_64 rng(3141);
    const std::vector<Qubits> placements = {{0, 1, 2},       {6, 4, 5},       {1, 3, 5, 7}, {4, 5, 6, 7},
                                            {8, 5, 6, 4, 7}, {0, 2, 4, 6, 8}, {1, 0},       {2, 7},
                                            {8, 6, 5, 7},    {3, 0, 1, 4, 2, 5}, {8, 6, 5, 7, 4, 3},
                                            {2, 1, 0, 3, 6, 4, 5}, {2, 0, 1},       {3, 1, 0, 2},
                                            {4, 3, 2, 1, 0}};
    for (const auto& qubits : placements) {
        const Matrix u = row_major(random_unitary(1 << qubits.size(), rng));
        const auto in = random_amplitudes<T>(rng);
        auto actual = in;
        Kernels::dense_matrix<T>({actual.data(), kQubits}, qubits.data(), qubits.size(), u.data(), false, 0);
        const auto expected = dense_by_formula<T>(in, qubits, u);
        EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(expected[0])), 0)
            << qubits.size() << " qubits from " << qubits[0];
    }
}

TEST(KernelVariants, DenseKernelsRoundAsTheFormulaOnEveryPlacement)
{
    expect_dense_kernels_round_as_the_formula<double>();
    expect_dense_kernels_round_as_the_formula<float>();
}

} // namespace
} // namespace Tavrin3

namespace Tavrin3 {
namespace {

// The dense kernels of three to six qubits on a state large enough for every
// path of every variant: groups in place (the lowest qubits swept, in
// ascending or another order, or scattered rows), tiles of neighbouring groups (all qubits high), with
// the matrix applied or its adjoint, no control, a control inside a tile's
// run or above it. Each variant the processor runs against the baseline,
// bit for bit.
template <class T>
void expect_dense_variants_agree_on_every_path()
{
    constexpr uint64_t n = 12;
    std::mt19937_64 rng(512);
    std::vector<std::complex<T>> in(std::size_t{1} << n);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (auto& a : in)
        a = std::complex<T>(static_cast<T>(value(rng)), static_cast<T>(value(rng)));
    const KernelTable<T>& baseline = Kernels::kernel_table<T>(VectorIsa::Baseline);
    for (std::size_t m = 3; m <= 6; ++m) {
        const Matrix u = row_major(random_unitary(1 << m, rng));
        Qubits ascending(m), low(m), high(m), scattered(m), mixed(m);
        for (std::size_t k = 0; k < m; ++k) {
            ascending[k] = k;
            low[k] = m - 1 - k;
            high[k] = n - m + (k * 7) % m;
            scattered[k] = 2 * k;
            mixed[k] = k % 2 ? n - 1 - k / 2 : k / 2;
        }
        for (const Qubits& qubits : {ascending, low, high, scattered, mixed}) {
            // A free qubit just above the placement's lowest free one, and the highest free one.
            uint64_t used = 0;
            for (auto q : qubits)
                used |= uint64_t{1} << q;
            uint64_t first_free = 0, last_free = n - 1;
            while ((used >> first_free) & 1U)
                ++first_free;
            while ((used >> last_free) & 1U)
                --last_free;
            for (uint64_t controls : {uint64_t{0}, uint64_t{1} << first_free, uint64_t{1} << last_free})
                for (bool adjoint : {false, true}) {
                    auto expected = in;
                    baseline.dense_matrix({expected.data(), n}, qubits.data(), m, u.data(), adjoint, controls);
                    for (VectorIsa isa : Kernels::supported_isas()) {
                        auto actual = in;
                        Kernels::kernel_table<T>(isa).dense_matrix({actual.data(), n}, qubits.data(), m, u.data(),
                                                                   adjoint, controls);
                        EXPECT_EQ(std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(in[0])), 0)
                            << Kernels::isa_name(isa) << ", " << m << " qubits from " << qubits[0] << ", controls "
                            << controls << (adjoint ? ", adjoint" : "");
                    }
                }
        }
    }
}

TEST(KernelVariants, DenseKernelsOfEveryVariantGiveTheBaselineOnEveryPath)
{
    expect_dense_variants_agree_on_every_path<double>();
    expect_dense_variants_agree_on_every_path<float>();
}

} // namespace
} // namespace Tavrin3
