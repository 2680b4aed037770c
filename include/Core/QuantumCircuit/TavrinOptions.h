#pragma once
/// Process-wide print options read by the circuit and program printers.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Tavrin3 {

struct TavrinOptions {
    /// "precision" (decimals of printed gate parameters, 8), "param_show"
    /// (non-zero: parameters follow gate names, 1) and "linewidth" (width at
    /// which pictures wrap, 120). Readers index it, so a removed key reads as 0.
    static std::unordered_map<std::string, int32_t> cout_options;
};

} // namespace Tavrin3
