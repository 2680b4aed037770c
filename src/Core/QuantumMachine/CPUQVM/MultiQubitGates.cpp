// Gate members of QStateCPU for a dense matrix on any number of qubits.
// Bit k of the matrix index is the k-th listed qubit, with or without
// controls and for every size; the caller's list is sorted ascending on return.

#include <algorithm>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "GateArguments.h"
#include "Kernels/AppliedMatrix.h"

namespace Tavrin3 {

// Replaces the matrix with the transpose that GateArguments::transposed returns.
template <class T>
void QStateCPU<T>::transpose_in_place(matrix_t& matrix) const
{
    matrix = GateArguments::transposed(matrix);
}

template <class T>
void QStateCPU<T>::dense_gate(qubits_t& qubits, std::size_t m, const matrix_t& matrix, bool dagger,
                              const qubits_t& controls, const char* function)
{
    check_ready(function);
    if (qubits.empty())
        TAVRIN_FAIL(function, "the gate has no qubit");
    if (qubits.size() != m)
        TAVRIN_FAIL(function,
                       failure_message("gate on ", qubits.size(), " qubits where ", m, " are needed"));
    // Duplicates are caught with a 64-bit mask: each qubit sets bit q, and a bit already set fails
    // the gate.
    uint64_t targets = 0;
    for (uint64_t q : qubits) {
        check_qubit(q, function);
        if ((targets >> q) & 1U)
            TAVRIN_FAIL(function, "Repeated qubit positions found.");
        targets |= uint64_t{1} << q;
    }
    const uint64_t mask = control_mask(controls, function);
    // m <= 62 here, so 4^m overflows only past 31 qubits, where no matrix fits in memory.
    if (m > 31 || matrix.size() != (std::size_t{1} << (2 * m)))
        TAVRIN_FAIL(function,
                       failure_message("matrix of ", matrix.size(), " entries for a gate on ", m,
                                       " qubits"));

    // When a control is also a target, no kernel runs, but the list is still sorted below.
    if ((mask & targets) == 0) {
        const Kernels::StateView<T> v = view();
        if (m <= 2) {
            // For one or two qubits, applied_entry expands the matrix and the dagger flag into a
            // plain row-major u. u's 16 entries are enough for d = 4.
            const std::size_t d = std::size_t{1} << m;
            std::complex<double> u[16];
            for (std::size_t r = 0; r < d; ++r)
                for (std::size_t c = 0; c < d; ++c)
                    u[r * d + c] = Kernels::Detail::applied_entry(matrix.data(), d, r, c, dagger);
            // The qubits go in listed order, so matrix bit 0 is qubits[0] even when qubits[0] >
            // qubits[1].
            if (m == 1)
                Kernels::one_qubit_matrix(v, qubits[0], u, mask);
            else
                Kernels::two_qubit_matrix(v, qubits[0], qubits[1], u, mask);
        } else {
            // Wider gates pass the raw matrix and the dagger flag straight to dense_matrix.
            Kernels::dense_matrix(v, qubits.data(), m, matrix.data(), dagger, mask);
        }
    }
    // Sorting after the kernels have run means they see the caller's order, while the caller gets
    // the list back ascending.
    std::sort(qubits.begin(), qubits.end());
}

template <class T>
void QStateCPU<T>::apply_gate(qubits_t& qubits, matrix_t& matrix, bool dagger)
{
    // One path for every size: the kernels themselves run the widest vector
    // variant the processor offers (the AVX2 one when is_supported_avx2()).
    const std::size_t m = qubits.size();
    // With m_calc_unitary set, the gate runs with the transpose. The caller's matrix is swapped
    // for that transpose only after dense_gate returns.
    if (m_calc_unitary) {
        // Checked before the caller's matrix is replaced by its transpose.
        matrix_t transposed = GateArguments::transposed(matrix);
        dense_gate(qubits, m, transposed, dagger, {}, "apply_gate");
        matrix.swap(transposed);
        return;
    }
    dense_gate(qubits, m, matrix, dagger, {}, "apply_gate");
}

template <class T>
void QStateCPU<T>::apply_control_gate(qubits_t& qubits, const qubits_t& controls, matrix_t& matrix,
                                      bool dagger)
{
    // Same path as apply_gate, with the controls passed through to dense_gate.
    if (m_calc_unitary) {
        matrix_t transposed = GateArguments::transposed(matrix);
        dense_gate(qubits, qubits.size(), transposed, dagger, controls, "apply_control_gate");
        matrix.swap(transposed);
        return;
    }
    dense_gate(qubits, qubits.size(), matrix, dagger, controls, "apply_control_gate");
}

template <class T>
void QStateCPU<T>::_three_qubit_gate(qubits_t& qubits, matrix_t& matrix, bool dagger, const qubits_t& controls)
{
    // Fixed width: the matrix must hold 4^3 = 64 entries, or dense_gate fails.
    dense_gate(qubits, 3, matrix, dagger, controls, "_three_qubit_gate");
}

template <class T>
void QStateCPU<T>::_four_qubit_gate(qubits_t& qubits, matrix_t& matrix, bool dagger, const qubits_t& controls)
{
    // The matrix must hold 4^4 = 256 entries.
    dense_gate(qubits, 4, matrix, dagger, controls, "_four_qubit_gate");
}

template <class T>
void QStateCPU<T>::_five_qubit_gate(qubits_t& qubits, matrix_t& matrix, bool dagger, const qubits_t& controls)
{
    // The matrix must hold 4^5 = 1024 entries.
    dense_gate(qubits, 5, matrix, dagger, controls, "_five_qubit_gate");
}

template <class T>
bool QStateCPU<T>::is_supported_avx2()
{
    // The processor's answer, asked once.
    static const bool supported = Kernels::isa_supported(Kernels::VectorIsa::Avx2);
    return supported;
}

// Explicit instantiations of these members for double and float states.
#define TAVRIN_MULTI_QUBIT_MEMBERS(T)                                                              \
    template void QStateCPU<T>::transpose_in_place(matrix_t&) const;                               \
    template void QStateCPU<T>::dense_gate(qubits_t&, std::size_t, const matrix_t&, bool,          \
                                           const qubits_t&, const char*);                          \
    template void QStateCPU<T>::apply_gate(qubits_t&, matrix_t&, bool);                            \
    template void QStateCPU<T>::apply_control_gate(qubits_t&, const qubits_t&, matrix_t&, bool);   \
    template void QStateCPU<T>::_three_qubit_gate(qubits_t&, matrix_t&, bool, const qubits_t&);    \
    template void QStateCPU<T>::_four_qubit_gate(qubits_t&, matrix_t&, bool, const qubits_t&);     \
    template void QStateCPU<T>::_five_qubit_gate(qubits_t&, matrix_t&, bool, const qubits_t&);     \
    template bool QStateCPU<T>::is_supported_avx2();

TAVRIN_MULTI_QUBIT_MEMBERS(double)
TAVRIN_MULTI_QUBIT_MEMBERS(float)
#undef TAVRIN_MULTI_QUBIT_MEMBERS

} // namespace Tavrin3
