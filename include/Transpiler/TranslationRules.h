#pragma once
/// Rewrite rules: free functions that replace one gate by a short list of
/// gates of other kinds, in time order (the first gate acts first), equal to
/// the source gate up to a global phase.
///
/// Every rule rewrites the gate as if it were neither adjoint nor controlled:
/// it reads the kind, the qubit list (`QGate::qubits`: controls, then
/// targets) and the parameters by position, never the adjoint flag; a caller
/// that translates an adjoint gate inverts the whole list. For the
/// controlled kinds 40..54 the first qubit is the control, the second the
/// target. Emitted gates come from the gate factory with no controls and a
/// clear adjoint flag; two-qubit gates carry both qubits as targets, the
/// control (or first) qubit first. A rule reads as many parameters as its
/// source kind carries without checking the list's length.

#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

/// The angles the rules emit and test against, as double arithmetic on pi gives them.
namespace RuleAngles {
using MathConstants::kHalfPi;
using MathConstants::kPi;
using MathConstants::kQuarterPi;
using MathConstants::kTwoPi;
inline constexpr double kThreeQuarterPi = 3 * kPi / 4;
inline constexpr double kThreeHalfPi = 3 * kPi / 2;
inline constexpr double kFiveHalfPi = 5 * kPi / 2;
static_assert(kThreeQuarterPi == 2.356194490192345 && kThreeHalfPi == 4.71238898038469 &&
                  kFiveHalfPi == 7.853981633974483,
              "the rule angles are double arithmetic on pi");
/// A reduced angle within this distance of 0, pi/2, pi or 3pi/2 counts as that angle.
inline constexpr double kSnapTolerance = 1e-6;
} // namespace RuleAngles

/// A rewrite rule. Plain function pointers, so two rules compare equal
/// exactly when they are the same function.
using TranslationRule = std::vector<QGate> (*)(const QGate& gate);

// One-qubit rules.

/// U3 onto RZ and RX with reduced angles; a gate of another kind gives an empty list.
std::vector<QGate> translate_u3_to_rx_rz(const QGate& gate);
/// U3 onto RZ and RPHI(a, 0), the cases of translate_u3_to_rx_rz.
std::vector<QGate> translate_u3_to_rphi_rz(const QGate& gate);
std::vector<QGate> translate_u3_to_u4(const QGate& gate);
/// U4(a, b, c, d) to U3(c, b, d): the phase a is dropped.
std::vector<QGate> translate_u4_to_u3(const QGate& gate);
std::vector<QGate> translate_h_to_RZ_X1(const QGate& gate);
std::vector<QGate> translate_s_to_RZ(const QGate& gate);
std::vector<QGate> translate_t_to_RZ(const QGate& gate);
std::vector<QGate> translate_p_to_RZ(const QGate& gate);
std::vector<QGate> translate_x_to_x1(const QGate& gate);
std::vector<QGate> translate_y_to_x1_rz(const QGate& gate);
std::vector<QGate> translate_z_to_rz(const QGate& gate);
std::vector<QGate> translate_y1_to_rz_x1(const QGate& gate);
std::vector<QGate> translate_z1_to_rz(const QGate& gate);
std::vector<QGate> translate_x1_to_rphi(const QGate& gate);
/// RX onto RZ and X1 with the reduced angle; an angle near 0 gives an empty list.
std::vector<QGate> translate_rx_to_rz_x1(const QGate& gate);
/// RY onto RZ and X1 with the reduced angle; an angle near 0 gives an empty list.
std::vector<QGate> translate_ry_to_rz_x1(const QGate& gate);
/// Any one-qubit gate onto one U3, computed from its own 2x2 matrix.
std::vector<QGate> translate_rphi_to_u3(const QGate& gate);
std::vector<QGate> translate_rz_to_u1(const QGate& gate);
std::vector<QGate> translate_z_to_u1(const QGate& gate);
std::vector<QGate> translate_t_to_u1(const QGate& gate);
std::vector<QGate> translate_p_to_u1(const QGate& gate);
std::vector<QGate> translate_s_to_u1(const QGate& gate);
std::vector<QGate> translate_u1_to_u3(const QGate& gate);
std::vector<QGate> translate_u2_to_u3(const QGate& gate);
std::vector<QGate> translate_y_to_u3(const QGate& gate);
std::vector<QGate> translate_ry_to_u3(const QGate& gate);
std::vector<QGate> translate_x_to_u3(const QGate& gate);
std::vector<QGate> translate_rx_to_u3(const QGate& gate);
std::vector<QGate> translate_h_to_u2(const QGate& gate);
std::vector<QGate> translate_x1_to_rx(const QGate& gate);
std::vector<QGate> translate_x_to_rx(const QGate& gate);
std::vector<QGate> translate_y_to_ry(const QGate& gate);
std::vector<QGate> translate_h_to_rx_ry(const QGate& gate);
std::vector<QGate> translate_i_to_u1(const QGate& gate);
/// U3 onto X1, X and RZ with reduced angles (the chip translation's first step).
std::vector<QGate> translate_u3_to_x1_rz(const QGate& gate);
/// U4(a, b, c, d) as translate_u3_to_x1_rz of U3(c, b, d).
std::vector<QGate> translate_u4_to_x1_rz(const QGate& gate);

// Two-qubit rules.

std::vector<QGate> translate_ch_to_cx_h_p(const QGate& gate);
std::vector<QGate> translate_cu1_to_cx_u1(const QGate& gate);
std::vector<QGate> translate_cu2_to_cx_u1_u3(const QGate& gate);
std::vector<QGate> translate_cu3_to_cx_u1_u3(const QGate& gate);
std::vector<QGate> translate_cu4_to_cx_p_u3(const QGate& gate);
/// CP(p0), controlled T (kind 45, angle pi/4), controlled S (46, pi/2).
std::vector<QGate> translate_cp_to_cx_p(const QGate& gate);
std::vector<QGate> translate_cy_to_cx_p(const QGate& gate);
std::vector<QGate> translate_cz_to_cx_h(const QGate& gate);
std::vector<QGate> translate_cx_to_cz_h(const QGate& gate);
/// Controlled RX (48, angle p0), controlled X1 (41, pi/2).
std::vector<QGate> translate_crx_to_cx_u1_u3(const QGate& gate);
/// Controlled RY (49, angle p0), controlled Y1 (42, pi/2).
std::vector<QGate> translate_cry_to_cx_ry(const QGate& gate);
/// Controlled RZ (50, angle p0), controlled Z1 (43, pi/2).
std::vector<QGate> translate_crz_to_cx_rz(const QGate& gate);
std::vector<QGate> translate_rxx_to_cx_rz_h(const QGate& gate);
std::vector<QGate> translate_ryy_to_cx_rx_rz(const QGate& gate);
std::vector<QGate> translate_rzx_to_cx_rz_h(const QGate& gate);
std::vector<QGate> translate_rzz_to_cx_rz(const QGate& gate);
std::vector<QGate> translate_iswap_to_cx_s_h(const QGate& gate);
std::vector<QGate> translate_swap_to_cx(const QGate& gate);
std::vector<QGate> translate_cx_to_cz_rz_x1(const QGate& gate);
std::vector<QGate> translate_cx_to_cp_u3(const QGate& gate);
std::vector<QGate> translate_ms_to_cz_u3(const QGate& gate);
/// CZ onto MS and RPHI gates on the same two qubits.
std::vector<QGate> translate_cz_to_ms_u3(const QGate& gate);
/// SQISWAP onto CZ, RZ and X1 gates on the same two qubits.
std::vector<QGate> translate_sqiswap_to_cz_rz_x1(const QGate& gate);
/// A two-qubit oracle's own matrix through the two-qubit decomposer (CZ and
/// U4), a one-qubit oracle as its U4 gate; more than two qubits are refused
/// with std::runtime_error.
std::vector<QGate> translate_oracle_to_cz_u4(const QGate& gate);
/// Controlled RPHI (kind 51) on [control, target] as one oracle on those
/// qubits, its matrix in the oracle's own bit order (control on bit 0).
std::vector<QGate> translate_crphi_to_oracle(const QGate& gate);

} // namespace Tavrin3

/// `angle` reduced into [0, 2pi): the remainder by 2pi with the sign of
/// `angle`, plus 2pi when negative.
double normalize_angle(double angle);
