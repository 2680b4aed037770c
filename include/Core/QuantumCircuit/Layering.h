#pragma once
/// Layering of operations by the qubits they occupy, shared by circuits and programs.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Layers of item positions: an item joins the first layer after every
/// earlier item that shares a qubit with it; an item without qubits joins no
/// layer. Each layer lists positions in ascending order.
std::vector<std::vector<size_t>> layer_operations(const std::vector<Qubits>& item_qubits);

/// Layers of operations by the rule of layer_operations. A gate or circuit
/// occupies its qubits() and control_qubits(), a measurement its qubit, a
/// program its qubits(); a Kraus operation its qubits.
std::vector<std::vector<QProgOperation>> layer_program_operations(const std::vector<QProgOperation>& items);

/// Longest chain of gates over shared qubits (`qubits()` of each gate); 0 without gates.
uint64_t gate_depth(const std::vector<QGate>& gates);

} // namespace Tavrin3
