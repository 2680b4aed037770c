#pragma once
/// The dense three-, four- and five-qubit kernels of the AVX2 variant (see
/// KernelVariants.h), for states held in a plain amplitude list. Bit k of the
/// matrix index is the k-th listed qubit; the list is sorted ascending on
/// return. On a processor without AVX2 (QStateCPU::is_supported_avx2 false)
/// each one refuses with a failure line and std::runtime_error("can not use avx2").

#include <complex>
#include <cstdint>
#include <vector>

namespace Tavrin3 {

template <class StateList, class T>
class CPUAvx2 {
public:
    using qubits_t = std::vector<uint64_t>;
    using matrix_t = std::vector<std::complex<double>>;

    void _three_qubit_gate_simd(StateList& state, qubits_t& qubits, matrix_t& matrix, bool dagger,
                                uint64_t qubit_num, const qubits_t& controls);
    void _four_qubit_gate_simd(StateList& state, qubits_t& qubits, matrix_t& matrix, bool dagger,
                               uint64_t qubit_num, const qubits_t& controls);
    void _five_qubit_gate_simd(StateList& state, qubits_t& qubits, matrix_t& matrix, bool dagger,
                               uint64_t qubit_num, const qubits_t& controls);
};

extern template class CPUAvx2<std::vector<std::complex<double>>, double>;
extern template class CPUAvx2<std::vector<std::complex<float>>, float>;

} // namespace Tavrin3
