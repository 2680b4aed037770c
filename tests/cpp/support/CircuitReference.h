#pragma once
// Dense reference operator of a circuit: every gate's textbook matrix (never
// the library's own) placed on its qubits by Kronecker embedding, with its
// controls and adjoint flag, multiplied in execution order.

#include <vector>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

/// Operator of one gate over n qubits. An oracle uses the matrix it was built
/// from, target k on bit k.
inline Mat gate_reference(const QGate& g, int n)
{
    const std::vector<uint64_t> targets = g.target_qubits();
    Mat natural = g.gate_type() == ORACLE_GATE ? g.oracle_matrix()
                                                : natural_reference(g.gate_type(), g.parameters());
    const std::vector<int> bits = natural_bits(g.gate_type(), targets.size());
    std::vector<uint64_t> qubit_of_bit(targets.size());
    for (std::size_t k = 0; k < targets.size(); ++k)
        qubit_of_bit[static_cast<std::size_t>(bits[k])] = targets[k];
    if (g.is_dagger())
        natural = natural.adjoint().eval();
    return embed_controlled(natural, qubit_of_bit, g.control_qubits(), n);
}

/// Product of the gates' operators over n qubits, first gate applied first.
inline Mat gates_reference(const std::vector<QGate>& gates, int n)
{
    const Eigen::Index dim = Eigen::Index(1) << n;
    Mat u = Mat::Identity(dim, dim);
    for (const auto& g : gates)
        u = gate_reference(g, n) * u;
    return u;
}

/// Operator of a circuit over n qubits (nested circuits, adjoint runs and
/// control segments as the circuit's flattening applies them).
inline Mat circuit_reference(const QCircuit& circuit, int n)
{
    return gates_reference(circuit.gate_operations(false), n);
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
