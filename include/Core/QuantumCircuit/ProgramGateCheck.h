#pragma once
/// Refusing a program or circuit that holds a gate that does not fit its kind
/// (check_gate), before a pass that indexes gates by their kind reads it.

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

/// check_gate on every gate of `prog`: circuits flattened, the bodies of
/// every branch and loop included. `function` names the caller in the line.
void check_gates(const QProg& prog, const char* function);
/// check_gate on every gate of `circuit`, nested circuits included.
void check_gates(const QCircuit& circuit, const char* function);

} // namespace Tavrin3
