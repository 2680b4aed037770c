#pragma once
/// Makers of parametric gates, one name per gate kind, overloading the fixed
/// gate functions: each overload takes exactly one ParamExpression, the first
/// angle that is not a plain number; numbers before it are doubles, angles
/// after it numbers or expressions. The held gate gets zero placeholders, one
/// per angle. Expressions over different Parameters throw the main
/// constructor's " VariationalQuantumGate: the mutalbe params has different
/// parameter.\n".

#include <cstdint>

#include "Variational/VariationalQuantumGate.h"

namespace Tavrin3 {

using OTRParamSystem::ParamExpression;

// One-angle one-qubit gates.
VariationalQuantumGate P(uint64_t q, ParamExpression angle);
/// IDLE whose one parameter is the expression's value.
VariationalQuantumGate IDLE(uint64_t q, ParamExpression duration);
VariationalQuantumGate RX(uint64_t q, ParamExpression angle);
VariationalQuantumGate RY(uint64_t q, ParamExpression angle);
VariationalQuantumGate RZ(uint64_t q, ParamExpression angle);
VariationalQuantumGate U1(uint64_t q, ParamExpression angle);

// Two-angle one-qubit gates.
VariationalQuantumGate U2(uint64_t q, ParamExpression phi, ParamVariant lambda);
VariationalQuantumGate U2(uint64_t q, double phi, ParamExpression lambda);
VariationalQuantumGate RPHI(uint64_t q, ParamExpression theta, ParamVariant phi);
VariationalQuantumGate RPHI(uint64_t q, double theta, ParamExpression phi);

// Three- and four-angle gates.
VariationalQuantumGate U3(uint64_t q, ParamExpression theta, ParamVariant phi, ParamVariant lambda);
VariationalQuantumGate U3(uint64_t q, double theta, ParamExpression phi, ParamVariant lambda);
VariationalQuantumGate U3(uint64_t q, double theta, double phi, ParamExpression lambda);
VariationalQuantumGate U4(uint64_t q, ParamExpression alpha, ParamVariant beta, ParamVariant gamma,
                          ParamVariant delta);
VariationalQuantumGate U4(uint64_t q, double alpha, ParamExpression beta, ParamVariant gamma,
                          ParamVariant delta);
VariationalQuantumGate U4(uint64_t q, double alpha, double beta, ParamExpression gamma,
                          ParamVariant delta);
VariationalQuantumGate U4(uint64_t q, double alpha, double beta, double gamma, ParamExpression delta);
/// CU on the targets [q0, q1].
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, ParamExpression alpha, ParamVariant beta,
                          ParamVariant gamma, ParamVariant delta);
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, double alpha, ParamExpression beta,
                          ParamVariant gamma, ParamVariant delta);
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, double alpha, double beta, ParamExpression gamma,
                          ParamVariant delta);
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, double alpha, double beta, double gamma,
                          ParamExpression delta);

// Two-qubit gates: both qubits are targets, in argument order.
VariationalQuantumGate CP(uint64_t q0, uint64_t q1, ParamExpression angle);
/// The same gate as CP (kind CP); its text names it "CR".
VariationalQuantumGate CR(uint64_t q0, uint64_t q1, ParamExpression angle);
VariationalQuantumGate RXX(uint64_t q0, uint64_t q1, ParamExpression angle);
VariationalQuantumGate RYY(uint64_t q0, uint64_t q1, ParamExpression angle);
VariationalQuantumGate RZZ(uint64_t q0, uint64_t q1, ParamExpression angle);
VariationalQuantumGate RZX(uint64_t q0, uint64_t q1, ParamExpression angle);

// Controlled rotations: the rotation on `target` with `control` added,
// recorded as CRX_GATE, CRY_GATE or CRZ_GATE.
VariationalQuantumGate CRX(uint64_t control, uint64_t target, ParamExpression angle);
VariationalQuantumGate CRY(uint64_t control, uint64_t target, ParamExpression angle);
VariationalQuantumGate CRZ(uint64_t control, uint64_t target, ParamExpression angle);

} // namespace Tavrin3
