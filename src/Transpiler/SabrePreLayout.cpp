#include "Transpiler/SabrePreLayout.h"

#include <algorithm>

#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

namespace {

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
    if (gates.empty() || max_extra_edge_distance < 1)
        return empty;
    // More logical qubits than physical ids can never fit; comparing the
    // highest index before adding one keeps the count from wrapping, and the
    // bound keeps the interaction graph small for absurd qubit numbers.
    const uint64_t highest = used.empty() ? 0 : *std::max_element(used.begin(), used.end());
    if (used.empty() || highest >= coupling_graph.adj_mat().size())
        return empty;
    const size_t n = size_t(highest) + 1;
    CouplingPattern interaction(n);
    for (const auto& g : gates) {
        const Qubits q = g.qubits();
        if (q.size() < 2)
            continue;
        interaction[size_t(q[0])].insert(int(q[1]));
        interaction[size_t(q[1])].insert(int(q[0]));
    }
    if (auto match = coupling_graph.vf2_subgraph_isomorphism(interaction))
        return to_layout(*match);
    for (int64_t k = 2; k <= max_extra_edge_distance; k *= 2) {
        const CouplingGraph widened = add_extra_edges(int32_t(k));
        if (auto match = widened.vf2_subgraph_isomorphism(interaction)) {
            QubitLayout layout = to_layout(*match);
            return minimize_extra_edges_flag ? minimize_extra_edges(interaction, layout) : layout;
        }
    }
    return empty;
}

CouplingGraph SabrePreLayout::add_extra_edges(int32_t k) const
{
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

QubitLayout SabrePreLayout::minimize_extra_edges(const CouplingPattern&, const QubitLayout& layout) const
{
    return layout;
}

} // namespace Tavrin3
