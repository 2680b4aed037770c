#pragma once
/// The transpiler entry the simulators call for large programs.

#include <string>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

/// Rewrites programs for a chip. No pass is installed yet, so a transpiled
/// program is the given one, on the same qubit numbers.
class Transpiler {
public:
    Transpiler() = default;

    /// The program rewritten for `topology` (routing is skipped when it is
    /// empty), starting from `init_mapping`, at `optimization_level`, into
    /// `basic_gates` (no translation when empty). Qubit numbers are kept.
    QProg transpile(const QProg& prog, const std::vector<std::vector<int>>& topology,
                    const std::unordered_map<int, int>& init_mapping, int optimization_level,
                    const std::vector<std::string>& basic_gates) const;
};

} // namespace Tavrin3
