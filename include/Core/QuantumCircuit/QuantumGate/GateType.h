#pragma once
/// Gate kinds, their names, and the one-/two-qubit predicates.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Tavrin3 {

/// The kind of a gate. Values 14 and 40..54 carry no name; 48..50 are the
/// controlled rotations of the variational layer and must stay distinct.
enum GateType : int32_t {
    GATE_NOP = 0,
    GATE_UNDEFINED = 1,
    P0_GATE = 2,
    P1_GATE = 3,
    I_GATE = 4,
    X_GATE = 5,
    Y_GATE = 6,
    Z_GATE = 7,
    X1_GATE = 8,
    Y1_GATE = 9,
    Z1_GATE = 10,
    H_GATE = 11,
    T_GATE = 12,
    S_GATE = 13,
    UNNAMED_GATE_14 = 14,
    P_GATE = 15,
    RX_GATE = 16,
    RY_GATE = 17,
    RZ_GATE = 18,
    RPHI_GATE = 19,
    U1_GATE = 20,
    U2_GATE = 21,
    U3_GATE = 22,
    U4_GATE = 23,
    P00_GATE = 24,
    P11_GATE = 25,
    CNOT_GATE = 26,
    CZ_GATE = 27,
    CU_GATE = 28,
    CP_GATE = 29,
    MS_GATE = 30,
    RYY_GATE = 31,
    RXX_GATE = 32,
    RZZ_GATE = 33,
    RZX_GATE = 34,
    ISWAP_GATE = 35,
    SQISWAP_GATE = 36,
    SWAP_GATE = 37,
    ORACLE_GATE = 38,
    TOFFOLI_GATE = 39,
    UNNAMED_GATE_40 = 40,
    UNNAMED_GATE_41 = 41,
    UNNAMED_GATE_42 = 42,
    UNNAMED_GATE_43 = 43,
    UNNAMED_GATE_44 = 44,
    UNNAMED_GATE_45 = 45,
    UNNAMED_GATE_46 = 46,
    UNNAMED_GATE_47 = 47,
    CRX_GATE = 48,
    CRY_GATE = 49,
    CRZ_GATE = 50,
    UNNAMED_GATE_51 = 51,
    UNNAMED_GATE_52 = 52,
    UNNAMED_GATE_53 = 53,
    UNNAMED_GATE_54 = 54,
    BARRIER_GATE = 55,
    MEASURE_GATE = 56,
    ECHO_GATE = 57,
    IDLE_GATE = 58,
};

/// One row of the name table.
struct GateNameEntry {
    GateType type;
    const char* name;
};

/// The named gate kinds, in ascending order of kind.
inline constexpr GateNameEntry kGateNameTable[] = {
    {GATE_NOP, "GATE_NOP"},   {GATE_UNDEFINED, "GATE_UNDEFINED"},
    {P0_GATE, "P0"},          {P1_GATE, "P1"},
    {I_GATE, "I"},            {X_GATE, "X"},
    {Y_GATE, "Y"},            {Z_GATE, "Z"},
    {X1_GATE, "X1"},          {Y1_GATE, "Y1"},
    {Z1_GATE, "Z1"},          {H_GATE, "H"},
    {T_GATE, "T"},            {S_GATE, "S"},
    {P_GATE, "P"},            {RX_GATE, "RX"},
    {RY_GATE, "RY"},          {RZ_GATE, "RZ"},
    {RPHI_GATE, "RPHI"},      {U1_GATE, "U1"},
    {U2_GATE, "U2"},          {U3_GATE, "U3"},
    {U4_GATE, "U4"},          {P00_GATE, "P00"},
    {P11_GATE, "P11"},        {CNOT_GATE, "CNOT"},
    {CZ_GATE, "CZ"},          {CU_GATE, "CU"},
    {CP_GATE, "CP"},          {MS_GATE, "MS"},
    {RYY_GATE, "RYY"},        {RXX_GATE, "RXX"},
    {RZZ_GATE, "RZZ"},        {RZX_GATE, "RZX"},
    {ISWAP_GATE, "ISWAP"},    {SQISWAP_GATE, "SQISWAP"},
    {SWAP_GATE, "SWAP"},      {ORACLE_GATE, "ORACLE"},
    {TOFFOLI_GATE, "TOFFOLI"},{BARRIER_GATE, "BARRIER"},
    {MEASURE_GATE, "Measure"},{ECHO_GATE, "ECHO"},
    {IDLE_GATE, "IDLE"},
};

inline constexpr std::size_t kGateNameCount = sizeof(kGateNameTable) / sizeof(kGateNameTable[0]);

namespace detail {
constexpr bool gate_name_table_ascending()
{
    for (std::size_t i = 1; i < kGateNameCount; ++i)
        if (kGateNameTable[i - 1].type >= kGateNameTable[i].type)
            return false;
    return true;
}
} // namespace detail

static_assert(kGateNameCount == 43, "43 gate kinds carry a name");
static_assert(detail::gate_name_table_ascending(), "gate name table must be strictly ascending");
static_assert(kGateNameTable[kGateNameCount - 1].type == IDLE_GATE, "IDLE is the last named kind");

/// Kind -> name, 43 entries.
const std::map<GateType, std::string>& gate_type_names();

/// Name -> kind, 44 entries: every name of the forward table plus "RPhi".
const std::map<std::string, GateType>& gate_types_by_name();

/// Checked name of a kind; an unnamed kind throws std::out_of_range "map::at:  key not found".
const std::string& gate_type_name(GateType type);

/// Checked kind of a name (exact case); an unknown name throws std::out_of_range.
GateType gate_type_by_name(const std::string& name);

} // namespace Tavrin3
