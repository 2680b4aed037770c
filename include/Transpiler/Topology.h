#pragma once
/// Edge lists of regular chip shapes.

#include <string>
#include <vector>

namespace Tavrin3 {

/// Coupling edges {a, b} (a < b, no repeats) of a chip offering `count` qubits
/// laid out as `kind`: "all-to-all" (every pair), "linear" (a chain) or
/// "square" (a grid of side floor(sqrt(count)) + 1, numbered row by row, so it
/// always holds more than `count` nodes). Counts too small for one edge give
/// an empty list; any other kind is refused with std::runtime_error.
std::vector<std::vector<int>> generate_topology(int count, const std::string& kind);

} // namespace Tavrin3
