#pragma once
/// Grouping of one- and two-qubit gates into blocks of a few qubits, and the
/// small dense simulator that turns a block into one gate.
///
/// These are the workers behind QProg::get_circuit_state,
/// QProg::generate_operation_oracle and QProg::collect_nq_blocks.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Local position of each qubit in a small amplitude vector.
using LocalPositions = std::unordered_map<int32_t, int32_t>;

/// Applies one- and two-qubit gates, in order, to a vector of 2^qubits.size()
/// amplitudes whose index bit j is the qubit at local position j. A qubit
/// missing from `positions` is added there at position 0.
void apply_gates_locally(std::vector<std::complex<double>>& amplitudes, const std::vector<QGate>& gates,
                         const Qubits& qubits, LocalPositions& positions);

/// The unitary of a gate list over the given qubits as one gate: U4 for one
/// qubit, ORACLE on the qubits in ascending order for more. `qubits` is sorted
/// ascending in place.
QGate block_gate(const std::vector<QGate>& gates, Qubits& qubits);

/// Groups gates, given by their qubit lists (one or two distinct qubits each),
/// into blocks of at most `max_qubits` qubits. Returns the blocks as lists of
/// gate positions in an order in which they can run: every gate stands in
/// exactly one block, and every qubit meets its gates in their given order.
std::vector<std::vector<std::size_t>> group_gate_blocks(const std::vector<Qubits>& gate_qubits,
                                                        int32_t max_qubits);

/// A group of gates and the qubits they act on (ascending).
struct GateBlock {
    std::vector<QGate> gates;
    Qubits qubits;
};

/// The gates of a program grouped into blocks, in running order (see
/// group_gate_blocks), each block with its own gates in their order. BARRIER,
/// ECHO and IDLE gates are dropped first; the others must act on one or two
/// qubits.
std::vector<GateBlock> collect_gate_blocks(const std::vector<QGate>& gates, int32_t max_qubits);
/// As above, taking the gates over; `positions`, when given, receives for
/// every gate of the blocks, block after block, its position among the gates
/// kept (the list without the dropped ones).
std::vector<GateBlock> collect_gate_blocks(std::vector<QGate>&& gates, int32_t max_qubits,
                                           std::vector<std::size_t>* positions = nullptr);

/// A one- or two-qubit gate's whole unitary (controls and adjoint flag
/// applied) as a row-major 2 x 2 or 4 x 4 list whose index bit k is the k-th
/// smallest of the gate's qubits, the matrix block_gate multiplies with.
/// `ascending` receives those qubits.
std::vector<std::complex<double>> gate_local_matrix(const QGate& gate, Qubits& ascending);

/// The gates of a program as block gates, in running order (see group_gate_blocks).
/// BARRIER, ECHO and IDLE gates are dropped first; the others must act on one
/// or two qubits.
std::vector<QGate> collect_block_gates(const std::vector<QGate>& gates, int32_t max_qubits);

} // namespace Tavrin3
