/*
 * Turns each controlled barrier into a plain barrier whose targets are all its former qubits. Only
 * when at least one changed does it mark the DAG's circuit stale and its synthesis unsettled.
 */
#include "Transpiler/BarrierControls.h"

#include <utility>

namespace Tavrin3 {

void fold_barrier_controls(DAGQCircuit& dag)
{
    bool changed = false;
    for (DAGNode& node : dag.node_list) {
        QGate& gate = node.gate;
        if (gate.m_gate_type != BARRIER_GATE || gate.m_controls.empty())
            continue;
        Qubits qubits = gate.qubits();
        gate.m_targets = std::move(qubits);
        gate.m_controls.clear();
        changed = true;
    }
    if (changed) {
        dag.circuit_stale = true;
        dag.synthesis_settled = false;
    }
}

} // namespace Tavrin3
