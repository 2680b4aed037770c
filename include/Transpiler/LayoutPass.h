#pragma once
/// The pass that places a circuit's logical qubits on a chip's physical qubits.

#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Chooses the initial layout of a DAG circuit that has none, by subgraph
/// matching of its interaction graph into the coupling graph. A placement
/// already in the DAG (the caller's) is kept; an empty chip or a circuit
/// that does not embed leaves the DAG without one.
class LayoutPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    /// Sets `dag.layout` (and `dag.layout_set` when a placement was found).
    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    /// The circuit's DAG circuit, without a placement.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
};

} // namespace Tavrin3
