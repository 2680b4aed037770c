#pragma once
// The rotation behind a differentiable parametric gate, shared by the gradient
// rules and the adjoint engine so that both accept and refuse the same gates.

#include <array>
#include <complex>
#include <cstdint>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Variational/ParamExpression.h"
#include "Variational/VariationalQuantumGate.h"

namespace Tavrin3::Detail {

struct RotationRule {
    GateType rotation;  ///< RX, RY or RZ: the held gate's kind
    GateType pauli;     ///< X, Y or Z: the rotation's generator
    uint64_t target;
    Qubits controls;    ///< every control of the held gate
    bool dagger;        ///< the held gate's dagger flag
    OTRParamSystem::ParamExpression angle;  ///< the first angle
};

/// Reads the rule of a gate with an expression angle; refuses as
/// gradient_lookup documents.
RotationRule rotation_rule(const VariationalQuantumGate& gate);

/// The 2x2 derivative (row-major) of the rotation about `pauli` at angle
/// theta, d/dtheta exp(-i theta P/2) = -sin(theta/2)/2 I - i cos(theta/2)/2 P,
/// or of its adjoint when `dagger`.
std::array<std::complex<double>, 4> rotation_derivative(GateType pauli, double theta, bool dagger);

} // namespace Tavrin3::Detail
