#include "Transpiler/LayoutPass.h"

#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/SabrePreLayout.h"

namespace Tavrin3 {

void LayoutPass::operate(DAGQCircuit& dag, const TranspilationParameter& param) const
{
    if (!dag.layout.empty() || param.coupling_graph.node_ids().empty())
        return;
    // Only the chip's own coupling graph is tried: no widened pairs, so a
    // found placement puts every two-qubit gate on coupled qubits.
    SabrePreLayout pre_layout{param.coupling_graph, 1, false};
    QubitLayout layout = pre_layout.run(dag);
    if (!layout.empty())
        dag.layout_set = true;
    dag.layout = std::move(layout);
}

DAGQCircuit LayoutPass::operate(const QCircuit& circuit, const TranspilationParameter&) const
{
    return DAGQCircuit(circuit);
}

} // namespace Tavrin3
