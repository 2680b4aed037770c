#pragma once
/// Refusing a program or circuit that holds a gate the passes cannot read
/// (gate_fault with GateFit::Readable), before a pass that indexes gates by
/// their kind reads it. The refusal is a std::runtime_error carrying the
/// fault alone; no failure line is written, since transpile and decompose
/// report their failures by exception only.

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

/// Refuses the first unreadable gate of `prog`: circuits flattened, the
/// bodies of every branch and loop included.
void check_gates(const QProg& prog);
/// Refuses the first unreadable gate of `circuit`, nested circuits included.
void check_gates(const QCircuit& circuit);

} // namespace Tavrin3
