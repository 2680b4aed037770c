/*
 * Keeps process-wide integer output settings in a static map, filled with defaults during static
 * initialization, and looks each one up by name, giving 0 for any name it lacks.
 */
#include "Core/QuantumCircuit/TavrinOptions.h"

namespace Tavrin3 {

namespace {

std::unordered_map<std::string, int32_t> default_cout_options()
{
    std::unordered_map<std::string, int32_t> options;
    options.max_load_factor(1.0f);
    options.emplace("precision", 8);
    options.emplace("param_show", 1);
    options.emplace("linewidth", 120);
    return options;
}

} // namespace

std::unordered_map<std::string, int32_t> TavrinOptions::cout_options = default_cout_options();

int32_t TavrinOptions::option(const std::string& name)
{
    const auto it = cout_options.find(name);
    return it == cout_options.end() ? 0 : it->second;
}

} // namespace Tavrin3
