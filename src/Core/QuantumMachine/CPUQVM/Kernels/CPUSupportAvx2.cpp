/*
 * Routes CPUAvx2's three-, four- and five-qubit gates to the AVX2 variant's dense_matrix kernel
 * through one helper, dense_avx2. The three members differ only in the name reported on failure.
 * The helper checks the processor first, folds the control list into a bitmask, then runs the
 * kernel and sorts the target list.
 */
#include "Core/QuantumMachine/CPUQVM/Kernels/CPUSupportAvx2.h"

#include <algorithm>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// The dense kernel of the AVX2 variant, matrix bit k on the k-th listed
// qubit; the list is sorted ascending afterwards, as the state's members leave it.
template <class StateList, class T>
void dense_avx2(StateList& state, std::vector<uint64_t>& qubits, const std::vector<std::complex<double>>& matrix,
                bool dagger, uint64_t qubit_num, const std::vector<uint64_t>& controls, const char* function)
{
    // This check is needed because kernel_table(Avx2) on a processor without AVX2 quietly returns
    // the baseline table instead.
    if (!Kernels::isa_supported(Kernels::VectorIsa::Avx2))
        TAVRIN_FAIL(function, "can not use avx2");
    uint64_t mask = 0;
    // Each control becomes one bit: controls {3, 5} give 40, duplicates set a bit once, and no
    // controls give 0.
    for (uint64_t c : controls)
        mask |= uint64_t{1} << c;
    const Kernels::KernelTable<T>& avx2 = Kernels::kernel_table<T>(Kernels::VectorIsa::Avx2);
    avx2.dense_matrix({state.data(), qubit_num}, qubits.data(), qubits.size(), matrix.data(), dagger, mask);
    // Sorting only after the kernel keeps the caller's order for the kernel, and that order
    // decides which qubit carries each matrix bit.
    std::sort(qubits.begin(), qubits.end());
}

} // namespace

template <class StateList, class T>
void CPUAvx2<StateList, T>::_three_qubit_gate_simd(StateList& state, qubits_t& qubits, matrix_t& matrix,
                                                   bool dagger, uint64_t qubit_num, const qubits_t& controls)
{
    dense_avx2<StateList, T>(state, qubits, matrix, dagger, qubit_num, controls, "_three_qubit_gate_simd");
}

template <class StateList, class T>
void CPUAvx2<StateList, T>::_four_qubit_gate_simd(StateList& state, qubits_t& qubits, matrix_t& matrix,
                                                  bool dagger, uint64_t qubit_num, const qubits_t& controls)
{
    dense_avx2<StateList, T>(state, qubits, matrix, dagger, qubit_num, controls, "_four_qubit_gate_simd");
}

template <class StateList, class T>
void CPUAvx2<StateList, T>::_five_qubit_gate_simd(StateList& state, qubits_t& qubits, matrix_t& matrix,
                                                  bool dagger, uint64_t qubit_num, const qubits_t& controls)
{
    dense_avx2<StateList, T>(state, qubits, matrix, dagger, qubit_num, controls, "_five_qubit_gate_simd");
}

// Instances for the two state lists, each paired with its element's precision.
template class CPUAvx2<std::vector<std::complex<double>>, double>;
template class CPUAvx2<std::vector<std::complex<float>>, float>;

} // namespace Tavrin3
