/*
 * Scheduling leaves a DAG untouched; given a circuit, it only builds and returns that circuit's
 * DAG form.
 */
#include "Transpiler/SchedulingPass.h"

#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

void SchedulingPass::operate(DAGQCircuit&, const TranspilationParameter&) const {}

DAGQCircuit SchedulingPass::operate(const QCircuit& circuit, const TranspilationParameter&) const
{
    return DAGQCircuit(circuit);
}

} // namespace Tavrin3
