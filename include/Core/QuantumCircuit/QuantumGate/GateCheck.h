#pragma once
/// Whether a gate fits its kind: as many targets and parameters as the kind
/// takes (GateTraits), no control on a directive, no qubit named twice by a
/// gate that acts on the state, and an oracle's matrix 2^n x 2^n for its n
/// targets. The factory functions only make such gates; a gate built from a
/// kind and lists need not be one, and the passes and kernels index its
/// qubits and parameters by its kind.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// What is wrong with `gate`, naming its kind; nothing when it fits its kind.
std::optional<std::string> gate_fault(const QGate& gate);

/// Refuses a gate with a fault (gate_fault) with a failure line naming
/// `function` and std::runtime_error.
void check_gate(const QGate& gate, const char* function);

/// The refusal of an oracle matrix that is not 2^n x 2^n for n targets; nothing
/// when it is.
std::optional<std::string> oracle_shape_fault(std::size_t targets, const Eigen::MatrixXcd& matrix);

} // namespace Tavrin3
