#pragma once
/// A Pauli operator's Hermitian part applied to, and read on, an amplitude
/// vector a cache-sized chunk at a time: the one term evaluation behind the
/// exact expectation values and the adjoint gradient.
///
/// The Hermitian part O' of an operator O keeps every term with its
/// coefficient's real part, the part that an exact expectation value reads.
/// Amplitude index bit q is qubit q; a vector's length is a power of two (or
/// below 2), which callers check. Letters on qubits beyond the vector act on
/// |0>: a Z there reads +1, and a term with an X or Y there contributes
/// nothing. Work is serial and allocates nothing per amplitude.

#include <complex>
#include <vector>

#include "Operators/PauliOperator.h"

namespace Tavrin3 {

/// out := O' in (out resized to in's length), the terms added in the
/// operator's order for every amplitude.
void apply_hermitian_part(const PauliOperator& op, const std::vector<std::complex<double>>& in,
                          std::vector<std::complex<double>>& out);

/// Re <in|O'|in>, except that a term without X, Y or Z letters adds its
/// coefficient's real part itself, as on a normalised state.
double hermitian_part_expectation(const PauliOperator& op, const std::vector<std::complex<double>>& in);

/// <in|P|in> for the term's Pauli string P (its coefficient left out), with
/// Y|0> = i|1>. Complex only through rounding when in is a state.
std::complex<double> pauli_string_expectation(const HamiltonianPauli::PauliTerm& term,
                                              const std::vector<std::complex<double>>& in);

} // namespace Tavrin3
