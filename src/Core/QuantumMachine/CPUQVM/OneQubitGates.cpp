// One-qubit gate members of QStateCPU: argument checks, the dispatch on the
// gate kind and the matrix edits of the adjoint, then one kernel call.

#include <cmath>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "GateArguments.h"

namespace Tavrin3 {

namespace {

using GateArguments::Matrix;
using GateArguments::require_entries;

// `active` is false when the target is one of its own controls: the gate then
// changes no amplitude (every group it would touch has the control bit 0).
struct Target {
    uint64_t q;
    // Bit mask of the control qubits, one bit per control; the kernels only touch amplitude groups
    // in which every one of these bits is 1.
    uint64_t controls;
    bool active;
};

// Applies the full 2x2 matrix read row by row: a0' = m0·a0 + m1·a1 and a1' = m2·a0 + m3·a1, as
// MatrixOp computes. The size check and the adjoint run even when the target is inactive, so a
// short matrix is reported whatever the controls are. Because m is a reference, with dagger the
// caller's matrix is left conjugate-transposed.
template <class T>
void normal(Kernels::StateView<T> v, const Target& t, Matrix& m, bool dagger, const char* function)
{
    require_entries(m, 4, function);
    if (dagger)
        GateArguments::adjoint_in_place(m, 2);
    if (t.active)
        Kernels::one_qubit_matrix(v, t.q, m.data(), t.controls);
}

// Phase gates only scale the amplitude whose target bit is 1, so only m[3] is read, though all
// four entries must exist. With dagger only m[3] is conjugated, and it is written back into the
// caller's matrix. Example: U1 with θ = π/2 gives m[3] ≈ i, and its adjoint multiplies by ≈ -i.
template <class T>
void phase(Kernels::StateView<T> v, const Target& t, Matrix& m, bool dagger, const char* function)
{
    require_entries(m, 4, function);
    if (dagger)
        m[3] = std::conj(m[3]);
    if (t.active)
        Kernels::one_qubit_phase(v, t.q, m[3], t.controls);
}

// Reads m[0] and m[3] only, scaling the target-0 and target-1 amplitudes by them; the off-diagonal
// entries are never read. With dagger both diagonal entries are conjugated in the caller's matrix.
template <class T>
void diagonal(Kernels::StateView<T> v, const Target& t, Matrix& m, bool dagger, const char* function)
{
    require_entries(m, 4, function);
    if (dagger) {
        m[0] = std::conj(m[0]);
        m[3] = std::conj(m[3]);
    }
    if (t.active)
        Kernels::one_qubit_diagonal(v, t.q, m[0], m[3], t.controls);
}

// Picks the kernel for one gate. In unitary mode every kind takes the full-matrix path after m is
// transposed (entries 1 and 2 swap, so [a b; c d] becomes [a c; b d]), and the assignment replaces
// the caller's matrix. Otherwise the kind's traits choose a specialised kernel. A kind whose
// traits name another target count, or a kernel not listed below, goes to unknown_kind.
template <class T>
void dispatch(Kernels::StateView<T> v, bool calc_unitary, const Target& t, Matrix& m, bool dagger,
              GateType type, const char* function)
{
    if (calc_unitary) {
        // Checked here as well as in normal, because the transpose reads all four entries before
        // normal runs its own check.
        require_entries(m, 4, function);
        m = GateArguments::transposed(m);
        normal(v, t, m, dagger, function);
        return;
    }
    // The kinds of one target (and those of any number) that have a kernel here.
    const GateTraits& traits = gate_traits(type);
    if (traits.targets != 1 && traits.targets != kAnyTargets)
        GateArguments::unknown_kind(type);
    switch (traits.kernel) {
    case GateKernel::Matrix:
        normal(v, t, m, dagger, function);
        return;
    // The state is left as it is, and the matrix is neither checked nor read.
    case GateKernel::NoOp:
        return;
    // Pauli and Hadamard kernels read no matrix and ignore dagger, because each of these gates is
    // its own adjoint.
    case GateKernel::PauliX:
        if (t.active)
            Kernels::one_qubit_x(v, t.q, t.controls);
        return;
    case GateKernel::PauliY:
        if (t.active)
            Kernels::one_qubit_y(v, t.q, t.controls);
        return;
    case GateKernel::PauliZ:
        if (t.active)
            Kernels::one_qubit_z(v, t.q, t.controls);
        return;
    case GateKernel::Diagonal:
        diagonal(v, t, m, dagger, function);
        return;
    case GateKernel::Hadamard:
        if (t.active)
            Kernels::one_qubit_hadamard(v, t.q, t.controls);
        return;
    case GateKernel::Phase:
        phase(v, t, m, dagger, function);
        return;
    // S reads no matrix; dagger is passed as a flag and makes the kernel multiply the target-1
    // amplitude by -i instead of i.
    case GateKernel::PhaseS:
        if (t.active)
            Kernels::one_qubit_s(v, t.q, dagger, t.controls);
        return;
    default:
        GateArguments::unknown_kind(type);
    }
}

} // namespace

// Every member checks its qubits once and builds the Target the kernels use.
#define TAVRIN_TARGET(function, controls)                                                          \
    check_ready(function);                                                                         \
    check_qubit(q, function);                                                                      \
    const uint64_t mask_ = control_mask(controls, function);                                       \
    const Target target_{q, mask_, ((mask_ >> q) & 1U) == 0};

// Uncontrolled entry point. The function name is passed down so that failure messages name the
// member the caller used.
template <class T>
void QStateCPU<T>::apply_single_gate(uint64_t q, matrix_t& matrix, bool dagger, GateType type)
{
    TAVRIN_TARGET("apply_single_gate", qubits_t{})
    dispatch(view(), m_calc_unitary, target_, matrix, dagger, type, "apply_single_gate");
}

// A control equal to q makes the target inactive, so the state is unchanged, but the matrix is
// still checked and, with dagger, edited in place.
template <class T>
void QStateCPU<T>::apply_single_gate_with_control(uint64_t q, qubits_t& controls, matrix_t& matrix,
                                                  bool dagger, GateType type)
{
    TAVRIN_TARGET("apply_single_gate_with_control", controls)
    dispatch(view(), m_calc_unitary, target_, matrix, dagger, type, "apply_single_gate_with_control");
}

// Overloads without a control list forward with an empty one, so the checks and the Target live in
// one place; an empty list gives mask 0 and an always-active target.
template <class T>
void QStateCPU<T>::_single_qubit_normal_unitary(uint64_t q, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _single_qubit_normal_unitary(q, none, matrix, dagger);
}

// Applies a full matrix directly, without the kind lookup and without the unitary-mode transpose
// that dispatch performs.
template <class T>
void QStateCPU<T>::_single_qubit_normal_unitary(uint64_t q, qubits_t& controls, matrix_t& matrix, bool dagger)
{
    TAVRIN_TARGET("_single_qubit_normal_unitary", controls)
    normal(view(), target_, matrix, dagger, "_single_qubit_normal_unitary");
}

template <class T>
void QStateCPU<T>::_X(uint64_t q)
{
    qubits_t none;
    _X(q, none);
}

// X swaps the two amplitudes of each pair. The swap is skipped entirely when q is among the
// controls.
template <class T>
void QStateCPU<T>::_X(uint64_t q, qubits_t& controls)
{
    TAVRIN_TARGET("_X", controls)
    if (target_.active)
        Kernels::one_qubit_x(view(), q, target_.controls);
}

template <class T>
void QStateCPU<T>::_Y(uint64_t q)
{
    qubits_t none;
    _Y(q, none);
}

template <class T>
void QStateCPU<T>::_Y(uint64_t q, qubits_t& controls)
{
    TAVRIN_TARGET("_Y", controls)
    if (target_.active)
        Kernels::one_qubit_y(view(), q, target_.controls);
}

template <class T>
void QStateCPU<T>::_Z(uint64_t q)
{
    qubits_t none;
    _Z(q, none);
}

template <class T>
void QStateCPU<T>::_Z(uint64_t q, qubits_t& controls)
{
    TAVRIN_TARGET("_Z", controls)
    if (target_.active)
        Kernels::one_qubit_z(view(), q, target_.controls);
}

template <class T>
void QStateCPU<T>::_S(uint64_t q, bool dagger)
{
    qubits_t none;
    _S(q, dagger, none);
}

// dagger selects the -i kernel instead of the i kernel, and no matrix is involved.
template <class T>
void QStateCPU<T>::_S(uint64_t q, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGET("_S", controls)
    if (target_.active)
        Kernels::one_qubit_s(view(), q, dagger, target_.controls);
}

template <class T>
void QStateCPU<T>::_U1(uint64_t q, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _U1(q, matrix, dagger, none);
}

// Goes through phase, so only entry 3 of the matrix is read, and it is conjugated in place when
// dagger is set.
template <class T>
void QStateCPU<T>::_U1(uint64_t q, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGET("_U1", controls)
    phase(view(), target_, matrix, dagger, "_U1");
}

template <class T>
void QStateCPU<T>::_P(uint64_t q, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _P(q, matrix, dagger, none);
}

// Same path as _U1: a pure phase taken from entry 3 of the matrix.
template <class T>
void QStateCPU<T>::_P(uint64_t q, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGET("_P", controls)
    phase(view(), target_, matrix, dagger, "_P");
}

template <class T>
void QStateCPU<T>::_RZ(uint64_t q, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _RZ(q, matrix, dagger, none);
}

// Rz uses the diagonal path: entries 0 and 3 scale the two amplitudes of each pair, and both are
// conjugated when dagger is set.
template <class T>
void QStateCPU<T>::_RZ(uint64_t q, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGET("_RZ", controls)
    diagonal(view(), target_, matrix, dagger, "_RZ");
}

template <class T>
void QStateCPU<T>::_H(uint64_t q, matrix_t& matrix)
{
    qubits_t none;
    _H(q, matrix, none);
}

// The matrix parameter is unnamed; the fixed 1/√2 kernel does all the work.
template <class T>
void QStateCPU<T>::_H(uint64_t q, matrix_t&, qubits_t& controls)
{
    TAVRIN_TARGET("_H", controls)
    if (target_.active)
        Kernels::one_qubit_hadamard(view(), q, target_.controls);
}

// Builds diag(1, e^{iθ}) with θ in radians. For example θ = π gives m[3] ≈ -1, the same action as
// Z.
template <class T>
void QStateCPU<T>::U1(uint64_t q, double theta, bool dagger)
{
    matrix_t m{1.0, 0.0, 0.0, {std::cos(theta), std::sin(theta)}};
    _U1(q, m, dagger);
}

// Builds the same diagonal matrix as U1 and calls _U1. Since _P and _U1 both reduce to phase, the
// result is identical either way.
template <class T>
void QStateCPU<T>::P(uint64_t q, double theta, bool dagger)
{
    matrix_t m{1.0, 0.0, 0.0, {std::cos(theta), std::sin(theta)}};
    _U1(q, m, dagger);
}

// Narrows each entry component by component; for T = float each double part is rounded.
template <class T>
std::vector<std::complex<T>> QStateCPU<T>::convert(const matrix_t& matrix) const
{
    std::vector<amplitude_t> result;
    result.reserve(matrix.size());
    for (const auto& e : matrix)
        result.emplace_back(static_cast<T>(e.real()), static_cast<T>(e.imag()));
    return result;
}

// Returns a transposed copy, and the argument is left unchanged.
template <class T>
typename QStateCPU<T>::matrix_t QStateCPU<T>::vectorize_matrix(const matrix_t& matrix) const
{
    return GateArguments::transposed(matrix);
}

// Applies an already-combined 2x2 matrix with no controls and no adjoint. Unlike dispatch, the
// transpose goes into a local copy, so the caller's matrix is unchanged. All three checks run
// before any amplitude is touched.
template <class T>
void QStateCPU<T>::single_qubit_gate_fusion(uint64_t q, matrix_t& matrix)
{
    check_ready("single_qubit_gate_fusion");
    check_qubit(q, "single_qubit_gate_fusion");
    require_entries(matrix, 4, "single_qubit_gate_fusion");
    const matrix_t t = GateArguments::transposed(matrix);
    Kernels::one_qubit_matrix(view(), q, t.data(), 0);
}

#undef TAVRIN_TARGET

// Explicit instantiations for both precisions. A member defined in this file but missing from this
// list would leave callers in other files without a definition at link time.
#define TAVRIN_ONE_QUBIT_MEMBERS(T)                                                                \
    template void QStateCPU<T>::apply_single_gate(uint64_t, matrix_t&, bool, GateType);            \
    template void QStateCPU<T>::apply_single_gate_with_control(uint64_t, qubits_t&, matrix_t&, bool, \
                                                               GateType);                          \
    template void QStateCPU<T>::_single_qubit_normal_unitary(uint64_t, matrix_t&, bool);           \
    template void QStateCPU<T>::_single_qubit_normal_unitary(uint64_t, qubits_t&, matrix_t&, bool); \
    template void QStateCPU<T>::_X(uint64_t);                                                      \
    template void QStateCPU<T>::_X(uint64_t, qubits_t&);                                           \
    template void QStateCPU<T>::_Y(uint64_t);                                                      \
    template void QStateCPU<T>::_Y(uint64_t, qubits_t&);                                           \
    template void QStateCPU<T>::_Z(uint64_t);                                                      \
    template void QStateCPU<T>::_Z(uint64_t, qubits_t&);                                           \
    template void QStateCPU<T>::_S(uint64_t, bool);                                                \
    template void QStateCPU<T>::_S(uint64_t, bool, qubits_t&);                                     \
    template void QStateCPU<T>::_U1(uint64_t, matrix_t&, bool);                                    \
    template void QStateCPU<T>::_U1(uint64_t, matrix_t&, bool, qubits_t&);                         \
    template void QStateCPU<T>::_P(uint64_t, matrix_t&, bool);                                     \
    template void QStateCPU<T>::_P(uint64_t, matrix_t&, bool, qubits_t&);                          \
    template void QStateCPU<T>::_RZ(uint64_t, matrix_t&, bool);                                    \
    template void QStateCPU<T>::_RZ(uint64_t, matrix_t&, bool, qubits_t&);                         \
    template void QStateCPU<T>::_H(uint64_t, matrix_t&);                                           \
    template void QStateCPU<T>::_H(uint64_t, matrix_t&, qubits_t&);                                \
    template void QStateCPU<T>::U1(uint64_t, double, bool);                                        \
    template void QStateCPU<T>::P(uint64_t, double, bool);                                         \
    template std::vector<std::complex<T>> QStateCPU<T>::convert(const matrix_t&) const;            \
    template QStateCPU<T>::matrix_t QStateCPU<T>::vectorize_matrix(const matrix_t&) const;         \
    template void QStateCPU<T>::single_qubit_gate_fusion(uint64_t, matrix_t&);

TAVRIN_ONE_QUBIT_MEMBERS(double)
TAVRIN_ONE_QUBIT_MEMBERS(float)
#undef TAVRIN_ONE_QUBIT_MEMBERS

} // namespace Tavrin3
