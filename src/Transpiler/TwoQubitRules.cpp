// Rewrite rules of two-qubit gates and of the one-target kinds under one
// control, the identity rule, the U3/U4 rules onto X1 and RZ, and the
// oracle rules.

#include <stdexcept>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "AngleSnap.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/TranslationRules.h"

namespace Tavrin3 {

using namespace RuleAngles;
namespace {

// The two qubits of a gate: control then target for the controlled kinds,
// first then second target for the others.
struct Pair {
    uint64_t q0;
    uint64_t q1;
};

Pair pair_of(const QGate& gate)
{
    const Qubits q = gate.qubits();
    return {q[0], q[1]};
}

double param(const QGate& gate, std::size_t i) { return gate.parameters()[i]; }

// The angle of a rotation-family kind: its fixed angle for the parameterless
// members (controlled X1, T, ...), else its first parameter.
double family_angle(const QGate& gate)
{
    const GateTraits& t = gate_traits(gate.gate_type());
    return t.has_fixed_angle ? t.fixed_angle : param(gate, 0);
}

// U3(theta, phi, lambda) on q1 under control q0, exact.
std::vector<QGate> controlled_u3(Pair p, double theta, double phi, double lambda)
{
    return {U1(p.q0, (phi + lambda) / 2), U1(p.q1, (lambda - phi) / 2), CNOT(p.q0, p.q1),
            U3(p.q1, -theta / 2, 0.0, -(phi + lambda) / 2), CNOT(p.q0, p.q1), U3(p.q1, theta / 2, phi, 0.0)};
}

QGate turn_x1_or_x(uint64_t q, double angle) { return angle == kPi ? X(q) : X1(q); }

} // namespace

std::vector<QGate> translate_i_to_u1(const QGate& gate) { return {U1(gate.qubits()[0], 0.0)}; }

std::vector<QGate> translate_u3_to_x1_rz(const QGate& gate)
{
    const GateParams p = gate.parameters();
    return u3_onto_rz_and_turns(gate.qubits()[0], p[0], p[1], p[2], &turn_x1_or_x);
}

std::vector<QGate> translate_u4_to_x1_rz(const QGate& gate)
{
    const GateParams p = gate.parameters();
    return u3_onto_rz_and_turns(gate.qubits()[0], p[2], p[1], p[3], &turn_x1_or_x);
}

std::vector<QGate> translate_ch_to_cx_h_p(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {P(p.q1, kHalfPi),     H(p.q1), P(p.q1, kQuarterPi), CNOT(p.q0, p.q1),
            P(p.q1, -kQuarterPi), H(p.q1), P(p.q1, -kHalfPi)};
}

std::vector<QGate> translate_cu1_to_cx_u1(const QGate& gate)
{
    const Pair p = pair_of(gate);
    const double lambda = param(gate, 0);
    return {U1(p.q0, lambda / 2), CNOT(p.q0, p.q1), U1(p.q1, -lambda / 2), CNOT(p.q0, p.q1), U1(p.q1, lambda / 2)};
}

std::vector<QGate> translate_cu2_to_cx_u1_u3(const QGate& gate)
{
    return controlled_u3(pair_of(gate), kHalfPi, param(gate, 0), param(gate, 1));
}

std::vector<QGate> translate_cu3_to_cx_u1_u3(const QGate& gate)
{
    return controlled_u3(pair_of(gate), param(gate, 0), param(gate, 1), param(gate, 2));
}

std::vector<QGate> translate_cu4_to_cx_p_u3(const QGate& gate)
{
    const Pair p = pair_of(gate);
    const GateParams a = gate.parameters();
    const double half_sum = (a[1] + a[3]) / 2;
    return {P(p.q0, a[0] - half_sum),
            P(p.q0, half_sum),
            P(p.q1, (a[3] - a[1]) / 2),
            CNOT(p.q0, p.q1),
            U3(p.q1, -a[2] / 2, 0.0, -half_sum),
            CNOT(p.q0, p.q1),
            U3(p.q1, a[2] / 2, a[1], 0.0)};
}

std::vector<QGate> translate_cp_to_cx_p(const QGate& gate)
{
    const Pair p = pair_of(gate);
    const double theta = family_angle(gate);
    return {P(p.q0, theta / 2), CNOT(p.q0, p.q1), P(p.q1, -theta / 2), CNOT(p.q0, p.q1), P(p.q1, theta / 2)};
}

std::vector<QGate> translate_cy_to_cx_p(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {P(p.q1, -kHalfPi), CNOT(p.q0, p.q1), P(p.q1, kHalfPi)};
}

std::vector<QGate> translate_cz_to_cx_h(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {H(p.q1), CNOT(p.q0, p.q1), H(p.q1)};
}

std::vector<QGate> translate_cx_to_cz_h(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {H(p.q1), CZ(p.q0, p.q1), H(p.q1)};
}

std::vector<QGate> translate_crx_to_cx_u1_u3(const QGate& gate)
{
    const Pair p = pair_of(gate);
    const double theta = family_angle(gate);
    return {U1(p.q1, kHalfPi), CNOT(p.q0, p.q1), U3(p.q1, -theta / 2, 0.0, 0.0), CNOT(p.q0, p.q1),
            U3(p.q1, theta / 2, -kHalfPi, 0.0)};
}

std::vector<QGate> translate_cry_to_cx_ry(const QGate& gate)
{
    const Pair p = pair_of(gate);
    const double theta = family_angle(gate);
    return {RY(p.q1, theta / 2), CNOT(p.q0, p.q1), RY(p.q1, -theta / 2), CNOT(p.q0, p.q1)};
}

std::vector<QGate> translate_crz_to_cx_rz(const QGate& gate)
{
    const Pair p = pair_of(gate);
    const double theta = family_angle(gate);
    return {RZ(p.q1, theta / 2), CNOT(p.q0, p.q1), RZ(p.q1, -theta / 2), CNOT(p.q0, p.q1)};
}

std::vector<QGate> translate_rxx_to_cx_rz_h(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {H(p.q0),           H(p.q1), CNOT(p.q0, p.q1), RZ(p.q1, param(gate, 0)),
            CNOT(p.q0, p.q1), H(p.q1), H(p.q0)};
}

std::vector<QGate> translate_ryy_to_cx_rx_rz(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {RX(p.q0, kHalfPi),  RX(p.q1, kHalfPi),  CNOT(p.q0, p.q1), RZ(p.q1, param(gate, 0)), CNOT(p.q0, p.q1),
            RX(p.q0, -kHalfPi), RX(p.q1, -kHalfPi)};
}

std::vector<QGate> translate_rzx_to_cx_rz_h(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {H(p.q1), CNOT(p.q0, p.q1), RZ(p.q1, param(gate, 0)), CNOT(p.q0, p.q1), H(p.q1)};
}

std::vector<QGate> translate_rzz_to_cx_rz(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {CNOT(p.q0, p.q1), RZ(p.q1, param(gate, 0)), CNOT(p.q0, p.q1)};
}

std::vector<QGate> translate_iswap_to_cx_s_h(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {S(p.q0), S(p.q1), H(p.q0), CNOT(p.q0, p.q1), CNOT(p.q1, p.q0), H(p.q1)};
}

std::vector<QGate> translate_swap_to_cx(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {CNOT(p.q0, p.q1), CNOT(p.q1, p.q0), CNOT(p.q0, p.q1)};
}

std::vector<QGate> translate_cx_to_cz_rz_x1(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {RZ(p.q1, kHalfPi), X1(p.q1), RZ(p.q1, kHalfPi), CZ(p.q0, p.q1),
            RZ(p.q1, kHalfPi), X1(p.q1), RZ(p.q1, kHalfPi)};
}

std::vector<QGate> translate_cx_to_cp_u3(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {U3(p.q1, kHalfPi, 0.0, kPi), CP(p.q0, p.q1, kPi), U3(p.q1, kHalfPi, 0.0, kPi)};
}

std::vector<QGate> translate_ms_to_cz_u3(const QGate& gate)
{
    const Pair p = pair_of(gate);
    return {U3(p.q0, kHalfPi, -kQuarterPi, -kPi), U3(p.q1, kHalfPi, -kThreeQuarterPi, 0.0), CZ(p.q0, p.q1),
            U3(p.q0, kHalfPi, 0.0, kThreeQuarterPi), U3(p.q1, kHalfPi, -kPi, -kThreeQuarterPi)};
}

std::vector<QGate> translate_cz_to_ms_u3(const QGate& gate)
{
    // CZ is exp(-i pi/4 Z(x)Z) after RZ(-pi/2) on both qubits; RY(pi/2)
    // turns Z into X, so MS sits between RY(+-pi/2) turns, and the RZ is
    // folded into an RX before it. RY(a) is RPHI(a, pi/2), RX(a) RPHI(a, 0).
    const Pair p = pair_of(gate);
    return {RPHI(p.q0, kHalfPi, kHalfPi), RPHI(p.q1, kHalfPi, kHalfPi), RPHI(p.q0, -kHalfPi, 0.0),
            RPHI(p.q1, -kHalfPi, 0.0),    MS(p.q0, p.q1),                RPHI(p.q0, -kHalfPi, kHalfPi),
            RPHI(p.q1, -kHalfPi, kHalfPi)};
}

std::vector<QGate> translate_sqiswap_to_cz_rz_x1(const QGate& gate)
{
    // SQISWAP is exp(i pi/8 (XX + YY)): a CNOT pair around RX(-pi/4) on the
    // first qubit and RZ(-pi/4) on the second gives the XX and ZZ terms,
    // RX(-+pi/2) on both qubits around it turns ZZ into YY. CNOT is CZ
    // between Hadamards, H is RZ(pi/2) X1 RZ(pi/2) and RX(a) is H RZ(a) H;
    // RZ gates are merged across the diagonal CZ.
    const Pair p = pair_of(gate);
    const uint64_t a = p.q0;
    const uint64_t b = p.q1;
    return {RZ(a, kPi),         X1(a),   RZ(b, kPi),         X1(b),         RZ(b, kThreeHalfPi), X1(b),
            CZ(a, b),           RZ(a, kThreeHalfPi), X1(a),  RZ(a, kThreeQuarterPi), X1(a),
            RZ(b, kPi),         X1(b),   RZ(b, kThreeQuarterPi), X1(b),
            CZ(a, b),           RZ(a, kHalfPi), X1(a), RZ(b, kPi), X1(b), RZ(b, kHalfPi), X1(b)};
}

std::vector<QGate> translate_oracle_to_cz_u4(const QGate& gate)
{
    const Qubits qubits = gate.qubits();
    if (qubits.size() > 2)
        throw std::runtime_error("translate_oracle_to_cx_u4 only support two qubits oracle");
    // On one qubit it is any one-qubit unitary: its U4, phase included.
    if (qubits.size() == 1)
        return {matrix_to_u4(static_cast<size_t>(qubits[0]), Eigen::Matrix2cd(gate.matrix(false)))};
    return TwoQubitBasisDecomposer::getInstance().decompose(gate.matrix(false), qubits).gate_operations(false);
}

std::vector<QGate> translate_crphi_to_oracle(const QGate& gate)
{
    // An oracle reads its k-th listed qubit as bit k, so the control q0 is
    // bit 0 and the target q1 bit 1 whichever qubit number is larger.
    const Pair p = pair_of(gate);
    const GateParams a = gate.parameters();
    const Eigen::MatrixXcd r = RPHI(p.q1, a[0], a[1]).matrix(false);
    Eigen::MatrixXcd m = Eigen::MatrixXcd::Identity(4, 4);
    m(1, 1) = r(0, 0);
    m(1, 3) = r(0, 1);
    m(3, 1) = r(1, 0);
    m(3, 3) = r(1, 1);
    return {QOracle({p.q0, p.q1}, m)};
}

} // namespace Tavrin3
