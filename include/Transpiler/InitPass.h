#pragma once
/// The first pass of a transpilation: every gate on three or more qubits
/// (controls and targets together) becomes gates on one and two qubits.

#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Unrolls every gate on three or more qubits; barriers stay as they are.
class InitPass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;

    /// unroll_quantum_circuit on the DAG circuit; the parameter is not read.
    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    /// The DAG circuit of the unrolled circuit; the parameter is not read.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
};

/// Replaces, in place, every node whose gate acts on three or more qubits
/// (barriers aside) by its one- and two-qubit equivalent, exact including
/// the phase under controls (a global phase the synthesis of an uncontrolled
/// oracle leaves out goes to dag.global_phase); then renumbers the nodes
/// 0 .. n-1 and rebuilds every edge. The DAG's nodes must carry ascending
/// indices in list order. On failure the DAG is unchanged.
void unroll_quantum_circuit(DAGQCircuit& dag);

/// A flat copy of `circuit` in which every gate on three or more qubits
/// (barriers aside) is replaced by gates on one and two qubits. Gates on more
/// than LinearDepthDecomposition::kMaxQubits qubits take unroll_gate's rules.
QCircuit unroll_quantum_circuit(const QCircuit& circuit);

/// The one- and two-qubit gates, in time order, that the DAG form puts in
/// place of `gate` (on three or more qubits, not a barrier). A gate whose
/// qubits repeat is refused with std::runtime_error.
std::vector<QGate> unroll_gate(const QGate& gate);
/// The same; `dropped_phase` receives p with the gate equal to e^{ip} times
/// the returned gates.
std::vector<QGate> unroll_gate(const QGate& gate, double& dropped_phase);

} // namespace Tavrin3
