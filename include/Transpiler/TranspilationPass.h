#pragma once
/// The pass interface of the transpiler and the parameter record every pass receives.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Transpiler/CouplingGraph.h"

namespace Tavrin3 {

class DAGQCircuit;
class QCircuit;

/// What one run of a pass list shares, read-only, with every pass.
struct TranspilationParameter {
    /// Builds the coupling graph from `topology` and, when it has any edge,
    /// its hop distances, neighbour lists and largest component. A topology
    /// with an invalid edge is refused (see CouplingGraph).
    TranspilationParameter(const std::vector<std::vector<int>>& topology, std::string option_1,
                           std::string option_2, std::string routing_heuristic, std::string option_4,
                           std::string option_5, std::string option_6, int32_t optimization_level,
                           std::vector<GateType> basic_gate_types);

    CouplingGraph coupling_graph;
    std::string option_1;           ///< carried, not read
    std::string option_2;           ///< carried, not read
    std::string routing_heuristic;  ///< "decay" or "lookahead" select the routing heuristic
    std::string option_4;           ///< carried, not read
    std::string option_5;           ///< carried, not read
    std::string option_6;           ///< carried, not read
    int32_t optimization_level;     ///< 0, 1 or 2
    std::vector<GateType> basic_gate_types;  ///< target kinds of basis translation
};

/// A transformation of a DAG circuit. Passes keep no state between runs.
class TranspilationPass {
public:
    TranspilationPass(const std::string& name, int32_t int_option)
        : pass_name(name), int_option(int_option) {}
    virtual ~TranspilationPass() = default;

    /// Transforms `dag` in place.
    virtual void operate(DAGQCircuit& dag, const TranspilationParameter& param) const = 0;
    /// The pass's result on a circuit, as a DAG circuit.
    virtual DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const = 0;

    std::string pass_name;
    int32_t int_option;  ///< kept for the owner; no pass reads it
};

} // namespace Tavrin3
