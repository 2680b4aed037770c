/*
 * Gives the AVX2 path's three-, four- and five-qubit gate members bodies that only refuse with
 * TAVRIN_FAIL and ignore every argument, so the state is left untouched.
 */
#include "Core/QuantumMachine/CPUQVM/CPUSupportAvx2.h"

#include "Utils/Failure.h"

namespace Tavrin3 {

template <class StateList, class T>
void CPUAvx2<StateList, T>::_three_qubit_gate_simd(StateList&, qubits_t&, matrix_t&, bool, uint64_t,
                                                   const qubits_t&)
{
    TAVRIN_FAIL("_three_qubit_gate_simd", "can not use avx2");
}

template <class StateList, class T>
void CPUAvx2<StateList, T>::_four_qubit_gate_simd(StateList&, qubits_t&, matrix_t&, bool, uint64_t,
                                                  const qubits_t&)
{
    TAVRIN_FAIL("_four_qubit_gate_simd", "can not use avx2");
}

template <class StateList, class T>
void CPUAvx2<StateList, T>::_five_qubit_gate_simd(StateList&, qubits_t&, matrix_t&, bool, uint64_t,
                                                  const qubits_t&)
{
    TAVRIN_FAIL("_five_qubit_gate_simd", "can not use avx2");
}

// Both precisions are instantiated here, so calls through either state type reach these refusing
// bodies.
template class CPUAvx2<std::vector<std::complex<double>>, double>;
template class CPUAvx2<std::vector<std::complex<float>>, float>;

} // namespace Tavrin3
