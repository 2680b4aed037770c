#pragma once
/// A pass kept for pass lists that schedule gates; it changes nothing.

#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Leaves a DAG circuit as it is; on a circuit, returns its DAG circuit.
class SchedulingPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
};

} // namespace Tavrin3
