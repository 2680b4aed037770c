/*
 * Tests the CPU state's one-qubit kernels in double and float. One case per gate kind is built
 * from the gate trait table, and each dispatch is compared, with 0 to 2 controls and with and
 * without the adjoint, against a dense embedded reference. The named kernel members and the fusion
 * kernel are checked the same way. Exact tests fix single behaviours: X exchanges and control
 * restriction, the rounding of two Hadamards, refusal of kinds with no kernel, no-op kinds with an
 * empty matrix, in-place edits of the caller's matrix, phase and S values, fusion's transpose, and
 * a target listed among its controls.
 */
#include <cmath>
#include <functional>
#include <string>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

struct OneQubitCase {
    GateType type;
    Mat matrix;   // the matrix the gate carries, natural order
    // False for kinds whose reference matrix is not unitary; those cases skip the norm and
    // round-trip checks.
    bool unitary;
};

// Every kind the one-qubit dispatch has a kernel for: the kinds of one target
// and those of any number. Matrix kinds carry their textbook matrix, an
// oracle a random unitary, the no-op kinds the identity.
std::vector<OneQubitCase> one_qubit_cases()
{
    // A fixed seed gives every test the same list of cases and the same random matrices.
    std::mt19937_64 rng(11);
    std::vector<OneQubitCase> cases;
    for (const GateTraits& t : kGateTraits) {
        // Skips kinds with no kernel and kinds whose fixed target count is not one.
        if (t.kernel == GateKernel::None || (t.targets != 1 && t.targets != kAnyTargets))
            continue;
        if (!t.has_matrix)
            cases.push_back({t.type, pauli_i(), true});
        else if (t.targets == kAnyTargets)
            cases.push_back({t.type, random_unitary(2, rng), true});
        else
            cases.push_back({t.type, natural_reference(t.type, random_angles(t.params, rng)), t.unitary});
    }
    return cases;
}

template <class T>
class OneQubitKernels : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(OneQubitKernels, Precisions);

// Every kind, with 0, 1 and 2 controls, with and without the adjoint, on a
// random state, against the dense Kronecker reference.
TYPED_TEST(OneQubitKernels, EveryKindMatchesDenseReference)
{
    using T = TypeParam;
    constexpr int n = 5;
    std::mt19937_64 rng(2024);
    for (const auto& c : one_qubit_cases()) {
        for (std::size_t nc = 0; nc <= 2; ++nc) {
            for (bool dagger : {false, true}) {
                const Qubits picked = pick_qubits(1 + nc, n, rng);
                // The first picked qubit is the target; the others are distinct controls.
                const uint64_t q = picked[0];
                Qubits controls(picked.begin() + 1, picked.end());
                const Vec psi = random_state(n, rng);
                auto s = make_state<T>(psi, n);
                Matrix m = row_major(c.matrix);
                // With no controls the uncontrolled entry point is used, so both paths are
                // covered.
                if (nc == 0)
                    s.apply_single_gate(q, m, dagger, c.type);
                else
                    s.apply_single_gate_with_control(q, controls, m, dagger, c.type);
                // Mat(...) evaluates the adjoint so both branches have the same type.
                const Mat u = dagger ? Mat(c.matrix.adjoint()) : c.matrix;
                const Vec expected = embed_controlled(u, {q}, controls, n) * rounded<T>(psi);
                const Vec got = amplitudes(s);
                EXPECT_LT(max_diff(got, expected), tolerance<T>())
                    << "kind " << c.type << " controls " << nc << " dagger " << dagger;
                // Only unitary kinds must keep the norm at 1.
                if (c.unitary) {
                    EXPECT_NEAR(got.norm(), 1.0, tolerance<T>());
                }
            }
        }
    }
}

// A control inside one vector of amplitudes over a target above it: the
// amplitudes whose control is 0 must stay as they were.
TYPED_TEST(OneQubitKernels, LaneControlOverHighTargetMatchesDenseReference)
{
    using T = TypeParam;
    constexpr int n = 6;
    std::mt19937_64 rng(77);
    // {target, control} pairs, each with the control below the target.
    const uint64_t placements[][2] = {{5, 0}, {5, 1}, {3, 0}, {4, 2}};
    for (const auto& c : one_qubit_cases()) {
        for (const auto& placement : placements) {
            const uint64_t q = placement[0];
            Qubits controls{placement[1]};
            const Vec psi = random_state(n, rng);
            auto s = make_state<T>(psi, n);
            Matrix m = row_major(c.matrix);
            s.apply_single_gate_with_control(q, controls, m, false, c.type);
            const Vec expected = embed_controlled(c.matrix, {q}, controls, n) * rounded<T>(psi);
            EXPECT_LT(max_diff(amplitudes(s), expected), tolerance<T>())
                << "kind " << c.type << " target " << q << " control " << controls[0];
        }
    }
}

// Round trip: each unitary kind and then its adjoint, with 0 or 1 control, must restore the
// rounded input.
TYPED_TEST(OneQubitKernels, GateThenAdjointRestoresState)
{
    using T = TypeParam;
    constexpr int n = 4;
    std::mt19937_64 rng(77);
    for (const auto& c : one_qubit_cases()) {
        // The adjoint of a non-unitary matrix does not undo it, so those kinds are skipped.
        if (!c.unitary)
            continue;
        for (std::size_t nc = 0; nc <= 1; ++nc) {
            const Qubits picked = pick_qubits(1 + nc, n, rng);
            Qubits controls(picked.begin() + 1, picked.end());
            const Vec psi = random_state(n, rng);
            auto s = make_state<T>(psi, n);
            Matrix m1 = row_major(c.matrix), m2 = row_major(c.matrix);
            s.apply_single_gate_with_control(picked[0], controls, m1, false, c.type);
            s.apply_single_gate_with_control(picked[0], controls, m2, true, c.type);
            EXPECT_LT(max_diff(amplitudes(s), rounded<T>(psi)), 4 * tolerance<T>()) << "kind " << c.type;
        }
    }
}

// The named kernel members and the fusion kernel, each against its reference.
TYPED_TEST(OneQubitKernels, NamedKernelsMatchDenseReference)
{
    using T = TypeParam;
    constexpr int n = 4;
    std::mt19937_64 rng(5);
    const Mat u = random_unitary(2, rng);
    const Mat phase = mat2(1, 0, 0, std::exp(kI1 * 0.25));
    const Mat diag = mat2(std::exp(-kI1 * 0.3), 0, 0, std::exp(kI1 * 0.3));
    // Each row names a kernel, gives its reference matrix and wraps the call as (state, target,
    // controls).
    struct Named {
        const char* name;
        Mat reference;
        std::function<void(QStateCPU<T>&, uint64_t, Qubits&)> apply;
    };
    const std::vector<Named> table = {
        {"_single_qubit_normal_unitary", u.adjoint(),
         [&](auto& s, uint64_t q, Qubits& c) { Matrix m = row_major(u); s._single_qubit_normal_unitary(q, c, m, true); }},
        {"_X", pauli_x(), [](auto& s, uint64_t q, Qubits& c) { s._X(q, c); }},
        {"_Y", pauli_y(), [](auto& s, uint64_t q, Qubits& c) { s._Y(q, c); }},
        {"_Z", pauli_z(), [](auto& s, uint64_t q, Qubits& c) { s._Z(q, c); }},
        {"_S", phase_s(), [](auto& s, uint64_t q, Qubits& c) { s._S(q, false, c); }},
        {"_S dagger", phase_s().adjoint(), [](auto& s, uint64_t q, Qubits& c) { s._S(q, true, c); }},
        {"_U1", phase, [&](auto& s, uint64_t q, Qubits& c) { Matrix m = row_major(phase); s._U1(q, m, false, c); }},
        {"_P dagger", phase.adjoint(), [&](auto& s, uint64_t q, Qubits& c) { Matrix m = row_major(phase); s._P(q, m, true, c); }},
        {"_RZ dagger", diag.adjoint(), [&](auto& s, uint64_t q, Qubits& c) { Matrix m = row_major(diag); s._RZ(q, m, true, c); }},
        {"_H", hadamard(), [](auto& s, uint64_t q, Qubits& c) { Matrix m; s._H(q, m, c); }},
    };
    // Each row runs with 0, 1 and 2 controls on a fresh state.
    for (const auto& row : table) {
        for (std::size_t nc = 0; nc <= 2; ++nc) {
            const Qubits picked = pick_qubits(1 + nc, n, rng);
            Qubits controls(picked.begin() + 1, picked.end());
            const Vec psi = random_state(n, rng);
            auto s = make_state<T>(psi, n);
            row.apply(s, picked[0], controls);
            const Vec expected = embed_controlled(row.reference, {picked[0]}, controls, n) * rounded<T>(psi);
            EXPECT_LT(max_diff(amplitudes(s), expected), tolerance<T>()) << row.name << " controls " << nc;
        }
    }
    // Uncontrolled overloads and the transposed fusion kernel.
    const Vec psi = random_state(n, rng);
    auto s = make_state<T>(psi, n);
    // A chain on one state through the overloads without controls; the matrix product below lists
    // them in reverse call order.
    s._X(2);
    s._Y(0);
    s._Z(3);
    s._S(1, true);
    Matrix h;
    s._H(0, h);
    Matrix m = row_major(u);
    // The fusion kernel applies the transpose of its matrix, so the reference uses u.transpose().
    s.single_qubit_gate_fusion(2, m);
    // U1 with angle 0.5 gives diag(1, e^{0.5i}) on qubit 1; P with the adjoint gives diag(1,
    // e^{-0.5i}) on qubit 3.
    s.U1(1, 0.5, false);
    s.P(3, 0.5, true);
    const Mat total = embed(mat2(1, 0, 0, std::exp(-kI1 * 0.5)), {3}, n) *
                      embed(mat2(1, 0, 0, std::exp(kI1 * 0.5)), {1}, n) * embed(u.transpose(), {2}, n) *
                      embed(hadamard(), {0}, n) * embed(phase_s().adjoint(), {1}, n) *
                      embed(pauli_z(), {3}, n) * embed(pauli_y(), {0}, n) * embed(pauli_x(), {2}, n);
    EXPECT_LT(max_diff(amplitudes(s), total * rounded<T>(psi)), 4 * tolerance<T>());
    EXPECT_EQ(m, row_major(u)) << "the fusion kernel leaves the caller's matrix as it was";
}

// Both precisions apply every kind in turn, each with one control and without the adjoint, and
// must end within 1e-5 of each other.
TEST(OneQubitKernelsPrecision, FloatAgreesWithDouble)
{
    constexpr int n = 6;
    std::mt19937_64 rng(31);
    const Vec psi = random_state(n, rng);
    auto sd = make_state<double>(psi, n);
    auto sf = make_state<float>(psi, n);
    for (const auto& c : one_qubit_cases()) {
        const Qubits picked = pick_qubits(2, n, rng);
        Qubits controls{picked[1]};
        Matrix md = row_major(c.matrix), mf = md;
        sd.apply_single_gate_with_control(picked[0], controls, md, false, c.type);
        sf.apply_single_gate_with_control(picked[0], controls, mf, false, c.type);
    }
    EXPECT_LT(max_diff(amplitudes(sd), amplitudes(sf)), 1e-5);
}

TEST(OneQubitKernelsExact, PauliXExchangesAndControlRestricts)
{
    // Two qubits, with distinct amplitudes so each move can be seen.
    const Vec v = (Vec(4) << cd(1, 1), cd(2, 0), cd(3, -1), cd(4, 2)).finished();
    auto s = make_state<double>(v, 2);
    // X on qubit 1 (value 2) exchanges indices 0 and 2, and 1 and 3.
    s._X(1);
    EXPECT_EQ(amplitudes(s), (Vec(4) << v[2], v[3], v[0], v[1]).finished());
    auto c = make_state<double>(v, 2);
    Qubits controls{0};
    // With control on qubit 0, only the indices with bit 0 set, 1 and 3, are exchanged.
    c._X(1, controls);
    EXPECT_EQ(amplitudes(c), (Vec(4) << v[0], v[3], v[2], v[1]).finished());
}

TEST(OneQubitKernelsExact, HadamardTwiceRoundsAsFixed)
{
    QStateCPU<double> d(1);
    d.init_state();
    // One empty matrix serves every call, including the float state's.
    Matrix m;
    d._H(0, m);
    d._H(0, m);
    EXPECT_EQ(d.current_state()[0], std::complex<double>(1.0000000000000002, 0));
    EXPECT_EQ(d.current_state()[1], std::complex<double>(0, 0));
    QStateCPU<float> f(1);
    f.init_state();
    f._H(0, m);
    f._H(0, m);
    EXPECT_EQ(f.current_state()[0], std::complex<float>(0.99999994f, 0));
}

TEST(OneQubitKernelsExact, DispatchRefusesKindsWithoutKernel)
{
    // Each listed kind value must throw runtime_error naming its number, print nothing to stderr,
    // and leave the matrix and |00> untouched.
    for (int kind : {0, 14, 24, 26, 56, 58}) {
        QStateCPU<double> s(2);
        s.init_state();
        Matrix m = row_major(pauli_x());
        testing::internal::CaptureStderr();
        try {
            s.apply_single_gate(0, m, false, static_cast<GateType>(kind));
            ADD_FAILURE() << "kind " << kind << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Error: gate type: " + std::to_string(kind));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(m, row_major(pauli_x()));
        EXPECT_EQ(s.current_state()[0], std::complex<double>(1, 0));
    }
}

// Identity, barrier and echo kinds with the adjoint flag must leave the state as it was and not
// write into an empty matrix.
TEST(OneQubitKernelsExact, NoOpKindsIgnoreAnEmptyMatrix)
{
    std::mt19937_64 rng(3);
    const Vec psi = random_state(2, rng);
    for (GateType kind : {I_GATE, BARRIER_GATE, ECHO_GATE}) {
        auto s = make_state<double>(psi, 2);
        Matrix m;
        s.apply_single_gate(1, m, true, kind);
        EXPECT_EQ(amplitudes(s), psi);
        EXPECT_TRUE(m.empty());
    }
}

TEST(OneQubitKernelsExact, MatrixEditsLandInCallersVector)
{
    const cd i = kI1;
    QStateCPU<double> s(1);
    s.init_state();
    Matrix m{1.0, i, 2.0, 3.0 * i};
    // With the adjoint, the caller's m is rewritten in place to its conjugate transpose: {1, i; 2,
    // 3i} becomes {1, 2; -i, -3i}.
    s._single_qubit_normal_unitary(0, m, true);
    EXPECT_EQ(m, (Matrix{1.0, 2.0, -i, -3.0 * i}));
    // Applied matrix: column 0 of {1, 2; -i, -3i} on (1, 0).
    EXPECT_EQ(s.current_state()[0], cd(1, 0));
    EXPECT_EQ(s.current_state()[1], -i);

    s.init_state();
    // With is_calc_unitary set, the Y dispatch also rewrites y, and the state follows the
    // rewritten matrix: column 0 of {0, i; -i, 0} puts -i on |1>.
    s.is_calc_unitary(true);
    Matrix y{0.0, -i, i, 0.0};
    s.apply_single_gate(0, y, false, Y_GATE);
    EXPECT_EQ(y, (Matrix{0.0, i, -i, 0.0}));
    EXPECT_EQ(s.current_state()[1], -i);
}

TEST(OneQubitKernelsExact, PhaseAndSKernels)
{
    const double theta = 0.8;
    QStateCPU<double> s(1);
    // Starts in |1>; P with the adjoint multiplies it by e^{-0.8i} and leaves |0> at zero.
    s.init_state(1, {0.0, 1.0});
    s.P(0, theta, true);
    EXPECT_EQ(s.current_state()[1], cd(std::cos(theta), -std::sin(theta)));
    EXPECT_EQ(s.current_state()[0], cd(0, 0));
    s.init_state();
    // S puts i on |1> from |0>... after init_state the state is |0>, so this checks index 1 of S
    // applied there.
    s._S(0, false);
    EXPECT_EQ(s.current_state()[1], cd(0, 1));
    s.init_state();
    s._S(0, true);
    EXPECT_EQ(s.current_state()[1], cd(0, -1));
}

TEST(OneQubitKernelsExact, FusionAppliesTheTranspose)
{
    // Row-major {0, 1; 0, 0}: on |1> the matrix gives column 1, (1, 0), while its transpose {0, 0;
    // 1, 0} gives (0, 0).
    Matrix m{0.0, 1.0, 0.0, 0.0};
    QStateCPU<double> g(1), f(1);
    g.init_state(1, {0.0, 1.0});
    f.init_state(1, {0.0, 1.0});
    Matrix mg = m;
    g._single_qubit_normal_unitary(0, mg, false);
    f.single_qubit_gate_fusion(0, m);
    EXPECT_EQ(g.get_state_vector(), (Matrix{1.0, 0.0}));
    EXPECT_EQ(f.get_state_vector(), (Matrix{0.0, 0.0}));
}

TEST(OneQubitKernelsExact, TargetAmongItsControlsChangesNothing)
{
    std::mt19937_64 rng(8);
    const Vec psi = random_state(3, rng);
    // Target 1 also appears in its own controls {1, 2}; the state must come back exactly
    // unchanged.
    auto s = make_state<double>(psi, 3);
    Qubits controls{1, 2};
    Matrix m = row_major(hadamard());
    s.apply_single_gate_with_control(1, controls, m, false, H_GATE);
    EXPECT_EQ(amplitudes(s), psi);
}

} // namespace
} // namespace Tavrin3
