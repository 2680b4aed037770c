#pragma once
/// The unitary of a short gate list on a few qubits, and the global phase
/// between two matrices that agree up to one.

#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Product of the gates, first gate acting first, over `qubits` (bit j of an
/// index is qubits[j]); controls and adjoint marks applied. Every gate must
/// act on listed qubits only.
Eigen::MatrixXcd unitary_on(const std::vector<QGate>& gates, const Qubits& qubits);

/// phi with target = e^(i phi) * other, for matrices equal up to a global phase.
double global_phase(const Eigen::MatrixXcd& target, const Eigen::MatrixXcd& other);

/// phi with gate = e^(i phi) * (the product of `replacement`), for a
/// replacement equal to the gate up to a global phase that acts on the
/// gate's qubits only; the gate's controls and adjoint mark applied. A gate
/// of an unnamed controlled kind (40..54) stands for its base kind under its
/// control list.
double replacement_phase(const QGate& gate, const std::vector<QGate>& replacement);

} // namespace Tavrin3
