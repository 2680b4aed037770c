/*
 * Thin QProg entry points that hand their work to block helpers: evolving a state through given
 * gates, merging a gate list into one block gate, and rebuilding the program from blocks of
 * n-qubit gates followed by its measurements.
 */
#include <variant>

#include "Core/QuantumCircuit/BlockCollection.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

void QProg::get_circuit_state(std::vector<std::complex<double>>& state, const std::vector<QGate>& gates,
                              const Qubits& qubits, std::unordered_map<int32_t, int32_t>& positions) const
{
    apply_gates_locally(state, gates, qubits, positions);
}

QGate QProg::generate_operation_oracle(const std::vector<QGate>& gates, Qubits& qubits) const
{
    return block_gate(gates, qubits);
}

QProg QProg::collect_nq_blocks(int32_t n) const
{
    QProg result;
    for (auto& gate : collect_block_gates(gate_operations(false), n))
        result << std::move(gate);
    // Measurements are appended after every block, whatever their place among the gates.
    for (const auto& measure : get_measure_nodes())
        result << std::get<QMeasure>(measure);
    return result;
}

} // namespace Tavrin3
