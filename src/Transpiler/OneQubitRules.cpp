// Rewrite rules of one-qubit gates.

#include <cmath>
#include <complex>

#include "Core/QuantumCircuit/GateUnitaryMatrix/EulerAngles.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "AngleSnap.h"
#include "Transpiler/TranslationRules.h"

double normalize_angle(double angle)
{
    // fmod keeps the sign of the angle, so a negative remainder is shifted up by 2 pi. Example:
    // -pi/2 becomes 3 pi/2.
    double r = std::fmod(angle, Tavrin3::RuleAngles::kTwoPi);
    if (r < 0)
        r += Tavrin3::RuleAngles::kTwoPi;
    return r;
}

namespace Tavrin3 {

using namespace RuleAngles;

// Expects an angle already reduced by normalize_angle. Only values near 0, pi/2, pi and 3 pi/2
// snap.
AngleSnap snap_angle(double reduced)
{
    if (std::abs(reduced) < kSnapTolerance)
        return AngleSnap::Zero;
    if (std::abs(reduced - kHalfPi) < kSnapTolerance)
        return AngleSnap::HalfPi;
    if (std::abs(reduced - kPi) < kSnapTolerance)
        return AngleSnap::Pi;
    if (std::abs(reduced - kThreeHalfPi) < kSnapTolerance)
        return AngleSnap::ThreeHalfPi;
    return AngleSnap::General;
}

// The caller's turn maker supplies the fixed rotations. A snapped theta needs one turn and a
// general theta needs two. Example: theta = 0 collapses to a single RZ(phi + lambda).
std::vector<QGate> u3_onto_rz_and_turns(uint64_t q, double theta, double phi, double lambda, TurnMaker turn)
{
    const double t = normalize_angle(theta);
    const double p = normalize_angle(phi);
    const double l = normalize_angle(lambda);
    switch (snap_angle(t)) {
    case AngleSnap::Zero:
        return {RZ(q, p + l)};
    case AngleSnap::HalfPi:
        return {RZ(q, l - kHalfPi), turn(q, kHalfPi), RZ(q, p + kHalfPi)};
    case AngleSnap::Pi:
        return {RZ(q, l), turn(q, kPi), RZ(q, p + kPi)};
    case AngleSnap::ThreeHalfPi:
        return {RZ(q, l + kHalfPi), turn(q, kHalfPi), RZ(q, p - kHalfPi)};
    case AngleSnap::General:
        return {RZ(q, l), turn(q, kHalfPi), RZ(q, t + kPi), turn(q, kHalfPi), RZ(q, p + kPi)};
    }
    // Reached only if the switch matches no enumerator; it yields an empty list.
    return {};
}

namespace {

uint64_t first_qubit(const QGate& gate) { return gate.qubits()[0]; }
double param(const QGate& gate, std::size_t i) { return gate.parameters()[i]; }

// An RPHI with phase 0 stands in for the turn.
QGate rphi_turn(uint64_t q, double angle) { return RPHI(q, angle, 0.0); }

} // namespace

std::vector<QGate> translate_u3_to_rx_rz(const QGate& gate)
{
    // Any gate other than U3 yields an empty list; the other translators here do not check the
    // type.
    if (gate.gate_type() != U3_GATE)
        return {};
    const GateParams p = gate.parameters();
    return u3_onto_rz_and_turns(gate.target_qubits()[0], p[0], p[1], p[2], &RX);
}

std::vector<QGate> translate_u3_to_rphi_rz(const QGate& gate)
{
    const GateParams p = gate.parameters();
    return u3_onto_rz_and_turns(first_qubit(gate), p[0], p[1], p[2], &rphi_turn);
}

std::vector<QGate> translate_u3_to_u4(const QGate& gate)
{
    const GateParams p = gate.parameters();
    // U4 takes a leading phase, set to 0 here, then phi, theta and lambda. translate_u4_to_u3
    // reads indices 2, 1 and 3 back and drops that phase.
    return {U4(first_qubit(gate), 0.0, p[1], p[0], p[2])};
}

std::vector<QGate> translate_u4_to_u3(const QGate& gate)
{
    const GateParams p = gate.parameters();
    return {U3(first_qubit(gate), p[2], p[1], p[3])};
}

std::vector<QGate> translate_h_to_RZ_X1(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    return {RZ(q, kHalfPi), X1(q), RZ(q, kHalfPi)};
}

std::vector<QGate> translate_s_to_RZ(const QGate& gate) { return {RZ(first_qubit(gate), kHalfPi)}; }
std::vector<QGate> translate_t_to_RZ(const QGate& gate) { return {RZ(first_qubit(gate), kQuarterPi)}; }
std::vector<QGate> translate_p_to_RZ(const QGate& gate) { return {RZ(first_qubit(gate), param(gate, 0))}; }

std::vector<QGate> translate_x_to_x1(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    // X is two X1 gates in a row.
    return {X1(q), X1(q)};
}

std::vector<QGate> translate_y_to_x1_rz(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    return {RZ(q, -kPi), X1(q), X1(q)};
}

std::vector<QGate> translate_z_to_rz(const QGate& gate) { return {RZ(first_qubit(gate), -kPi)}; }

std::vector<QGate> translate_y1_to_rz_x1(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    return {RZ(q, -kHalfPi), X1(q), RZ(q, kHalfPi)};
}

std::vector<QGate> translate_z1_to_rz(const QGate& gate) { return {RZ(first_qubit(gate), kHalfPi)}; }
std::vector<QGate> translate_x1_to_rphi(const QGate& gate) { return {RPHI(gate.target_qubits()[0], kHalfPi, 0.0)}; }

std::vector<QGate> translate_rx_to_rz_x1(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    const double t = normalize_angle(param(gate, 0));
    // The angle is reduced to [0, 2 pi) first, so a negative angle such as -pi/2 takes the 3 pi/2
    // case.
    switch (snap_angle(t)) {
    case AngleSnap::Zero:
        return {};
    case AngleSnap::HalfPi:
        return {X1(q)};
    case AngleSnap::Pi:
        return {X1(q), X1(q)};
    case AngleSnap::ThreeHalfPi:
        return {RZ(q, -kPi), X1(q), RZ(q, -kPi)};
    case AngleSnap::General:
        // The general case needs two X1 gates with the angle carried in the middle RZ.
        return {RZ(q, kHalfPi), X1(q), RZ(q, t + kPi), X1(q), RZ(q, kFiveHalfPi)};
    }
    return {};
}

std::vector<QGate> translate_ry_to_rz_x1(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    const double t = normalize_angle(param(gate, 0));
    switch (snap_angle(t)) {
    case AngleSnap::Zero:
        return {};
    case AngleSnap::HalfPi:
        return {RZ(q, -kHalfPi), X1(q), RZ(q, kHalfPi)};
    case AngleSnap::Pi:
        return {RZ(q, -kPi), X1(q), X1(q)};
    case AngleSnap::ThreeHalfPi:
        return {RZ(q, kHalfPi), X1(q), RZ(q, -kHalfPi)};
    case AngleSnap::General:
        // The general RY uses two X1 gates, with pi - t in the RZ between them.
        return {RZ(q, -kPi), X1(q), RZ(q, kPi - t), X1(q)};
    }
    return {};
}

std::vector<QGate> translate_rphi_to_u3(const QGate& gate)
{
    using cd = std::complex<double>;
    const Eigen::MatrixXcd u = gate.matrix(false);
    // Scale to determinant 1; then U3's angles read off the moduli and phases.
    // (Not matrix_to_u3: it divides by sqrt(det) and keeps the scaled phase, rounding otherwise.)
    const cd d = u(0, 0) * u(1, 1) - u(1, 0) * u(0, 1);
    // f is d to the power -1/2, computed through the complex logarithm. Example: d = -1 gives f =
    // -i, and f squared times d is 1.
    const cd f = std::exp(-0.5 * cd(std::log(std::abs(d)), std::atan2(d.imag(), d.real())));
    const EulerAngles e = euler_angles(Eigen::Matrix2cd(f * u));
    return {U3(first_qubit(gate), e.theta, e.phi, e.lambda)};
}

std::vector<QGate> translate_rz_to_u1(const QGate& gate) { return {U1(first_qubit(gate), param(gate, 0))}; }
// Z, T and S become U1 with the fixed angles pi, pi/4 and pi/2.
std::vector<QGate> translate_z_to_u1(const QGate& gate) { return {U1(first_qubit(gate), kPi)}; }
std::vector<QGate> translate_t_to_u1(const QGate& gate) { return {U1(first_qubit(gate), kQuarterPi)}; }
std::vector<QGate> translate_p_to_u1(const QGate& gate) { return {U1(first_qubit(gate), param(gate, 0))}; }
std::vector<QGate> translate_s_to_u1(const QGate& gate) { return {U1(first_qubit(gate), kHalfPi)}; }
std::vector<QGate> translate_u1_to_u3(const QGate& gate) { return {U3(first_qubit(gate), 0.0, 0.0, param(gate, 0))}; }

std::vector<QGate> translate_u2_to_u3(const QGate& gate)
{
    return {U3(first_qubit(gate), kHalfPi, param(gate, 0), param(gate, 1))};
}

std::vector<QGate> translate_y_to_u3(const QGate& gate) { return {U3(first_qubit(gate), kPi, kHalfPi, kHalfPi)}; }
std::vector<QGate> translate_ry_to_u3(const QGate& gate) { return {U3(first_qubit(gate), param(gate, 0), 0.0, 0.0)}; }
std::vector<QGate> translate_x_to_u3(const QGate& gate) { return {U3(first_qubit(gate), kPi, 0.0, kPi)}; }

std::vector<QGate> translate_rx_to_u3(const QGate& gate)
{
    // RX(theta) is U3 with theta, -pi/2 and pi/2.
    return {U3(first_qubit(gate), param(gate, 0), -kHalfPi, kHalfPi)};
}

std::vector<QGate> translate_h_to_u2(const QGate& gate) { return {U2(first_qubit(gate), 0.0, kPi)}; }
std::vector<QGate> translate_x1_to_rx(const QGate& gate) { return {RX(first_qubit(gate), kHalfPi)}; }
std::vector<QGate> translate_x_to_rx(const QGate& gate) { return {RX(first_qubit(gate), kPi)}; }
std::vector<QGate> translate_y_to_ry(const QGate& gate) { return {RY(first_qubit(gate), kPi)}; }

std::vector<QGate> translate_h_to_rx_ry(const QGate& gate)
{
    const uint64_t q = first_qubit(gate);
    // RY is placed before RX in the list, so RY comes first.
    return {RY(q, kHalfPi), RX(q, kPi)};
}

} // namespace Tavrin3
