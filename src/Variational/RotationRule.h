#pragma once
// The rotation behind a differentiable parametric gate, shared by the gradient
// rules and the adjoint engine so that both accept and refuse the same gates.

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

} // namespace Tavrin3::Detail
