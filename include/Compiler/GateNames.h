#pragma once
/// The gate names the KestalIR compiler knows, as constant data shared by the
/// parser (which keeps custom gates off the built-in names) and the program
/// builder (which accepts the built-in names and a few more).

#include <iterator>

namespace TavrinCompiler {

/// Names of the built-in gates: no custom gate may take one of them.
inline constexpr const char* kBuiltInGateNames[] = {
    "H", "T", "S", "X", "Y", "Z", "I", "X1", "Y1", "Z1", "P", "PHASE", "RX", "RY", "RZ", "U0", "U1", "U2",
    "U3", "U4", "CZ", "CNOT", "CX", "SWAP", "ISWAP", "CP", "CU", "RXX", "RYY", "RZZ", "RZX", "TOFFOLI", "CCX",
    "SDG", "SX", "SXDG", "SXdg", "sxdg", "DCX", "CS", "cs", "CSDG", "CSdg", "CCZ", "ECR", "R", "XXMinusYY",
    "xx_minus_yy", "XXPlusYY", "xx_plus_yy", "r", "ecr", "ccz", "csdg", "dcx", "sx", "sdg", "h", "t", "s",
    "x", "y", "z", "i", "id", "x1", "y1", "z1", "p", "phase", "rx", "ry", "rz", "u0", "u1", "u2", "u3", "u4",
    "cz", "cnot", "cx", "swap", "iswap", "cp", "rxx", "ryy", "rzz", "rzx", "toffoli", "ccx", "cu", "v", "V",
    "W", "w", "CH", "ch", "crx", "cry", "crz", "CRX", "CRY", "CRZ", "CSWAP", "cswap", "CSX", "csx", "CU1",
    "cu1", "CU3", "cu3", "cphase", "CPHASE", "CY", "C3X", "C3SQRTX", "cy", "c3x", "c3sqrtx", "C4X", "c4x",
    "RC3X", "RCCX", "rc3x", "rccx", "TDG", "Sdg", "tdg", "Tdg",
};
static_assert(std::size(kBuiltInGateNames) == 129, "129 built-in gate names");

/// Names the program builder accepts beyond the built-in ones.
inline constexpr const char* kBuilderOnlyGateNames[] = {
    "RPhi", "RPHI", "BARRIER", "barrier", "CR", "cr", "SQISWAP", "ECHO", "IDLE",
};
static_assert(std::size(kBuilderOnlyGateNames) == 9, "138 supported gate names in all");

} // namespace TavrinCompiler
