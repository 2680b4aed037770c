/*
 * Tests the two-qubit kernels of QStateCPU against dense operators built with the test-support
 * helpers. Each gate kind in two_qubit_cases is applied through apply_double_gate or
 * apply_double_gate_with_control with zero to two extra controls, plain and adjoint, in double and
 * float. Named kernels and the fusion kernels are checked the same way. Exact tests pin down the
 * rest: which argument is the control or low bit, that symmetric kernels ignore argument order,
 * the error for kinds with no kernel, the iSWAP adjoint writing into its matrix, calc-unitary
 * mode, and an empty control list.
 */
#include <cmath>
#include <functional>
#include <string>

#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Reads the 16 entries row by row, so callers must pass exactly 16 values; fewer would read past
// the list.
Mat mat4(std::initializer_list<cd> rows)
{
    Mat m(4, 4);
    auto it = rows.begin();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) = *it++;
    return m;
}

// One gate kind, paired with the matrix handed to the kernel and the facts needed to build its
// dense reference.
struct TwoQubitCase {
    GateType type;
    Mat matrix;        // the matrix the gate carries, natural order
    bool control_high; // natural order has the first qubit as the high bit (CNOT, CU)
    // False for the P00/P11 projectors, which lose norm and cannot be undone, so the norm check
    // and the round-trip test skip them.
    bool unitary;
};

// The RNG is reseeded with 21 on every call, so repeated calls yield the same random matrices for
// CU, MS, RZX and ORACLE.
std::vector<TwoQubitCase> two_qubit_cases()
{
    std::mt19937_64 rng(21);
    const double s = 1 / std::sqrt(2.0);
    const cd i = kI1;
    // Permutation matrix that exchanges basis states 1 and 2 and fixes 0 and 3.
    const Mat swap = mat4({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    const Mat iswap = mat4({1, 0, 0, 0, 0, 0, i, 0, 0, i, 0, 0, 0, 0, 0, 1});
    const Mat sqiswap = mat4({1, 0, 0, 0, 0, s, s * i, 0, 0, s * i, s, 0, 0, 0, 0, 1});
    // Identity with (3,3) zeroed: it keeps indices 0 to 2 and clears the amplitude of index 3.
    Mat p00 = Mat::Identity(4, 4);
    p00(3, 3) = 0;
    Mat p11 = Mat::Zero(4, 4);
    p11(3, 3) = 1;
    return {
        {P00_GATE, p00, false, false},
        {P11_GATE, p11, false, false},
        {CNOT_GATE, controlled(pauli_x(), 1), true, true},
        {CZ_GATE, controlled(pauli_z(), 1), false, true},
        {CU_GATE, controlled(random_unitary(2, rng), 1), true, true},
        {CP_GATE, controlled(mat2(1, 0, 0, std::exp(i * 0.7)), 1), false, true},
        {MS_GATE, random_unitary(4, rng), false, true},
        {RYY_GATE, pauli_rotation(kron(pauli_y(), pauli_y()), 0.4), false, true},
        {RXX_GATE, pauli_rotation(kron(pauli_x(), pauli_x()), 0.9), false, true},
        {RZZ_GATE, pauli_rotation(kron(pauli_z(), pauli_z()), 1.3), false, true},
        {RZX_GATE, random_unitary(4, rng), false, true},
        {ISWAP_GATE, iswap, false, true},
        {SQISWAP_GATE, sqiswap, false, true},
        {SWAP_GATE, swap, false, true},
        {ORACLE_GATE, random_unitary(4, rng), false, true},
    };
}

/// The full operator of a two-qubit gate on (a, b) with controls.
Mat reference(const TwoQubitCase& c, const Mat& u, uint64_t a, uint64_t b, const Qubits& controls, int n)
{
    // For control_high kinds the target list is reversed to {b, a}, so the kernel's first qubit
    // takes the other bit position in the embedded matrix.
    return c.control_high ? embed_controlled(u, {b, a}, controls, n) : embed_controlled(u, {a, b}, controls, n);
}

template <class T>
class TwoQubitKernels : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(TwoQubitKernels, Precisions);

TYPED_TEST(TwoQubitKernels, EveryKindMatchesDenseReference)
{
    using T = TypeParam;
    // Six qubits leave room for two targets plus up to two distinct controls.
    constexpr int n = 6;
    std::mt19937_64 rng(99);
    for (const auto& c : two_qubit_cases()) {
        for (std::size_t nc = 0; nc <= 2; ++nc) {
            for (bool dagger : {false, true}) {
                const Qubits picked = pick_qubits(2 + nc, n, rng);
                // The qubits after the first two become the controls, so nc = 0 gives an empty
                // list.
                Qubits controls(picked.begin() + 2, picked.end());
                const Vec psi = random_state(n, rng);
                auto s = make_state<T>(psi, n);
                // A fresh flat copy is made each time because a kernel may write into the matrix
                // it is given (see the iSWAP test).
                Matrix m = row_major(c.matrix);
                if (nc == 0)
                    s.apply_double_gate(picked[0], picked[1], m, dagger, c.type);
                else
                    s.apply_double_gate_with_control(picked[0], picked[1], controls, m, dagger, c.type);
                // With dagger the reference uses the adjoint of the natural matrix, which tests
                // that the kernel forms the adjoint itself.
                const Mat u = dagger ? Mat(c.matrix.adjoint()) : c.matrix;
                const Vec expected = reference(c, u, picked[0], picked[1], controls, n) * rounded<T>(psi);
                const Vec got = amplitudes(s);
                EXPECT_LT(max_diff(got, expected), tolerance<T>())
                    << "kind " << c.type << " on " << picked[0] << "," << picked[1] << " controls " << nc
                    << " dagger " << dagger;
                // Only unitary kinds must preserve the unit norm of the random input state.
                if (c.unitary) {
                    EXPECT_NEAR(got.norm(), 1.0, tolerance<T>());
                }
            }
        }
    }
}

TYPED_TEST(TwoQubitKernels, GateThenAdjointRestoresState)
{
    using T = TypeParam;
    constexpr int n = 5;
    std::mt19937_64 rng(5);
    for (const auto& c : two_qubit_cases()) {
        // The projectors cannot be inverted, so there is nothing to restore.
        if (!c.unitary)
            continue;
        const Qubits picked = pick_qubits(3, n, rng);
        Qubits controls{picked[2]};
        const Vec psi = random_state(n, rng);
        auto s = make_state<T>(psi, n);
        // Two separate copies are needed so that any change the first call makes to its matrix
        // cannot affect the adjoint call.
        Matrix m1 = row_major(c.matrix), m2 = m1;
        s.apply_double_gate_with_control(picked[0], picked[1], controls, m1, false, c.type);
        s.apply_double_gate_with_control(picked[0], picked[1], controls, m2, true, c.type);
        // Two gate applications accumulate rounding, hence the 4x tolerance.
        EXPECT_LT(max_diff(amplitudes(s), rounded<T>(psi)), 4 * tolerance<T>()) << "kind " << c.type;
    }
}

TYPED_TEST(TwoQubitKernels, NamedKernelsAndFusionMatchDenseReference)
{
    using T = TypeParam;
    constexpr int n = 5;
    std::mt19937_64 rng(6);
    const Mat u = random_unitary(4, rng);
    const Mat cr = controlled(mat2(1, 0, 0, std::exp(kI1 * 0.3)), 1);
    struct Named {
        const char* name;
        std::function<Mat(uint64_t, uint64_t, const Qubits&)> reference;
        std::function<void(QStateCPU<T>&, uint64_t, uint64_t, Qubits&)> apply;
    };
    // Each row pairs a named kernel with its dense operator. The first two are called with dagger
    // true, so their references use the adjoint. _CNOT is modelled as X on b with a added to the
    // controls.
    const std::vector<Named> table = {
        {"_double_qubit_normal_unitary",
         [&](uint64_t a, uint64_t b, const Qubits& c) { return embed_controlled(u.adjoint(), {a, b}, c, n); },
         [&](auto& s, uint64_t a, uint64_t b, Qubits& c) { Matrix m = row_major(u); s._double_qubit_normal_unitary(a, b, c, m, true); }},
        {"_CR", [&](uint64_t a, uint64_t b, const Qubits& c) { return embed_controlled(cr.adjoint(), {a, b}, c, n); },
         [&](auto& s, uint64_t a, uint64_t b, Qubits& c) { Matrix m = row_major(cr); s._CR(a, b, m, true, c); }},
        {"_CNOT", [&](uint64_t a, uint64_t b, const Qubits& c) { return embed_controlled(pauli_x(), {b}, [&] { Qubits k = c; k.push_back(a); return k; }(), n); },
         [](auto& s, uint64_t a, uint64_t b, Qubits& c) { s._CNOT(a, b, c); }},
    };
    for (const auto& row : table) {
        for (std::size_t nc = 0; nc <= 2; ++nc) {
            const Qubits picked = pick_qubits(2 + nc, n, rng);
            Qubits controls(picked.begin() + 2, picked.end());
            const Vec psi = random_state(n, rng);
            auto s = make_state<T>(psi, n);
            row.apply(s, picked[0], picked[1], controls);
            EXPECT_LT(max_diff(amplitudes(s), row.reference(picked[0], picked[1], controls) * rounded<T>(psi)),
                      tolerance<T>())
                << row.name;
        }
    }
    // Uncontrolled overloads and the transposed fusion kernels.
    const Vec psi = random_state(n, rng);
    auto s = make_state<T>(psi, n);
    Matrix m = row_major(u);
    // Per the total below, double_qubit_gate_fusion(3, 1) acts as u transposed on {3, 1}.
    // triple_qubit_gate_fusion(4, 0) acts as u transposed on {0, 4}, with the qubit order
    // reversed.
    s.double_qubit_gate_fusion(3, 1, m);
    s.triple_qubit_gate_fusion(4, 0, m);
    s._CZ(2, 0);
    s._SWAP(1, 4);
    // The factors are applied right to left in call order: fusion(3,1), fusion(4,0), CZ, then
    // SWAP.
    const Mat total = embed(mat4({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}), {1, 4}, n) *
                      embed(controlled(pauli_z(), 1), {2, 0}, n) * embed(u.transpose(), {0, 4}, n) *
                      embed(u.transpose(), {3, 1}, n);
    // Four kernels are applied in sequence, so the bound is widened to 4x tolerance.
    EXPECT_LT(max_diff(amplitudes(s), total * rounded<T>(psi)), 4 * tolerance<T>());
    EXPECT_EQ(m, row_major(u)) << "the fusion kernels leave the caller's matrix as it was";
}

// Both precisions apply every case in turn to one shared state, so the 1e-5 bound covers error
// accumulated over all fifteen kinds. P00/P11 are included, so the final state need not be
// normalised.
TEST(TwoQubitKernelsPrecision, FloatAgreesWithDouble)
{
    constexpr int n = 6;
    std::mt19937_64 rng(41);
    const Vec psi = random_state(n, rng);
    auto sd = make_state<double>(psi, n);
    auto sf = make_state<float>(psi, n);
    for (const auto& c : two_qubit_cases()) {
        const Qubits picked = pick_qubits(3, n, rng);
        Qubits controls{picked[2]};
        // The float state gets its own copy because the kernel may modify the matrix.
        Matrix md = row_major(c.matrix), mf = md;
        sd.apply_double_gate_with_control(picked[0], picked[1], controls, md, false, c.type);
        sf.apply_double_gate_with_control(picked[0], picked[1], controls, mf, false, c.type);
    }
    EXPECT_LT(max_diff(amplitudes(sd), amplitudes(sf)), 1e-5);
}

// With x = (1, 2, 3, 4), apply_double_gate(0, 1, CNOT) exchanges indices 1 and 3, the indices with
// bit 0 set, so the first argument is the control. Calling (1, 0) instead exchanges indices 2 and
// 3.
TEST(TwoQubitKernelsExact, CnotAndGeneralKernelOrder)
{
    const Vec x = (Vec(4) << cd(1, 0), cd(2, 0), cd(3, 0), cd(4, 0)).finished();
    Matrix cnot = row_major(controlled(pauli_x(), 1));
    auto s = make_state<double>(x, 2);
    s.apply_double_gate(0, 1, cnot, false, CNOT_GATE);
    EXPECT_EQ(amplitudes(s), (Vec(4) << x[0], x[3], x[2], x[1]).finished());
    s = make_state<double>(x, 2);
    s.apply_double_gate(1, 0, cnot, false, CNOT_GATE);
    EXPECT_EQ(amplitudes(s), (Vec(4) << x[0], x[1], x[3], x[2]).finished());

    // Row-major entries 8, 1, 6 and 15 give new[0] = x1, new[1] = x2, new[2] = x0 and new[3] = x3.
    // The (0, 1) result shows the first qubit is bit 0 of the matrix index. The (1, 0) result (x2,
    // x0, x1, x3) shows that, with the order swapped, state index 1 maps to matrix index 2.
    Matrix perm(16, 0.0);
    perm[8] = perm[1] = perm[6] = perm[15] = 1.0;
    s = make_state<double>(x, 2);
    Matrix p1 = perm;
    s._double_qubit_normal_unitary(0, 1, p1, false);
    EXPECT_EQ(amplitudes(s), (Vec(4) << x[1], x[2], x[0], x[3]).finished());
    s = make_state<double>(x, 2);
    Matrix p2 = perm;
    s._double_qubit_normal_unitary(1, 0, p2, false);
    EXPECT_EQ(amplitudes(s), (Vec(4) << x[2], x[0], x[1], x[3]).finished());
}

// EXPECT_EQ demands bit-identical results, so each of these kernels must do the same arithmetic
// whichever qubit comes first.
TEST(TwoQubitKernelsExact, SymmetricKernelsIgnoreQubitOrder)
{
    std::mt19937_64 rng(4);
    const Vec psi = random_state(3, rng);
    const Mat u = random_unitary(4, rng);
    const std::vector<std::function<void(QStateCPU<double>&, uint64_t, uint64_t)>> kernels = {
        [](auto& s, uint64_t a, uint64_t b) { s._SWAP(a, b); },
        [](auto& s, uint64_t a, uint64_t b) { s._CZ(a, b); },
        [](auto& s, uint64_t a, uint64_t b) { Matrix m = row_major(controlled(phase_t(), 1)); s._CP(a, b, m, false); },
        [&](auto& s, uint64_t a, uint64_t b) { Matrix m = row_major(u); s.triple_qubit_gate_fusion(a, b, m); },
    };
    for (const auto& k : kernels) {
        auto s1 = make_state<double>(psi, 3), s2 = make_state<double>(psi, 3);
        k(s1, 0, 2);
        k(s2, 2, 0);
        EXPECT_EQ(amplitudes(s1), amplitudes(s2));
    }
}

TEST(TwoQubitKernelsExact, DispatchRefusesKindsWithoutKernel)
{
    // Each raw value is cast to GateType and must be rejected.
    for (int kind : {23, 39, 5}) {
        QStateCPU<double> s(2);
        s.init_state();
        Matrix m(16, 1.0);
        testing::internal::CaptureStderr();
        // Rejection must come only as the exception: nothing may be printed to stderr, the matrix
        // must be untouched, and the initial state must be unchanged.
        try {
            s.apply_double_gate(0, 1, m, false, static_cast<GateType>(kind));
            ADD_FAILURE() << "kind " << kind << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Error: gate type: " + std::to_string(kind));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(m, Matrix(16, 1.0));
        EXPECT_EQ(s.current_state()[0], cd(1, 0));
    }
}

// The entries 5 at positions 6 and 9 are overwritten with -i, so the adjoint kernel uses its own
// exchange factor, not the caller's. Tracing it, x1 = 1 and x2 = 2 become -2i at index 1 and -i at
// index 2.
TEST(TwoQubitKernelsExact, IswapAdjointOverwritesExchangeElements)
{
    const Vec x = (Vec(4) << cd(0, 0), cd(1, 0), cd(2, 0), cd(0, 0)).finished();
    auto s = make_state<double>(x, 2);
    Matrix m(16, 0.0);
    m[0] = m[15] = 1.0;
    m[6] = m[9] = 5.0;
    s._iSWAP(0, 1, m, true);
    EXPECT_EQ(m[6], cd(0, -1));
    EXPECT_EQ(m[9], cd(0, -1));
    EXPECT_EQ(amplitudes(s), (Vec(4) << cd(0, 0), cd(0, -2), cd(0, -1), cd(0, 0)).finished());
}

// _CU(0, 1, ...) leaves indices 0 and 2 (qubit 0 clear) exactly unchanged and changes indices 1
// and 3, so qubit 0 is the control.
TEST(TwoQubitKernelsExact, ControlledUnitaryTouchesOnlyControlSet)
{
    std::mt19937_64 rng(12);
    const Vec psi = random_state(2, rng);
    auto s = make_state<double>(psi, 2);
    Matrix m = row_major(controlled(random_unitary(2, rng), 1));
    s._CU(0, 1, m, false);
    const Vec got = amplitudes(s);
    EXPECT_EQ(got[0], psi[0]);
    EXPECT_EQ(got[2], psi[2]);
    EXPECT_NE(got[1], psi[1]);
    EXPECT_NE(got[3], psi[3]);
}

// In calc-unitary mode, CNOT still permutes the amplitudes and leaves its all-zero matrix
// untouched. SWAP instead applies the caller's matrix transposed, and transposes m in place.
TEST(TwoQubitKernelsExact, CalcUnitaryModeKeepsCnotKernelOnly)
{
    const Vec x = (Vec(4) << cd(1, 0), cd(2, 0), cd(3, 0), cd(4, 0)).finished();
    auto s = make_state<double>(x, 2);
    s.is_calc_unitary(true);
    Matrix empty16(16, 0.0);
    s.apply_double_gate(0, 1, empty16, false, CNOT_GATE);
    EXPECT_EQ(amplitudes(s), (Vec(4) << x[0], x[3], x[2], x[1]).finished());
    EXPECT_EQ(empty16, Matrix(16, 0.0));

    std::mt19937_64 rng(13);
    const Mat u = random_unitary(4, rng);
    Matrix m = row_major(u);
    auto t = make_state<double>(x, 2);
    t.is_calc_unitary(true);
    t.apply_double_gate(0, 1, m, false, SWAP_GATE);
    EXPECT_EQ(m, row_major(u.transpose()));
    EXPECT_LT(max_diff(amplitudes(t), u.transpose() * x), 1e-12);
}

// An empty control list must give bit-identical results to the uncontrolled call, here with
// reversed qubits (2, 0) and the adjoint, for every kind.
TEST(TwoQubitKernelsExact, EmptyControlListActsLikeUncontrolled)
{
    std::mt19937_64 rng(14);
    const Vec psi = random_state(3, rng);
    for (const auto& c : two_qubit_cases()) {
        auto s1 = make_state<double>(psi, 3), s2 = make_state<double>(psi, 3);
        Matrix m1 = row_major(c.matrix), m2 = m1;
        Qubits none;
        s1.apply_double_gate(2, 0, m1, true, c.type);
        s2.apply_double_gate_with_control(2, 0, none, m2, true, c.type);
        EXPECT_EQ(amplitudes(s1), amplitudes(s2)) << "kind " << c.type;
    }
}

} // namespace
} // namespace Tavrin3
