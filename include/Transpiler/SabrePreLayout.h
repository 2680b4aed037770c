#pragma once
/// Initial placement of a circuit's logical qubits on a chip by subgraph
/// matching of the circuit's interaction graph.

#include <cstdint>
#include <unordered_map>

#include "Transpiler/CouplingGraph.h"

namespace Tavrin3 {

class DAGQCircuit;

/// Logical qubit -> physical qubit; empty when no placement was found.
using QubitLayout = std::unordered_map<int, int>;

/// Finds a placement under which every pair of logical qubits sharing a gate
/// lands on coupled physical qubits, retrying on graphs widened to pairs
/// within hop distance 2, 4, 8, ... up to `max_extra_edge_distance`.
struct SabrePreLayout {
    CouplingGraph coupling_graph;
    int32_t max_extra_edge_distance = 1;  ///< below 1: no search at all
    bool minimize_extra_edges_flag = false;

    /// The placement of `dag`'s circuit, or an empty map. Only reads the DAG
    /// (its circuit is rebuilt when stale).
    QubitLayout run(DAGQCircuit& dag) const;
    /// A graph holding only neighbour lists: every pair of nodes within k hops.
    CouplingGraph add_extra_edges(int32_t k) const;
    /// A placement for `interaction` that relies on as few widened pairs as
    /// possible; this one keeps the placement it is given.
    QubitLayout minimize_extra_edges(const CouplingPattern& interaction, const QubitLayout& layout) const;
};

} // namespace Tavrin3
