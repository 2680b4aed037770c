#pragma once
/// Expectation values of Pauli operators and Hamiltonians on programs.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Operators/Hamiltonian.h"
#include "Operators/PauliOperator.h"

namespace Tavrin3 {

/// Sum over terms of Re(coefficient) times the term's expectation value on
/// the program. Without noise the program's gates run once and every term is
/// evaluated exactly (shots unused); with noise every term with letters runs
/// its basis-changed program for `shots` shots, and a letter is read from the
/// classical bit its qubit is measured into (every used qubit is measured into
/// the bit of its number when the program measures nothing; a letter on a used
/// but unmeasured qubit is refused). Qubits the program does not reach are
/// taken to be |0>. used_threads has no effect. backend must be
/// "CPU" or "GPU" (both simulate on the CPU).
double expval_pauli_operator(const QProg& prog, const PauliOperator& op, uint64_t shots, NoiseModel model,
                             uint64_t used_threads, std::string backend);

/// expval_pauli_operator of the Hamiltonian's operator.
double expval_hamiltonian(const QProg& prog, const Hamiltonian& hamiltonian, uint64_t shots, NoiseModel model,
                          uint64_t used_threads, std::string backend);

/// Re(coefficient) * Re(phase * <a|P|a>) for the term's Pauli string P.
/// Letters on qubits beyond the amplitudes act on |0>; a length that is not a
/// power of two (above 1) is refused.
double expval_pauli_term(const std::vector<std::complex<double>>& amplitudes, const HamiltonianPauli::PauliTerm& term,
                         uint64_t used_threads, std::complex<double> initial_phase);

} // namespace Tavrin3
