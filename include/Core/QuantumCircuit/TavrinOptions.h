#pragma once
/// Process-wide print options read by the circuit and program printers.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Tavrin3 {

struct TavrinOptions {
    /// "precision" (decimals of printed gate parameters, 8), "param_show"
    /// (non-zero: parameters follow gate names, 1) and "linewidth" (width at
    /// which pictures wrap, 120).
    static std::unordered_map<std::string, int32_t> cout_options;

    /// The option's value, 0 for a removed key. Reading never inserts, so
    /// printers never change the map that set_print_option writes.
    static int32_t option(const std::string& name);
};

} // namespace Tavrin3
