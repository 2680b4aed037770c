/*
 * Builds parametric gates whose angles may be expressions over a Parameter. Each maker asks the
 * gate factory for a plain gate with one zero per angle, then wraps it with the angle list and a
 * recorded gate kind. Overloads of the multi-angle gates differ only in the position of the first
 * expression: positions before it take doubles and positions after it take either form, so every
 * overload carries at least one expression. The controlled rotations are built as a single-qubit
 * rotation with an added control, and are recorded under the controlled kind.
 */
#include "Variational/VariationalGateMakers.h"

#include <utility>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

namespace Tavrin3 {

namespace {

/// The common recipe: the held gate from the factory with one zero per angle,
/// then the main constructor with the angles and the recorded kind.
VariationalQuantumGate make(GateType type, const Qubits& targets, ParamVariants angles)
{
    // The zeros only give the factory the angle count it expects. The real angles live in the
    // wrapper and replace these zeros when the gate is turned back into a QGate.
    const QGate gate = QGateImplementation::getInstance().implement(type, targets, Qubits{},
                                                                    GateParams(angles.size(), 0.0));
    // The wrapper records `type` only when `angles` is non-empty, and every maker here passes at
    // least one angle.
    return VariationalQuantumGate(gate, angles, type);
}

/// A rotation on `target` controlled by `control`, recorded as `recorded`.
VariationalQuantumGate make_controlled(GateType rotation, GateType recorded, uint64_t control, uint64_t target,
                                       ParamExpression angle)
{
    // The held gate keeps the plain rotation's kind (RX, RY or RZ) with one zero angle; only the
    // wrapper reports `recorded`.
    const QGate gate =
        QGateImplementation::getInstance().implement(rotation, Qubits{target}, Qubits{}, GateParams{0.0});
    // Example: CRX(2, 5, a) holds RX on qubit 5 with control 2, while the wrapper reports CRX_GATE
    // and carries `a` as its only angle.
    return VariationalQuantumGate(gate.add_control(control), ParamVariants{std::move(angle)}, recorded);
}

} // namespace

VariationalQuantumGate P(uint64_t q, ParamExpression a) { return make(P_GATE, {q}, {std::move(a)}); }
VariationalQuantumGate IDLE(uint64_t q, ParamExpression a) { return make(IDLE_GATE, {q}, {std::move(a)}); }
VariationalQuantumGate RX(uint64_t q, ParamExpression a) { return make(RX_GATE, {q}, {std::move(a)}); }
VariationalQuantumGate RY(uint64_t q, ParamExpression a) { return make(RY_GATE, {q}, {std::move(a)}); }
VariationalQuantumGate RZ(uint64_t q, ParamExpression a) { return make(RZ_GATE, {q}, {std::move(a)}); }
VariationalQuantumGate U1(uint64_t q, ParamExpression a) { return make(U1_GATE, {q}, {std::move(a)}); }

// Here the first angle is an expression and the second may be a double or an expression. The next
// overload takes a double first angle with an expression second, so any mix that holds an
// expression resolves.
VariationalQuantumGate U2(uint64_t q, ParamExpression phi, ParamVariant lambda)
{
    return make(U2_GATE, {q}, {std::move(phi), std::move(lambda)});
}
VariationalQuantumGate U2(uint64_t q, double phi, ParamExpression lambda)
{
    return make(U2_GATE, {q}, {phi, std::move(lambda)});
}
// Same split as U2: an expression theta with either phi, or a double theta with an expression phi.
VariationalQuantumGate RPHI(uint64_t q, ParamExpression theta, ParamVariant phi)
{
    return make(RPHI_GATE, {q}, {std::move(theta), std::move(phi)});
}
VariationalQuantumGate RPHI(uint64_t q, double theta, ParamExpression phi)
{
    return make(RPHI_GATE, {q}, {theta, std::move(phi)});
}

// Three overloads put the first expression at positions one, two or three; angles before it must
// be doubles.
VariationalQuantumGate U3(uint64_t q, ParamExpression theta, ParamVariant phi, ParamVariant lambda)
{
    return make(U3_GATE, {q}, {std::move(theta), std::move(phi), std::move(lambda)});
}
VariationalQuantumGate U3(uint64_t q, double theta, ParamExpression phi, ParamVariant lambda)
{
    return make(U3_GATE, {q}, {theta, std::move(phi), std::move(lambda)});
}
VariationalQuantumGate U3(uint64_t q, double theta, double phi, ParamExpression lambda)
{
    return make(U3_GATE, {q}, {theta, phi, std::move(lambda)});
}

// Four overloads follow the same rule for the four U4 angles.
VariationalQuantumGate U4(uint64_t q, ParamExpression a, ParamVariant b, ParamVariant c, ParamVariant d)
{
    return make(U4_GATE, {q}, {std::move(a), std::move(b), std::move(c), std::move(d)});
}
VariationalQuantumGate U4(uint64_t q, double a, ParamExpression b, ParamVariant c, ParamVariant d)
{
    return make(U4_GATE, {q}, {a, std::move(b), std::move(c), std::move(d)});
}
VariationalQuantumGate U4(uint64_t q, double a, double b, ParamExpression c, ParamVariant d)
{
    return make(U4_GATE, {q}, {a, b, std::move(c), std::move(d)});
}
VariationalQuantumGate U4(uint64_t q, double a, double b, double c, ParamExpression d)
{
    return make(U4_GATE, {q}, {a, b, c, std::move(d)});
}

// Both qubits go to the factory as the target list, in the order q0, q1.
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, ParamExpression a, ParamVariant b, ParamVariant c,
                          ParamVariant d)
{
    return make(CU_GATE, {q0, q1}, {std::move(a), std::move(b), std::move(c), std::move(d)});
}
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, double a, ParamExpression b, ParamVariant c, ParamVariant d)
{
    return make(CU_GATE, {q0, q1}, {a, std::move(b), std::move(c), std::move(d)});
}
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, double a, double b, ParamExpression c, ParamVariant d)
{
    return make(CU_GATE, {q0, q1}, {a, b, std::move(c), std::move(d)});
}
VariationalQuantumGate CU(uint64_t q0, uint64_t q1, double a, double b, double c, ParamExpression d)
{
    return make(CU_GATE, {q0, q1}, {a, b, c, std::move(d)});
}

// CP and CR build identical gates, both recorded as CP_GATE; to_string prints that kind as "CR".
VariationalQuantumGate CP(uint64_t q0, uint64_t q1, ParamExpression a) { return make(CP_GATE, {q0, q1}, {std::move(a)}); }
VariationalQuantumGate CR(uint64_t q0, uint64_t q1, ParamExpression a) { return make(CP_GATE, {q0, q1}, {std::move(a)}); }
VariationalQuantumGate RXX(uint64_t q0, uint64_t q1, ParamExpression a) { return make(RXX_GATE, {q0, q1}, {std::move(a)}); }
VariationalQuantumGate RYY(uint64_t q0, uint64_t q1, ParamExpression a) { return make(RYY_GATE, {q0, q1}, {std::move(a)}); }
VariationalQuantumGate RZZ(uint64_t q0, uint64_t q1, ParamExpression a) { return make(RZZ_GATE, {q0, q1}, {std::move(a)}); }
VariationalQuantumGate RZX(uint64_t q0, uint64_t q1, ParamExpression a) { return make(RZX_GATE, {q0, q1}, {std::move(a)}); }

// The control comes first, then the target, matching make_controlled.
VariationalQuantumGate CRX(uint64_t c, uint64_t t, ParamExpression a) { return make_controlled(RX_GATE, CRX_GATE, c, t, std::move(a)); }
VariationalQuantumGate CRY(uint64_t c, uint64_t t, ParamExpression a) { return make_controlled(RY_GATE, CRY_GATE, c, t, std::move(a)); }
VariationalQuantumGate CRZ(uint64_t c, uint64_t t, ParamExpression a) { return make_controlled(RZ_GATE, CRZ_GATE, c, t, std::move(a)); }

} // namespace Tavrin3
