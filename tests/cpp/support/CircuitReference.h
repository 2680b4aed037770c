#pragma once
// Dense reference operator of a circuit: every gate's textbook matrix (never
// the library's own) placed on its qubits by Kronecker embedding, with its
// controls and adjoint flag, multiplied in execution order.

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

/// Operator of a circuit over n qubits (nested circuits, adjoint runs and
/// control segments as the circuit's flattening applies them).
inline Mat circuit_reference(const QCircuit& circuit, int n)
{
    return circuit_reference(circuit.gate_operations(false), n);
}

/// Largest entry-wise difference after removing the best global phase
/// (the phase of the trace of b^dagger a); a and b of the same shape.
inline double phase_free_distance(const Mat& a, const Mat& b)
{
    const cd overlap = (b.adjoint() * a).trace();
    const cd phase = std::abs(overlap) > 0 ? overlap / std::abs(overlap) : cd(1);
    return (a - phase * b).cwiseAbs().maxCoeff();
}

} // namespace Tavrin3::TestSupport
