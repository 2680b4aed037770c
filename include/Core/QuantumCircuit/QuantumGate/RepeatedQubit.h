#pragma once
/// Finding a qubit that one gate names twice, and the refusal that names it.

#include <cstdint>
#include <optional>
#include <string>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// The lowest qubit that `gate` names more than once among its own controls
/// and targets together, if any. Such a gate has no unitary: its makers
/// accept it, and every use that needs its action refuses it.
std::optional<uint64_t> repeated_qubit(const QGate& gate);

/// The refusal of a gate of kind `name` that names `qubit` more than once
/// among `controls` and `targets`: the machine's text, then the gate.
std::string repeated_qubit_message(const std::string& name, const Qubits& controls, const Qubits& targets,
                                   uint64_t qubit);
/// The same for the gate's own controls and targets.
std::string repeated_qubit_message(const QGate& gate, uint64_t qubit);

} // namespace Tavrin3
