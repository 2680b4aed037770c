#pragma once
/// Initial placement of a circuit's logical qubits on a chip by subgraph
/// matching of the circuit's interaction graph.

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Transpiler/CouplingGraph.h"

namespace Tavrin3 {

class DAGQCircuit;

/// Logical qubit -> physical qubit; empty when no placement was found.
using QubitLayout = std::unordered_map<int, int>;
/// A pair of physical qubits joined only in a widened graph, smaller first.
using ExtraEdges = std::set<std::pair<int, int>>;

/// Finds a placement under which every pair of logical qubits sharing a gate
/// lands on coupled physical qubits, retrying on graphs widened to pairs
/// within hop distance 2, 4, 8, ... up to `max_extra_edge_distance`.
struct SabrePreLayout {
    CouplingGraph coupling_graph;
    int32_t max_extra_edge_distance = 1;  ///< below 1: no search at all
    bool minimize_extra_edges_flag = false;
    /// Limit of each subgraph search, counted in the calling thread's processor
    /// time (so a busy machine does not cut it short); a search that spends it
    /// reports no placement. Callers other than tests keep the default.
    std::chrono::microseconds match_budget = CouplingGraph::kMatchBudget;

    /// The placement of `dag`'s circuit, or an empty map. Only reads the DAG
    /// (its circuit is rebuilt when stale).
    QubitLayout run(DAGQCircuit& dag) const;
    /// A graph holding only neighbour lists: every pair of nodes within k hops.
    CouplingGraph add_extra_edges(int32_t k) const;
    /// A placement for `interaction` that relies on fewer widened pairs:
    /// each pair `layout` relies on, smallest first, is dropped when the
    /// interaction still embeds without it. Returns `layout` when none can go.
    QubitLayout minimize_extra_edges(const CouplingPattern& interaction, const QubitLayout& layout) const;
    /// The interaction edges that `layout` puts on physical qubits two or
    /// more hops apart (or unconnected), as physical pairs.
    ExtraEdges get_extra_edges_used(const CouplingPattern& interaction, const QubitLayout& layout) const;
    /// The first embedding of `interaction` into the graph of `edges` plus
    /// both sets of extra edges, or none.
    std::optional<QubitLayout> find_layout(const CouplingPattern& interaction,
                                           const std::vector<std::pair<int, int>>& edges, const ExtraEdges& extra,
                                           const ExtraEdges& more_extra) const;
};

} // namespace Tavrin3
