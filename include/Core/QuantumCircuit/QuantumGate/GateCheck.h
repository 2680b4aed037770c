#pragma once
/// Whether a gate fits its kind: as many targets and parameters as the kind
/// takes (GateTraits), no control on a directive, no qubit named twice by a
/// gate that acts on the state, and an oracle's matrix 2^n x 2^n for its n
/// targets. The factory functions only make such gates; a gate built from a
/// kind and lists need not be one, and the passes and kernels index its
/// qubits and parameters by its kind.
///
/// Two measures: a gate made for a caller is held to its kind exactly
/// (GateFit::Exact); a gate that reaches the passes and kernels is held only
/// to what they read (GateFit::Readable).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// How closely a gate is held to its kind.
enum class GateFit : uint8_t {
    /// Exactly the kind's targets and parameters, and no control on a
    /// directive: what the factory makes and what the constructor for callers
    /// outside the library accepts.
    Exact,
    /// What the passes and kernels can read: the kind's targets and at least
    /// its parameters (they read the leading ones and ignore the rest). A
    /// directive that changes no amplitude (BARRIER, ECHO, IDLE) may carry
    /// controls: flattening a controlled circuit gives every gate of it the
    /// circuit's controls, a BARRIER included, and such a directive still
    /// acts as nothing. A measurement may not.
    Readable,
};

/// What is wrong with `gate` under `fit`, naming its kind; nothing when it fits.
std::optional<std::string> gate_fault(const QGate& gate, GateFit fit = GateFit::Exact);

/// Refuses a gate that does not fit its kind exactly (gate_fault) with a
/// failure line naming `function` and std::runtime_error.
void check_gate(const QGate& gate, const char* function);

/// The refusal of an oracle matrix that is not 2^n x 2^n for n targets; nothing
/// when it is.
std::optional<std::string> oracle_shape_fault(std::size_t targets, const Eigen::MatrixXcd& matrix);

} // namespace Tavrin3
