// Two-qubit gate members of QStateCPU: argument checks, the dispatch on the
// gate kind and the matrix edits of the adjoint, then one kernel call.

#include <algorithm>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "GateArguments.h"

namespace Tavrin3 {

namespace {

using GateArguments::Matrix;
using GateArguments::require_entries;

// Both off-diagonal slots, m[6] and m[9], are overwritten with this value for the adjoint
// exchange, whatever the caller had stored there.
const std::complex<double> kMinusI{0.0, -1.0};

// `active` is false when a target is one of the controls: the gate then
// changes no amplitude.
struct Targets {
    // In the kernels a's bit selects amplitude A1 and b's bit selects A2, so the order of a and b
    // decides which matrix entries act on which qubit.
    uint64_t a, b;
    // Bit mask of the control qubits from control_mask; it is handed unchanged to every kernel.
    uint64_t controls;
    // Set from check_two's result; each path below tests it only after its matrix edits, so those
    // edits happen even for an inactive gate.
    bool active;
};

// Needs all 16 entries. With dagger the caller's matrix itself becomes its conjugate transpose,
// because m is a reference, and the kernel then applies that.
template <class T>
void normal(Kernels::StateView<T> v, const Targets& t, Matrix& m, bool dagger, const char* function)
{
    require_entries(m, 16, function);
    if (dagger)
        GateArguments::adjoint_in_place(m, 4);
    if (t.active)
        Kernels::two_qubit_matrix(v, t.a, t.b, m.data(), t.controls);
}

// Only entry 15, the last diagonal entry, is read: the kernel multiplies A3, where both targets
// are 1, by it. The adjoint is its conjugate, so a phase of i becomes -i.
template <class T>
void controlled_phase(Kernels::StateView<T> v, const Targets& t, Matrix& m, bool dagger,
                      const char* function)
{
    require_entries(m, 16, function);
    if (dagger)
        m[15] = std::conj(m[15]);
    if (t.active)
        Kernels::two_qubit_phase(v, t.a, t.b, m[15], t.controls);
}

// Reads the lower-right 2 x 2 block m[10], m[11], m[14], m[15] and applies it to A1 and A3, the
// amplitudes where a is 1, mixing b's two values. For the adjoint, conjugating the diagonal,
// swapping m[11] with m[14] and conjugating both turns [[p, q], [r, s]] into [[conj p, conj r],
// [conj q, conj s]].
template <class T>
void controlled_unitary(Kernels::StateView<T> v, const Targets& t, Matrix& m, bool dagger,
                        const char* function)
{
    require_entries(m, 16, function);
    if (dagger) {
        m[10] = std::conj(m[10]);
        m[15] = std::conj(m[15]);
        std::swap(m[11], m[14]);
        m[11] = std::conj(m[11]);
        m[14] = std::conj(m[14]);
    }
    // Copied after the adjoint edits so the kernel sees them, in the order u00, u01, u10, u11 that
    // ControlledBlockOp reads.
    const std::complex<double> block[4] = {m[10], m[11], m[14], m[15]};
    if (t.active)
        Kernels::two_qubit_controlled_block(v, t.a, t.b, block, t.controls);
}

// The kernel puts m[6] times A1 into A2 and m[9] times A2 into A1; the other 14 entries must be
// present but are not read.
template <class T>
void iswap(Kernels::StateView<T> v, const Targets& t, Matrix& m, bool dagger, const char* function)
{
    require_entries(m, 16, function);
    if (dagger) {
        m[6] = kMinusI;
        m[9] = kMinusI;
    }
    if (t.active)
        Kernels::two_qubit_exchange(v, t.a, t.b, m[6], m[9], t.controls);
}

// Passes entries 5, 6, 9 and 10, the middle block acting on A1 and A2. For the adjoint only m[6]
// and m[9] are conjugated; m[5] and m[10] go to the kernel as given.
template <class T>
void iswap_theta(Kernels::StateView<T> v, const Targets& t, Matrix& m, bool dagger, const char* function)
{
    require_entries(m, 16, function);
    if (dagger) {
        m[6] = std::conj(m[6]);
        m[9] = std::conj(m[9]);
    }
    if (t.active)
        Kernels::two_qubit_partial_exchange(v, t.a, t.b, m[5], m[6], m[9], m[10], t.controls);
}

// With m_calc_unitary set, every kind except CNOT is applied as a general matrix. Otherwise the
// kind's traits pick a specialised kernel, and kinds whose traits name neither two targets nor any
// count, or an unlisted kernel, go to unknown_kind.
template <class T>
void dispatch(Kernels::StateView<T> v, bool calc_unitary, const Targets& t, Matrix& m, bool dagger,
              GateType type, const char* function)
{
    const GateTraits& traits = gate_traits(type);
    if (calc_unitary && traits.kernel != GateKernel::Cnot) {
        require_entries(m, 16, function);
        // The caller's matrix is replaced by its transpose before normal runs. With dagger, normal
        // then takes the conjugate transpose of that, so the net edit is the element-wise
        // conjugate of the original.
        m = GateArguments::transposed(m);
        normal(v, t, m, dagger, function);
        return;
    }
    // The kinds of two targets (and those of any number) that have a kernel here.
    if (traits.targets != 2 && traits.targets != kAnyTargets)
        GateArguments::unknown_kind(type);
    // The CNOT, CZ and SWAP kernels take no matrix, so for those kinds m and dagger are ignored.
    switch (traits.kernel) {
    case GateKernel::Matrix:
        normal(v, t, m, dagger, function);
        return;
    case GateKernel::Cnot:
        if (t.active)
            Kernels::two_qubit_cnot(v, t.a, t.b, t.controls);
        return;
    case GateKernel::Cz:
        if (t.active)
            Kernels::two_qubit_cz(v, t.a, t.b, t.controls);
        return;
    case GateKernel::ControlledBlock:
        controlled_unitary(v, t, m, dagger, function);
        return;
    case GateKernel::ControlledPhase:
        controlled_phase(v, t, m, dagger, function);
        return;
    case GateKernel::Exchange:
        iswap(v, t, m, dagger, function);
        return;
    case GateKernel::PartialExchange:
        iswap_theta(v, t, m, dagger, function);
        return;
    case GateKernel::Swap:
        if (t.active)
            Kernels::two_qubit_swap(v, t.a, t.b, t.controls);
        return;
    default:
        GateArguments::unknown_kind(type);
    }
}

} // namespace

// Every member checks its qubits once and builds the Targets the kernels use.
#define TAVRIN_TARGETS(function, controls)                                                         \
    check_ready(function);                                                                         \
    const uint64_t mask_ = control_mask(controls, function);                                       \
    const Targets targets_{a, b, mask_, check_two(a, b, mask_, function)};

template <class T>
void QStateCPU<T>::apply_double_gate(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, GateType type)
{
    // Runs check_ready, builds the control mask (from an empty list here) and lets check_two
    // decide whether the gate is active, in that order.
    TAVRIN_TARGETS("apply_double_gate", qubits_t{})
    dispatch(view(), m_calc_unitary, targets_, matrix, dagger, type, "apply_double_gate");
}

template <class T>
void QStateCPU<T>::apply_double_gate_with_control(uint64_t a, uint64_t b, qubits_t& controls,
                                                  matrix_t& matrix, bool dagger, GateType type)
{
    TAVRIN_TARGETS("apply_double_gate_with_control", controls)
    dispatch(view(), m_calc_unitary, targets_, matrix, dagger, type, "apply_double_gate_with_control");
}

// Each form without controls forwards an empty list to the form with controls, so the checks are
// done in one place.
template <class T>
void QStateCPU<T>::_double_qubit_normal_unitary(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _double_qubit_normal_unitary(a, b, none, matrix, dagger);
}

template <class T>
void QStateCPU<T>::_double_qubit_normal_unitary(uint64_t a, uint64_t b, qubits_t& controls,
                                                matrix_t& matrix, bool dagger)
{
    // Unlike dispatch in unitary mode, this path never transposes the matrix and does not read
    // m_calc_unitary.
    TAVRIN_TARGETS("_double_qubit_normal_unitary", controls)
    normal(view(), targets_, matrix, dagger, "_double_qubit_normal_unitary");
}

template <class T>
void QStateCPU<T>::_CNOT(uint64_t a, uint64_t b)
{
    qubits_t none;
    _CNOT(a, b, none);
}

template <class T>
void QStateCPU<T>::_CNOT(uint64_t a, uint64_t b, qubits_t& controls)
{
    // CNOT exchanges A1 and A3, so a is the qubit that must be 1 and b the one that is flipped.
    TAVRIN_TARGETS("_CNOT", controls)
    if (targets_.active)
        Kernels::two_qubit_cnot(view(), a, b, targets_.controls);
}

template <class T>
void QStateCPU<T>::_CZ(uint64_t a, uint64_t b)
{
    qubits_t none;
    _CZ(a, b, none);
}

template <class T>
void QStateCPU<T>::_CZ(uint64_t a, uint64_t b, qubits_t& controls)
{
    TAVRIN_TARGETS("_CZ", controls)
    if (targets_.active)
        Kernels::two_qubit_cz(view(), a, b, targets_.controls);
}

template <class T>
void QStateCPU<T>::_SWAP(uint64_t a, uint64_t b)
{
    qubits_t none;
    _SWAP(a, b, none);
}

template <class T>
void QStateCPU<T>::_SWAP(uint64_t a, uint64_t b, qubits_t& controls)
{
    TAVRIN_TARGETS("_SWAP", controls)
    if (targets_.active)
        Kernels::two_qubit_swap(view(), a, b, targets_.controls);
}

template <class T>
void QStateCPU<T>::_CP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _CP(a, b, matrix, dagger, none);
}

// CP and CR share one kernel; both read only the last diagonal entry.
template <class T>
void QStateCPU<T>::_CP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGETS("_CP", controls)
    controlled_phase(view(), targets_, matrix, dagger, "_CP");
}

template <class T>
void QStateCPU<T>::_CR(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _CR(a, b, matrix, dagger, none);
}

template <class T>
void QStateCPU<T>::_CR(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGETS("_CR", controls)
    controlled_phase(view(), targets_, matrix, dagger, "_CR");
}

template <class T>
void QStateCPU<T>::_CU(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _CU(a, b, matrix, dagger, none);
}

template <class T>
void QStateCPU<T>::_CU(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGETS("_CU", controls)
    controlled_unitary(view(), targets_, matrix, dagger, "_CU");
}

template <class T>
void QStateCPU<T>::_iSWAP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _iSWAP(a, b, matrix, dagger, none);
}

template <class T>
void QStateCPU<T>::_iSWAP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGETS("_iSWAP", controls)
    iswap(view(), targets_, matrix, dagger, "_iSWAP");
}

template <class T>
void QStateCPU<T>::_iSWAP_theta(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger)
{
    qubits_t none;
    _iSWAP_theta(a, b, matrix, dagger, none);
}

template <class T>
void QStateCPU<T>::_iSWAP_theta(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls)
{
    TAVRIN_TARGETS("_iSWAP_theta", controls)
    iswap_theta(view(), targets_, matrix, dagger, "_iSWAP_theta");
}

// Applies an already fused 4 x 4 matrix with no controls and no adjoint. The transpose goes into a
// local copy, so unlike dispatch this leaves the caller's matrix as it was. check_two's result is
// not used.
template <class T>
void QStateCPU<T>::double_qubit_gate_fusion(uint64_t a, uint64_t b, matrix_t& matrix)
{
    check_ready("double_qubit_gate_fusion");
    check_two(a, b, 0, "double_qubit_gate_fusion");
    require_entries(matrix, 16, "double_qubit_gate_fusion");
    const matrix_t t = GateArguments::transposed(matrix);
    Kernels::two_qubit_matrix(view(), a, b, t.data(), 0);
}

template <class T>
void QStateCPU<T>::triple_qubit_gate_fusion(uint64_t a, uint64_t b, matrix_t& matrix)
{
    check_ready("triple_qubit_gate_fusion");
    check_two(a, b, 0, "triple_qubit_gate_fusion");
    require_entries(matrix, 16, "triple_qubit_gate_fusion");
    const matrix_t t = GateArguments::transposed(matrix);
    // Works like double_qubit_gate_fusion, except that the targets are sorted, so (5, 2) is
    // applied as (2, 5) and the argument order does not matter.
    Kernels::two_qubit_matrix(view(), std::min(a, b), std::max(a, b), t.data(), 0);
}

#undef TAVRIN_TARGETS

// The members are defined in this file, so both precisions are instantiated here for the linker.
#define TAVRIN_TWO_QUBIT_MEMBERS(T)                                                                \
    template void QStateCPU<T>::apply_double_gate(uint64_t, uint64_t, matrix_t&, bool, GateType);  \
    template void QStateCPU<T>::apply_double_gate_with_control(uint64_t, uint64_t, qubits_t&,      \
                                                               matrix_t&, bool, GateType);         \
    template void QStateCPU<T>::_double_qubit_normal_unitary(uint64_t, uint64_t, matrix_t&, bool); \
    template void QStateCPU<T>::_double_qubit_normal_unitary(uint64_t, uint64_t, qubits_t&,        \
                                                             matrix_t&, bool);                     \
    template void QStateCPU<T>::_CNOT(uint64_t, uint64_t);                                         \
    template void QStateCPU<T>::_CNOT(uint64_t, uint64_t, qubits_t&);                              \
    template void QStateCPU<T>::_CZ(uint64_t, uint64_t);                                           \
    template void QStateCPU<T>::_CZ(uint64_t, uint64_t, qubits_t&);                                \
    template void QStateCPU<T>::_SWAP(uint64_t, uint64_t);                                         \
    template void QStateCPU<T>::_SWAP(uint64_t, uint64_t, qubits_t&);                              \
    template void QStateCPU<T>::_CP(uint64_t, uint64_t, matrix_t&, bool);                          \
    template void QStateCPU<T>::_CP(uint64_t, uint64_t, matrix_t&, bool, qubits_t&);               \
    template void QStateCPU<T>::_CR(uint64_t, uint64_t, matrix_t&, bool);                          \
    template void QStateCPU<T>::_CR(uint64_t, uint64_t, matrix_t&, bool, qubits_t&);               \
    template void QStateCPU<T>::_CU(uint64_t, uint64_t, matrix_t&, bool);                          \
    template void QStateCPU<T>::_CU(uint64_t, uint64_t, matrix_t&, bool, qubits_t&);               \
    template void QStateCPU<T>::_iSWAP(uint64_t, uint64_t, matrix_t&, bool);                       \
    template void QStateCPU<T>::_iSWAP(uint64_t, uint64_t, matrix_t&, bool, qubits_t&);            \
    template void QStateCPU<T>::_iSWAP_theta(uint64_t, uint64_t, matrix_t&, bool);                 \
    template void QStateCPU<T>::_iSWAP_theta(uint64_t, uint64_t, matrix_t&, bool, qubits_t&);      \
    template void QStateCPU<T>::double_qubit_gate_fusion(uint64_t, uint64_t, matrix_t&);           \
    template void QStateCPU<T>::triple_qubit_gate_fusion(uint64_t, uint64_t, matrix_t&);

TAVRIN_TWO_QUBIT_MEMBERS(double)
TAVRIN_TWO_QUBIT_MEMBERS(float)
#undef TAVRIN_TWO_QUBIT_MEMBERS

} // namespace Tavrin3
