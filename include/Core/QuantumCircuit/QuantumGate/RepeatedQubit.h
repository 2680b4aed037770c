#pragma once
/// Finding a qubit that one gate names twice.

#include <cstdint>
#include <optional>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// The lowest qubit that `gate` names more than once among its own controls
/// and targets together, if any. Such a gate has no unitary: its makers
/// accept it, and every use that needs its action refuses it.
std::optional<uint64_t> repeated_qubit(const QGate& gate);

} // namespace Tavrin3
