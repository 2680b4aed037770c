#pragma once
/// The pass that makes every two-qubit gate act on coupled physical qubits,
/// inserting SWAP gates found by the SABRE swap search.

#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// SABRE routing of a DAG circuit onto the parameter's coupling graph.
///
/// Whether routing runs is decided per call from that call's own parameter:
/// a coupling graph without nodes (no chip) leaves the DAG circuit as it is.
/// The pass holds no mutable state, so one instance serves concurrent calls.
class RoutingPass : public TranspilationPass {
public:
    RoutingPass(const std::string& name, int32_t int_option);

    /// Routes `dag` in place; afterwards `dag.layout` holds the final layout.
    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    /// Deprecated: always throws.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
};

} // namespace Tavrin3
