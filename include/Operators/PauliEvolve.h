#pragma once
/// A Pauli operator applied to an amplitude vector without forming its matrix.

#include <complex>
#include <cstdint>
#include <vector>

#include "Operators/PauliOperator.h"

namespace Tavrin3 {

/// out := out (resized to in's length) + sum over terms of c * P * in.
/// Letters on qubits beyond the vector act on |0>: an X or Y there
/// contributes nothing. A length that is not a power of two (above 1) is refused.
void evolve_state_by_pauli_operator(const std::vector<std::complex<double>>& in, const PauliOperator& op,
                                    std::vector<std::complex<double>>& out);

/// out += c * phase * P * in for one term; out must be at least as long as in.
void evolve_state_by_pauli_term(const std::vector<std::complex<double>>& in, const HamiltonianPauli::PauliTerm& term,
                                std::vector<std::complex<double>>& out, uint64_t used_threads,
                                std::complex<double> initial_phase);

/// The operator's matrix (transPauliOperatorToMatrix) times in, after
/// printing the inputs to standard output. in must have the matrix's dimension.
std::vector<std::complex<double>> evolve_state_by_pauli_operator_v1(const std::vector<std::complex<double>>& in,
                                                                    const PauliOperator& op);

/// c := c * (-i)^(n mod 4).
void add_y_phase(uint64_t n, std::complex<double>& c);

} // namespace Tavrin3

/// One Pauli gate on `qubit` of a state of qubit_num qubits (2^qubit_num
/// amplitudes, qubit < qubit_num); other shapes are refused.
void X_evolove(std::vector<std::complex<double>>& state, const uint64_t& qubit_num, uint64_t qubit);
void Y_evolove(std::vector<std::complex<double>>& state, const uint64_t& qubit_num, uint64_t qubit);
void Z_evolove(std::vector<std::complex<double>>& state, const uint64_t& qubit_num, uint64_t qubit);
