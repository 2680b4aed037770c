/*
 * Builds the parameter set that transpilation passes read. It stores the option texts, the
 * optimization level and the target gate types. It also builds the coupling graph from the
 * topology and runs its shortest-path, adjacency-matrix and largest-component analyses once, in
 * that order.
 */
#include <utility>

#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

// The option texts and gate types are moved in, and the topology's edge list feeds coupling_graph.
TranspilationParameter::TranspilationParameter(const std::vector<std::vector<int>>& topology,
                                               std::string option_1, std::string option_2,
                                               std::string routing_heuristic, std::string option_4,
                                               std::string option_5, std::string option_6,
                                               int32_t optimization_level,
                                               std::vector<GateType> basic_gate_types)
    : coupling_graph(topology), option_1(std::move(option_1)), option_2(std::move(option_2)),
      routing_heuristic(std::move(routing_heuristic)), option_4(std::move(option_4)),
      option_5(std::move(option_5)), option_6(std::move(option_6)),
      optimization_level(optimization_level), basic_gate_types(std::move(basic_gate_types))
{
    // The analyses read the largest node id, so an empty chip skips them.
    if (!topology.empty()) {
        coupling_graph.dijkstra();
        coupling_graph.generate_adj_mat();
        coupling_graph.largest_connected_component();
    }
}

} // namespace Tavrin3
