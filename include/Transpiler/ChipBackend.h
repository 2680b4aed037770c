#pragma once
/// Description of a target chip, filled by the caller.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tavrin3 {

/// A chip: its coupling edges and basic gates for the transpiler, and the CZ
/// phases, CZ groups and gate durations for the chip's instruction list.
/// A plain record: callers fill the members they need and leave the rest.
struct ChipBackend {
    /// Coupling edges {a, b} between physical qubits.
    std::vector<std::vector<int>> chip_topology;
    /// Basic gate names, spelled as in the gate name table.
    std::vector<std::string> basic_gates;
    /// Per qubit pair (smaller first): phases subtracted from the smaller and
    /// the larger qubit after every CZ on the pair.
    std::map<std::pair<size_t, size_t>, std::pair<double, double>> cz_compensation;
    /// Per qubit pair (smaller first): CZ gates of different groups never share a layer.
    std::map<std::pair<size_t, size_t>, int> cz_groups;
    /// Durations in the chip's time unit (the unit of an IDLE gate's parameter).
    int echo_duration = 0;
    int reserved = 0; ///< not read
    int rphi_duration = 0;
    int cz_duration = 0;
};

} // namespace Tavrin3
