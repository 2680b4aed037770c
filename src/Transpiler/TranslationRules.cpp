// Placeholder bodies until the rules land.
#include <stdexcept>

#include "Transpiler/TranslationRules.h"

namespace Tavrin3 {

// Each use defines a rule that takes one QGate and returns a gate list. Its body throws
// std::runtime_error with a message that starts with the stringized function name, so the text
// shows which rule was reached.
#define STUB_RULE(name) \
    std::vector<QGate> name(const QGate&) { throw std::runtime_error(#name ": not yet"); }

// Every rule below comes from the macro, so each one throws on any gate it is given and none
// returns a list.
STUB_RULE(translate_ch_to_cx_h_p)
STUB_RULE(translate_cp_to_cx_p)
STUB_RULE(translate_crphi_to_oracle)
STUB_RULE(translate_crx_to_cx_u1_u3)
STUB_RULE(translate_cry_to_cx_ry)
STUB_RULE(translate_crz_to_cx_rz)
STUB_RULE(translate_cu1_to_cx_u1)
STUB_RULE(translate_cu2_to_cx_u1_u3)
STUB_RULE(translate_cu3_to_cx_u1_u3)
STUB_RULE(translate_cu4_to_cx_p_u3)
STUB_RULE(translate_cx_to_cp_u3)
STUB_RULE(translate_cx_to_cz_rz_x1)
STUB_RULE(translate_cy_to_cx_p)
STUB_RULE(translate_cz_to_cx_h)
STUB_RULE(translate_cz_to_ms_u3)
STUB_RULE(translate_h_to_RZ_X1)
STUB_RULE(translate_h_to_rx_ry)
STUB_RULE(translate_h_to_u2)
STUB_RULE(translate_i_to_u1)
STUB_RULE(translate_iswap_to_cx_s_h)
STUB_RULE(translate_ms_to_cz_u3)
STUB_RULE(translate_oracle_to_cz_u4)
STUB_RULE(translate_p_to_RZ)
STUB_RULE(translate_p_to_u1)
STUB_RULE(translate_rphi_to_u3)
STUB_RULE(translate_rx_to_rz_x1)
STUB_RULE(translate_rx_to_u3)
STUB_RULE(translate_rxx_to_cx_rz_h)
STUB_RULE(translate_ry_to_rz_x1)
STUB_RULE(translate_ry_to_u3)
STUB_RULE(translate_ryy_to_cx_rx_rz)
STUB_RULE(translate_rz_to_u1)
STUB_RULE(translate_rzx_to_cx_rz_h)
STUB_RULE(translate_rzz_to_cx_rz)
STUB_RULE(translate_s_to_RZ)
STUB_RULE(translate_s_to_u1)
STUB_RULE(translate_sqiswap_to_cz_rz_x1)
STUB_RULE(translate_swap_to_cx)
STUB_RULE(translate_t_to_RZ)
STUB_RULE(translate_t_to_u1)
STUB_RULE(translate_u1_to_u3)
STUB_RULE(translate_u2_to_u3)
STUB_RULE(translate_u3_to_rphi_rz)
STUB_RULE(translate_u3_to_rx_rz)
STUB_RULE(translate_u3_to_u4)
STUB_RULE(translate_u3_to_x1_rz)
STUB_RULE(translate_u4_to_u3)
STUB_RULE(translate_u4_to_x1_rz)
STUB_RULE(translate_x1_to_rphi)
STUB_RULE(translate_x1_to_rx)
STUB_RULE(translate_x_to_rx)
STUB_RULE(translate_x_to_u3)
STUB_RULE(translate_x_to_x1)
STUB_RULE(translate_y1_to_rz_x1)
STUB_RULE(translate_y_to_ry)
STUB_RULE(translate_y_to_u3)
STUB_RULE(translate_y_to_x1_rz)
STUB_RULE(translate_z1_to_rz)
STUB_RULE(translate_z_to_rz)
STUB_RULE(translate_z_to_u1)

} // namespace Tavrin3

// This is defined outside namespace Tavrin3, so it is a global function; every call throws,
// whatever angle it receives.
double normalize_angle(double) { throw std::runtime_error("normalize_angle: not yet"); }
