// Layers, depth and gate tallies of programs.

#include "Core/QuantumCircuit/Layering.h"
#include "Core/QuantumCircuit/OperationHandler.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

std::vector<std::vector<QProgOperation>> QProg::layers_of_operation(std::map<std::string, int32_t> options) const
{
    const auto all = options.find("all");
    // The "all" option set to a non-zero value expands everything; the options also pass through
    // to the expansion.
    const bool expand_all = all != options.end() && all->second != 0;
    std::vector<QProgOperation> items;
    OperationHandler::expand_circuit(m_operations, options, expand_all, items);
    return layer_program_operations(items);
}

int64_t QProg::depth(bool two_qubit_only) const
{
    return static_cast<int64_t>(gate_depth(gate_operations(two_qubit_only)));
}

std::unordered_map<std::string, int32_t> QProg::count_ops(bool two_qubit_only) const
{
    std::unordered_map<std::string, int32_t> counts;
    counts.max_load_factor(1.0f);
    for (const auto& gate : gate_operations(two_qubit_only))
        ++counts[std::string(gate.m_controls.size(), 'C') + gate.m_name];
    return counts;
}

} // namespace Tavrin3
