/*
 * Checks the CPU state's multi-qubit gate kernels, in double and float, against a dense reference.
 * The reference embeds the unitary, with any controls, into the full space and multiplies it by
 * the input state rounded to the tested precision. Each test builds a state with make_state,
 * passes a row-major copy of the matrix to apply_gate, apply_control_gate or a named kernel, and
 * compares amplitudes within a multiple of the precision's tolerance. The target list is passed by
 * reference and comes back sorted, so the tests keep a separate copy of the listed order for the
 * reference. Exact tests use ramp states and a permutation to pin the bit-to-qubit order, and the
 * last one checks the AVX2 kernels bit for bit, or that they refuse to run.
 */
#include <functional>
#include <string>

#include "Core/QuantumMachine/CPUQVM/Kernels/CPUSupportAvx2.h"
#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Empty fixture; it exists only to carry the precision type into the typed tests.
template <class T>
class MultiQubitKernels : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
// Every TYPED_TEST below runs once with T = double and once with T = float.
TYPED_TEST_SUITE(MultiQubitKernels, Precisions);

// One bit order for every size, controlled or not: bit k of the matrix index
// is the k-th listed qubit. Lists are unsorted and come back sorted.
TYPED_TEST(MultiQubitKernels, EverySizeMatchesDenseReference)
{
    using T = TypeParam;
    // Eight qubits, so 256 amplitudes; up to 6 targets plus 2 controls can use every qubit.
    constexpr int n = 8;
    // A fixed seed makes any failing size, control count and adjoint flag repeatable.
    std::mt19937_64 rng(303);
    for (std::size_t m = 1; m <= 6; ++m) {
        for (std::size_t nc = 0; nc <= 2; ++nc) {
            for (bool dagger : {false, true}) {
                // The m + nc qubits are distinct; the first m become targets and the rest
                // controls.
                const Qubits picked = pick_qubits(m + nc, n, rng);
                Qubits targets(picked.begin(), picked.begin() + m);
                const Qubits controls(picked.begin() + m, picked.end());
                // Saved before the call, because targets comes back sorted and the reference must
                // use the order the matrix bits were given in.
                const Qubits listed = targets;
                const Mat u = random_unitary(1 << m, rng);
                const Vec psi = random_state(n, rng);
                auto s = make_state<T>(psi, n);
                Matrix mat = row_major(u);
                if (nc == 0)
                    s.apply_gate(targets, mat, dagger);
                else
                    s.apply_control_gate(targets, controls, mat, dagger);
                // Mat(...) evaluates the adjoint so both branches of the conditional have the same
                // type.
                const Mat applied = dagger ? Mat(u.adjoint()) : u;
                const Vec expected = embed_controlled(applied, listed, controls, n) * rounded<T>(psi);
                EXPECT_LT(max_diff(amplitudes(s), expected), 4 * tolerance<T>())
                    << m << " qubits, " << nc << " controls, dagger " << dagger;
                // A unitary keeps the norm at 1, so any lost or doubled amplitude shows here even
                // when it is within max_diff.
                EXPECT_NEAR(amplitudes(s).norm(), 1.0, 4 * tolerance<T>());
                EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()));
                EXPECT_EQ(mat, row_major(u)) << "the caller's matrix is not changed";
            }
        }
    }
}

// Applying u and then its adjoint with the same controls must bring the state back to the rounded
// input.
TYPED_TEST(MultiQubitKernels, GateThenAdjointRestoresState)
{
    using T = TypeParam;
    constexpr int n = 7;
    std::mt19937_64 rng(404);
    for (std::size_t m = 3; m <= 6; ++m) {
        for (std::size_t nc = 0; nc <= 1; ++nc) {
            const Qubits picked = pick_qubits(m + nc, n, rng);
            const Qubits controls(picked.begin() + m, picked.end());
            const Mat u = random_unitary(1 << m, rng);
            const Vec psi = random_state(n, rng);
            auto s = make_state<T>(psi, n);
            // Two copies of the same list: t1 comes back sorted, so reusing it for the adjoint
            // would reorder the matrix bits and the second gate would not undo the first.
            Qubits t1(picked.begin(), picked.begin() + m), t2 = t1;
            // Separate matrix copies keep the second call independent of anything the first does
            // to its argument.
            Matrix m1 = row_major(u), m2 = m1;
            s.apply_control_gate(t1, controls, m1, false);
            s.apply_control_gate(t2, controls, m2, true);
            // The bound is twice the single-gate one, since the error of two gates adds up.
            EXPECT_LT(max_diff(amplitudes(s), rounded<T>(psi)), 8 * tolerance<T>()) << m << " qubits";
        }
    }
}

// The three-, four- and five-qubit kernels called directly with one control must use the same
// listed order as the dispatch.
TYPED_TEST(MultiQubitKernels, NamedDenseKernelsTakeListedOrder)
{
    using T = TypeParam;
    constexpr int n = 7;
    std::mt19937_64 rng(505);
    for (std::size_t m = 3; m <= 5; ++m) {
        const Qubits picked = pick_qubits(m + 1, n, rng);
        const Qubits controls{picked[m]};
        Qubits targets(picked.begin(), picked.begin() + m);
        const Qubits listed = targets;
        const Mat u = random_unitary(1 << m, rng);
        const Vec psi = random_state(n, rng);
        auto s = make_state<T>(psi, n);
        Matrix mat = row_major(u);
        // m picks the kernel: 3, 4 or 5 targets.
        if (m == 3)
            s._three_qubit_gate(targets, mat, false, controls);
        else if (m == 4)
            s._four_qubit_gate(targets, mat, false, controls);
        else
            s._five_qubit_gate(targets, mat, false, controls);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(u, listed, controls, n) * rounded<T>(psi)),
                  4 * tolerance<T>());
    }
}

// Gates whose qubits and controls fill the lowest bits take the strided
// traversal of blocks; every width of that block is checked.
TYPED_TEST(MultiQubitKernels, LowContiguousQubitsMatchDenseReference)
{
    using T = TypeParam;
    // Six qubits; every case's targets and controls together fill bits 0..k-1, for k from 1 to 6.
    constexpr int n = 6;
    std::mt19937_64 rng(707);
    // Each pair is {targets in listed order, controls}; e.g. {{3, 1}, {0, 2}} uses bits 0 to 3,
    // and the last case covers the whole state.
    const std::vector<std::pair<Qubits, Qubits>> cases = {
        {{0}, {}},        {{1, 0}, {}},     {{0}, {1}},          {{2, 0, 1}, {}},
        {{1, 2}, {0}},    {{3, 1}, {0, 2}}, {{1, 0, 3, 2}, {}},  {{4, 0, 2}, {1, 3}},
        {{0, 1, 2, 3, 4, 5}, {}},
    };
    for (const auto& [listed, controls] : cases) {
        // 1 << size gives the matrix dimension, e.g. 8 for three targets.
        const Mat u = random_unitary(1 << listed.size(), rng);
        const Vec psi = random_state(n, rng);
        auto s = make_state<T>(psi, n);
        Qubits targets = listed;
        Matrix mat = row_major(u);
        s.apply_control_gate(targets, controls, mat, false);
        EXPECT_LT(max_diff(amplitudes(s), embed_controlled(u, listed, controls, n) * rounded<T>(psi)),
                  4 * tolerance<T>())
            << listed.size() << " targets, " << controls.size() << " controls";
    }
}

// The three- to six-qubit kernels work in place or, when the qubits and
// controls leave runs of at least 32 neighbouring groups, on tiles copied out
// and back; each placement class of both paths, and the general kernel
// (seven qubits), against the dense reference.
TYPED_TEST(MultiQubitKernels, ThreeToSevenQubitsOnEveryPlacementMatchDenseReference)
{
    using T = TypeParam;
    // Eleven qubits (2048 amplitudes) leave room for high, low, spread and reversed placements.
    constexpr int n = 11;
    std::mt19937_64 rng(808);
    // Sizes run from three to seven targets; the last two cases have seven, which reach the
    // general kernel.
    const std::vector<std::pair<Qubits, Qubits>> cases = {
        {{0, 4, 9}, {}},          {{2, 0, 1}, {}},           {{8, 9, 10}, {}},          {{5, 1, 8}, {3}},
        {{3, 0, 2, 1}, {}},       {{7, 8, 9, 10}, {}},       {{10, 5, 7, 6}, {}},       {{6, 7, 8, 9}, {10}},
        {{6, 7, 8, 9}, {2}},      {{0, 3, 6, 9}, {10}},      {{4, 3, 2, 1, 0}, {}},     {{5, 6, 7, 8, 9}, {}},
        {{10, 9, 8, 7, 6}, {}},   {{9, 5, 6, 8, 7}, {10}},   {{1, 3, 5, 7, 9}, {0}},    {{0, 2, 4, 8, 10}, {5, 6}},
        {{5, 0, 3, 1, 4, 2}, {}}, {{5, 6, 7, 8, 9, 10}, {}}, {{0, 2, 4, 6, 8, 10}, {}}, {{9, 4, 5, 6, 7, 8}, {10}},
        {{6, 0, 1, 2, 3, 4, 5}, {}}, {{4, 5, 6, 7, 8, 9, 10}, {}},
    };
    for (const auto& [listed, controls] : cases) {
        // A fresh unitary and state are drawn for each adjoint flag, so both directions are
        // checked on different data.
        for (bool dagger : {false, true}) {
            const Mat u = random_unitary(1 << listed.size(), rng);
            const Vec psi = random_state(n, rng);
            auto s = make_state<T>(psi, n);
            Qubits targets = listed;
            Matrix mat = row_major(u);
            s.apply_control_gate(targets, controls, mat, dagger);
            const Mat applied = dagger ? Mat(u.adjoint()) : u;
            EXPECT_LT(max_diff(amplitudes(s), embed_controlled(applied, listed, controls, n) * rounded<T>(psi)),
                      4 * tolerance<T>())
                << listed.size() << " targets from " << listed[0] << ", " << controls.size() << " controls";
        }
    }
}

// Both precisions get the same state and the same chain of six controlled gates, and must end
// within 1e-5 of each other.
TEST(MultiQubitKernelsPrecision, FloatAgreesWithDouble)
{
    constexpr int n = 7;
    std::mt19937_64 rng(606);
    const Vec psi = random_state(n, rng);
    auto sd = make_state<double>(psi, n);
    auto sf = make_state<float>(psi, n);
    for (std::size_t m = 1; m <= 6; ++m) {
        const Qubits picked = pick_qubits(m + 1, n, rng);
        // td and tf start equal, and each call sorts only its own copy.
        Qubits td(picked.begin(), picked.begin() + m), tf = td;
        const Qubits controls{picked[m]};
        Matrix md = row_major(random_unitary(1 << m, rng)), mf = md;
        // Even m applies the adjoint, so the chain mixes both directions.
        sd.apply_control_gate(td, controls, md, m % 2 == 0);
        sf.apply_control_gate(tf, controls, mf, m % 2 == 0);
    }
    EXPECT_LT(max_diff(amplitudes(sd), amplitudes(sf)), 1e-5);
}

// The 8x8 identity with basis indices 1 and 2 exchanged, stored row-major as row * 8 + column.
Matrix swap_one_two()
{
    Matrix u(64, 0.0);
    for (int i = 0; i < 8; ++i)
        u[i * 8 + i] = 1.0;
    u[1 * 8 + 1] = u[2 * 8 + 2] = 0.0;
    u[2 * 8 + 1] = u[1 * 8 + 2] = 1.0;
    return u;
}

// Amplitude i is i, so after a permutation each value shows where it came from; the exact tests
// below compare with EXPECT_EQ.
Vec ramp(int n)
{
    Vec v(1 << n);
    for (int i = 0; i < v.size(); ++i)
        v[i] = cd(i, 0);
    return v;
}

TEST(MultiQubitKernelsExact, PermutationFollowsListedOrder)
{
    const Vec x = ramp(3);
    auto s = make_state<double>(x, 3);
    // With q = {0, 1, 2}, matrix index 1 is qubit 0 (state index 1) and index 2 is qubit 1 (state
    // index 2), so amplitudes 1 and 2 trade places.
    Qubits q{0, 1, 2};
    Matrix u = swap_one_two();
    s.apply_gate(q, u, false);
    Vec want = x;
    std::swap(want[1], want[2]);
    EXPECT_EQ(amplitudes(s), want);

    s = make_state<double>(x, 3);
    // With r = {2, 1, 0}, matrix bit 0 is qubit 2 and bit 1 is qubit 1, so matrix index 1 is state
    // index 4 and index 2 is state index 2.
    Qubits r{2, 1, 0};
    s.apply_gate(r, u, false);
    want = x;
    std::swap(want[4], want[2]);
    EXPECT_EQ(amplitudes(s), want);
    // The list passed in comes back sorted.
    EXPECT_EQ(r, (Qubits{0, 1, 2}));

    // The controlled road uses the same order: bit 0 on qubit 2, bit 1 on qubit 1.
    const Vec y = ramp(4);
    auto c = make_state<double>(y, 4);
    // Same order, with the control on qubit 3 adding 8: indices 4 + 8 = 12 and 2 + 8 = 10 are
    // exchanged; the rest, control clear, stay.
    Qubits t{2, 1, 0};
    c.apply_control_gate(t, {3}, u, false);
    want = y;
    std::swap(want[12], want[10]);
    EXPECT_EQ(amplitudes(c), want);
}

TEST(MultiQubitKernelsExact, TwoQubitMatrixKeepsListedOrder)
{
    std::mt19937_64 rng(7);
    const Vec psi = random_state(3, rng);
    const Mat u = random_unitary(4, rng);
    auto s = make_state<double>(psi, 3);
    // Two targets listed as {2, 0}: matrix bit 0 is qubit 2 and bit 1 is qubit 0, as the reference
    // embed({2, 0}) builds it.
    Qubits q{2, 0};
    Matrix m = row_major(u);
    s.apply_gate(q, m, false);
    EXPECT_LT(max_diff(amplitudes(s), embed(u, {2, 0}, 3) * psi), 1e-12);
}

TEST(MultiQubitKernelsExact, ControlThatIsNeverSetChangesNothing)
{
    std::mt19937_64 rng(8);
    Vec psi = random_state(5, rng);
    // Zeroes every amplitude whose qubit 4 (value 16) is set, so the controlled subspace is empty.
    for (Eigen::Index i = 0; i < psi.size(); ++i)
        if (i & 16)
            psi[i] = 0;
    auto s = make_state<double>(psi, 5);
    Qubits q{0, 2, 1};
    Matrix m = row_major(random_unitary(8, rng));
    s.apply_control_gate(q, {4}, m, false);
    // The gate acts only on zero amplitudes, so exact equality is required.
    EXPECT_EQ(amplitudes(s), psi);
}

// The AVX2 kernels act as the dense kernels do, bit for bit, where the
// processor runs them, and refuse where it does not.
TEST(MultiQubitKernelsExact, Avx2KernelsMatchTheDenseKernelsOrRefuse)
{
    // is_supported_avx2 must agree with the compiler builtin's runtime check, and the same for
    // both precisions.
    EXPECT_EQ(QStateCPU<double>::is_supported_avx2(), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(QStateCPU<float>::is_supported_avx2(), QStateCPU<double>::is_supported_avx2());
    std::mt19937_64 rng(31);
    CPUAvx2<std::vector<std::complex<double>>, double> simd;
    using Member = void (CPUAvx2<std::vector<std::complex<double>>, double>::*)(
        std::vector<std::complex<double>>&, Qubits&, Matrix&, bool, uint64_t, const Qubits&);
    // One row per kernel: its name as printed on refusal, its target count and the member to call.
    const struct {
        const char* name;
        std::size_t m;
        Member member;
    } rows[] = {
        {"_three_qubit_gate_simd", 3, &CPUAvx2<std::vector<std::complex<double>>, double>::_three_qubit_gate_simd},
        {"_four_qubit_gate_simd", 4, &CPUAvx2<std::vector<std::complex<double>>, double>::_four_qubit_gate_simd},
        {"_five_qubit_gate_simd", 5, &CPUAvx2<std::vector<std::complex<double>>, double>::_five_qubit_gate_simd},
    };
    // Each row applies its kernel with the adjoint on 7 qubits and compares it with the dense
    // apply_gate on the same targets and matrix.
    for (const auto& row : rows) {
        const Vec psi = random_state(7, rng);
        Qubits q = pick_qubits(row.m, 7, rng);
        // The dense call sorts its own copy, leaving q in listed order for the SIMD call.
        Qubits q_dense = q;
        Matrix m = row_major(random_unitary(1 << row.m, rng));
        auto expected = make_state<double>(psi, 7);
        expected.apply_gate(q_dense, m, true);
        std::vector<std::complex<double>> state(psi.data(), psi.data() + psi.size());
        // Without AVX2 the kernel must throw runtime_error with "can not use avx2" and print a
        // stderr line starting "CPUSupportAvx2.cpp " and naming the kernel.
        if (!QStateCPU<double>::is_supported_avx2()) {
            testing::internal::CaptureStderr();
            EXPECT_THROW(
                try { (simd.*row.member)(state, q, m, true, 7, {}); } catch (const std::runtime_error& e) {
                    EXPECT_STREQ(e.what(), "can not use avx2");
                    throw;
                },
                std::runtime_error);
            const std::string err = testing::internal::GetCapturedStderr();
            // rfind with position 0 only matches at the start, so this checks a prefix.
            EXPECT_EQ(err.rfind("CPUSupportAvx2.cpp ", 0), 0U) << err;
            EXPECT_NE(err.find(std::string(" ") + row.name + " can not use avx2\n"), std::string::npos) << err;
            continue;
        }
        (simd.*row.member)(state, q, m, true, 7, {});
        // Bit-for-bit equality, not a tolerance, with the dense result.
        EXPECT_EQ(state, expected.current_state()) << row.name;
        EXPECT_TRUE(std::is_sorted(q.begin(), q.end()));
    }
}

} // namespace
} // namespace Tavrin3
