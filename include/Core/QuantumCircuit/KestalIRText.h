#pragma once
/// Pieces of KestalIR text shared by the writers of gates, circuits and programs.

#include <cstdint>
#include <string>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3::KestalIR {

/// Appends "q[a],q[b],..." and raises max_qubit to every qubit written.
void append_qubit_list(std::string& out, const Qubits& qubits, uint64_t& max_qubit);

/// "QINIT <max_qubit + 1>\nCREG <cbit_count>\n".
std::string header(uint64_t max_qubit, uint64_t cbit_count);

} // namespace Tavrin3::KestalIR
