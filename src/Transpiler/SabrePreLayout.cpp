/*
 * Finds an initial logical-to-physical layout by matching the circuit's two-qubit interaction
 * graph into the coupling graph with a VF2 search bounded by match_budget. When the exact graph
 * gives no match, run tries widened graphs in which physical qubits within distance k are also
 * joined, and takes the first match. When minimize_extra_edges_flag is set, that match is then
 * shrunk greedily. get_extra_edges_used lists the widened pairs a layout relies on, and
 * find_layout repeats the search on a chosen edge set. An empty layout means no placement was
 * found.
 */
#include "Transpiler/SabrePreLayout.h"

#include <algorithm>

#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

namespace {

// Copies the match's pairs into a layout with a maximum load factor of 1.
QubitLayout to_layout(const CouplingMatch& match)
{
    QubitLayout layout;
    layout.max_load_factor(1.0f);
    for (const auto& [logical, physical] : match)
        layout[logical] = physical;
    return layout;
}

} // namespace

QubitLayout SabrePreLayout::run(DAGQCircuit& dag) const
{
    const QCircuit& circuit = dag.circuit();
    const std::vector<QGate> gates = circuit.gate_operations(false);
    const Qubits used = circuit.qubits();
    QubitLayout empty;
    empty.max_load_factor(1.0f);
    // An empty circuit or a widening bound below 1 gives the empty layout before any search.
    if (gates.empty() || max_extra_edge_distance < 1)
        return empty;
    // More logical qubits than physical ids can never fit; comparing the
    // highest index before adding one keeps the count from wrapping, and the
    // bound keeps the interaction graph small for absurd qubit numbers.
    const uint64_t highest = used.empty() ? 0 : *std::max_element(used.begin(), used.end());
    if (used.empty() || highest >= coupling_graph.adj_mat().size())
        return empty;
    const size_t n = size_t(highest) + 1;
    // The interaction graph is indexed by logical qubit up to the highest one used, so qubits that
    // only take one-qubit gates stay isolated nodes. For each gate on two or more qubits, only its
    // first two qubits are linked, and repeated pairs collapse in the sets.
    CouplingPattern interaction(n);
    for (const auto& g : gates) {
        const Qubits q = g.qubits();
        if (q.size() < 2)
            continue;
        interaction[size_t(q[0])].insert(int(q[1]));
        interaction[size_t(q[1])].insert(int(q[0]));
    }
    if (auto match = coupling_graph.vf2_subgraph_isomorphism(interaction, match_budget))
        return to_layout(*match);
    // k doubles from 2 while it stays within max_extra_edge_distance. With a bound of 5, graphs at
    // distance 2 and 4 are tried, and the first that matches is used.
    for (int64_t k = 2; k <= max_extra_edge_distance; k *= 2) {
        const CouplingGraph widened = add_extra_edges(int32_t(k));
        if (auto match = widened.vf2_subgraph_isomorphism(interaction, match_budget)) {
            QubitLayout layout = to_layout(*match);
            return minimize_extra_edges_flag ? minimize_extra_edges(interaction, layout) : layout;
        }
    }
    return empty;
}

CouplingGraph SabrePreLayout::add_extra_edges(int32_t k) const
{
    // Links every pair i<j whose distance is at most k, so the original couplings (distance 1)
    // stay in. Only ids below both the distance matrix size and id_count are considered.
    std::vector<std::vector<int>> lists(coupling_graph.id_count());
    const auto& dist = coupling_graph.dist_mat();
    const size_t r = std::min(dist.size(), lists.size());
    for (size_t i = 0; i < r; ++i) {
        lists[i].reserve(r);
        for (size_t j = i + 1; j < r; ++j)
            if (dist[i][j] <= k) {
                lists[i].push_back(int(j));
                lists[j].push_back(int(i));
            }
    }
    return CouplingGraph::from_neighbour_lists(std::move(lists));
}

// edges holds every original adjacency in both directions. Each extra pair from the first layout
// is dropped in turn if the current layout still needs it. A search without it that succeeds
// replaces the layout and recomputes the needed pairs. Pairs that cannot be dropped stay.
QubitLayout SabrePreLayout::minimize_extra_edges(const CouplingPattern& interaction, const QubitLayout& layout) const
{
    std::vector<std::pair<int, int>> edges;
    const auto& lists = coupling_graph.adj_mat();
    for (size_t node = 0; node < lists.size(); ++node)
        for (const int neighbour : lists[node])
            edges.emplace_back(int(node), neighbour);
    QubitLayout best = layout;
    ExtraEdges kept = get_extra_edges_used(interaction, best);
    const ExtraEdges tried = kept;
    for (const auto& pair : tried) {
        if (!kept.count(pair))
            continue;
        ExtraEdges without = kept;
        without.erase(pair);
        if (auto found = find_layout(interaction, edges, without, {})) {
            best = std::move(*found);
            kept = get_extra_edges_used(interaction, best);
        }
    }
    return best;
}

// For each interaction link whose two ends are both placed, the physical pair is normalised to
// (min, max). It counts as extra when its distance is 2 or more, or when an id lies outside the
// distance matrix.
ExtraEdges SabrePreLayout::get_extra_edges_used(const CouplingPattern& interaction, const QubitLayout& layout) const
{
    ExtraEdges used;
    const auto& dist = coupling_graph.dist_mat();
    for (size_t a = 0; a < interaction.size(); ++a)
        for (const int b : interaction[a]) {
            const auto pa = layout.find(int(a)), pb = layout.find(b);
            if (pa == layout.end() || pb == layout.end())
                continue;
            const int x = std::min(pa->second, pb->second), y = std::max(pa->second, pb->second);
            const bool known = size_t(y) < dist.size() && x >= 0;
            if (!known || dist[size_t(x)][size_t(y)] >= 2)
                used.emplace(x, y);
        }
    return used;
}

// Builds a graph from edges plus both extra sets, skipping negative ids and self-pairs and growing
// past id_count for a larger id. The sets remove repeats, so each neighbour list ends up sorted.
std::optional<QubitLayout> SabrePreLayout::find_layout(const CouplingPattern& interaction,
                                                       const std::vector<std::pair<int, int>>& edges,
                                                       const ExtraEdges& extra, const ExtraEdges& more_extra) const
{
    std::vector<std::set<int>> joined(coupling_graph.id_count());
    auto join = [&](int a, int b) {
        if (a < 0 || b < 0 || a == b)
            return;
        const size_t top = size_t(std::max(a, b));
        if (top >= joined.size())
            joined.resize(top + 1);
        joined[size_t(a)].insert(b);
        joined[size_t(b)].insert(a);
    };
    for (const auto& [a, b] : edges)
        join(a, b);
    for (const ExtraEdges* set : {&extra, &more_extra})
        for (const auto& [a, b] : *set)
            join(a, b);
    std::vector<std::vector<int>> lists;
    lists.reserve(joined.size());
    for (const auto& s : joined)
        lists.emplace_back(s.begin(), s.end());
    if (auto match = CouplingGraph::from_neighbour_lists(std::move(lists)).vf2_subgraph_isomorphism(interaction, match_budget))
        return to_layout(*match);
    return std::nullopt;
}

} // namespace Tavrin3
