#pragma once
/// Overlaps of two dense states, as free function templates over the
/// amplitude precision T (float or double, explicitly instantiated). They
/// read both states and change neither; sums are accumulated in double, in
/// ascending index order within each run of the traversal.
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

/// <bra| (Pc (x) M_q) |ket> for the 2x2 matrix m[4] on qubit q and the
/// projector Pc onto the basis states whose control bits are all 1: the
/// operator is zero (not the identity) where a control bit is 0, which is the
/// derivative of a controlled gate.
template <class T>
std::complex<double> one_qubit_matrix_element(const std::complex<T>* bra, const std::complex<T>* ket,
                                              uint64_t qubits, uint64_t q, const std::complex<double>* m,
                                              uint64_t controls) noexcept;

} // namespace Tavrin3::Kernels
