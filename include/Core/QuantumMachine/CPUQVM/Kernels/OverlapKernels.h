#pragma once
/// Overlaps of two dense states, as free function templates over the
/// amplitude precision T (float or double, explicitly instantiated). They
/// read both states and change neither; sums are accumulated in double, in
/// four lanes of interleaved indices added together at the end.
///
/// The conventions of StateKernels.h hold: amplitude index bit k is qubit k,
/// a matrix arrives as complex doubles in row-major order, and `controls` is
/// a bit mask. Kernels never raise and check nothing: callers pass two states
/// of 2^qubits amplitudes, q below qubits and not among the controls.

#include <complex>
#include <cstdint>

namespace Tavrin3::Kernels {

/// <bra|ket> = sum over i of conj(bra[i]) * ket[i].
template <class T>
std::complex<double> inner_product(const std::complex<T>* bra, const std::complex<T>* ket, uint64_t qubits) noexcept;

/// The Pauli matrices of pauli_matrix_element.
enum class Pauli { X, Y, Z };

/// <bra| (Pc (x) P_q) |ket> for the Pauli matrix P on qubit q and the
/// projector Pc onto the basis states whose control bits are all 1: the
/// operator is zero (not the identity) where a control bit is 0. The
/// derivative of a controlled rotation exp(-i t P/2), multiplied by the
/// rotation's inverse, is -(i/2) Pc (x) P_q.
template <class T>
std::complex<double> pauli_matrix_element(const std::complex<T>* bra, const std::complex<T>* ket, uint64_t qubits,
                                          uint64_t q, Pauli pauli, uint64_t controls) noexcept;

} // namespace Tavrin3::Kernels
